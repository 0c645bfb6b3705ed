// The faults that act on a command's replies (late, garbage, split, joined)
// or on the connection itself (cut, restart), and the table of every fault
// option that --help prints.
#include "tools/boxsim/BoxSim.h"

#include "protocol/Codes.h"
#include "tools/boxsim/SimUtil.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace mx {

using namespace sim;

// Built once on the first call and returned by reference. Each entry gives the option name, its
// argument placeholder (null for a plain switch) and the help text.
const QList<BoxSim::FaultOption>& BoxSim::faultTable()
{
    static const QList<FaultOption> table = {
        {"no-answer-after", "N", "answer the first N commands of a connection, then none"},
        {"delay-ms", "D", "hold every reply D ms (with --fault-at: only that reply)"},
        {"close-after", "N", "close the connection gracefully after its N-th command"},
        {"drop-after", "N", "cut the connection (reset, no reply) on its N-th command"},
        {"reboot-after", "N", "restart on the N-th command: the connection is cut, connects are refused for "
                              "--reboot-ms, then taken again with the settings kept"},
        {"reboot-ms", "D", "how long a restart refuses connects (default 1000)"},
        {"garbage-every", "K", "send 512 bytes without the reply magic instead of every K-th reply (with "
                               "--fault-at: instead of that reply)"},
        {"split-pause-ms", "D", "write every reply in two parts, D ms apart, as after a retransmitted segment "
                                "(with --fault-at: only that reply)"},
        {"split-at", "N", "where --split-pause-ms splits a reply: after its first N bytes (default 200)"},
        {"join", nullptr, "hold a reply and write it in one write with the next one; when none follows within "
                          "--join-hold-ms, with an unasked status reply (with --fault-at: only that reply)"},
        {"join-hold-ms", "D", "how long --join waits for the next reply (default 100)"},
        {"fault-at", "N", "the reply faults (delay, garbage, split, join) hit only the reply to the N-th command"},
        {"refuse", nullptr, "refuse the connection in the identity reply"},
        {"no-commit-extra", nullptr, "no reply of its own after the last upload commit"},
        {"bad-checksum", nullptr, "report wrong firmware checksums"},
        {"empty-probes", "N", "the first N firmware probes find no channel"},
        {"junk-every-ms", "MS", "send a 512-byte block without the reply magic every MS ms, answering or not"},
        {"status-every-ms", "MS", "send a status reply nobody asked for every MS ms, answering or not"},
        {"warp-limit", "N", "take warp points, corners and WALL points no farther than N from their centre "
                            "(and echo that), as a box with a smaller range than the tool's"},
        {"status-change-every", "N", "change the active window's volume before every N-th status request"},
    };
    return table;
}

// True for every reply when no fault-at command is set (negative); otherwise true only while the
// command count equals it.
bool BoxSim::faultHitsReply() const { return m_faults.at < 0 || m_faultCommands == m_faults.at; }

// Checked per command. A drop takes precedence over a restart when both name the same command, and
// the result is true once the connection has been cut or restarted.
bool BoxSim::connectionFault(uint32_t code)
{
    Q_UNUSED(code);
    if (m_faults.dropAfter > 0 && m_faultCommands == m_faults.dropAfter) {
        ++m_faultHits;
        log(QStringLiteral("fault: connection cut on command %1").arg(m_faultCommands));
        m_closing = true;
        closeClient(false);
        return true;
    }
    if (m_faults.rebootAfter > 0 && m_faultCommands == m_faults.rebootAfter) {
        ++m_faultHits;
        reboot();
        return true;
    }
    return false;
}

// The port is read before the server is closed, so the restart listens on the same one again.
void BoxSim::reboot()
{
    // As after a power cycle: the link goes without a word, nobody is let in
    // while the box starts, then it listens again on the same port with the
    // settings it had.
    const quint16 listenPort = port();
    log(QStringLiteral("fault: rebooting for %1 ms").arg(m_faults.rebootMs));
    m_rebooting = true;
    if (m_server)
        m_server->close();
    if (m_client) {
        m_closing = true;
        closeClient(false);
    }
    startNetwork();
    // A negative rebootMs is treated as zero. Over USB the next client is taken instead of
    // listening on the port.
    QTimer::singleShot(std::max(0, m_faults.rebootMs), this, [this, listenPort] {
        m_rebooting = false;
        // Counted afresh, and not rebooting again on the next connection.
        m_faults.rebootAfter = -1;
        if (m_usb)
            takeNextClient();
        else
            listen(listenPort);
    });
}

// The fault hit is computed once per command, so every reply of that command is treated alike.
// With fault-at above zero, garbage hits only that command's replies; otherwise it counts replies
// across commands, so garbageEvery = 3 replaces the 3rd, 6th and 9th. A close request with no
// replies still gets an empty closing write.
void BoxSim::sendReplies(QList<QByteArray> replies, bool closeNow)
{
    const bool hit = faultHitsReply();
    for (int i = 0; i < replies.size(); ++i) {
        QByteArray reply = replies[i];
        ++m_faultReplies;
        const bool last = i == replies.size() - 1;
        const bool garbage = m_faults.garbageEvery > 0 &&
                             (m_faults.at > 0 ? hit : m_faultReplies % m_faults.garbageEvery == 0);
        if (garbage) {
            // The garbage keeps the reply's length, with every byte set to 0xEE.
            reply.fill(char(0xEE));
            ++m_faultHits;
            log(QStringLiteral("fault: reply %1 replaced by garbage").arg(m_faultReplies));
        }
        // A held reply is written together with the next one. If that next one closes the
        // connection, an empty closing write follows the joined pair.
        if (!m_joinHeld.isEmpty()) {
            flushJoin(reply);
            if (closeNow && last)
                queueReply(QByteArray(), true, false);
            continue;
        }
        // A reply that closes the connection is never held, so the close is not delayed by the
        // join timer.
        if (m_faults.join && hit && !(closeNow && last)) {
            m_joinHeld = reply;
            m_joinTimer.start(std::max(0, m_faults.joinHoldMs));
            continue;
        }
        queueReply(reply, closeNow && last, hit);
    }
    if (closeNow && replies.isEmpty())
        queueReply(QByteArray(), true);
}

// Writes the held reply followed by next in one write. Without a next reply, it builds an all-zero
// status poll packet with the code at byte 4 and joins the first reply respond() gives, or nothing
// if it gives none.
void BoxSim::flushJoin(const QByteArray& next)
{
    if (m_joinHeld.isEmpty())
        return;
    // Stopped first so the hold timer cannot fire for a reply that is already being written.
    m_joinTimer.stop();
    QByteArray second = next;
    if (second.isEmpty()) {
        // Nothing followed: the box's own status report goes with it.
        QByteArray poll(kPacket, '\0');
        wr32(reinterpret_cast<uint8_t*>(poll.data()) + 4, cmd::StatusPoll);
        second = respond(poll).value(0);
    }
    ++m_faultHits;
    log(QStringLiteral("fault: two replies joined in one write"));
    const QByteArray both = m_joinHeld + second;
    m_joinHeld.clear();
    queueReply(both, false, false);
}

} // namespace mx
