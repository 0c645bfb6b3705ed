/*
 * Simulates the box's side of a connection: it serves one client at a time, either a socket from
 * the loopback server or the USB port, and splits the incoming stream into 512-byte commands.
 * handleCommand counts each command for the faults, gets its replies from respond() and passes
 * them on to sendReplies. Replies leave through queueReply, which writes at once or queues timed
 * Pending entries; the single-shot m_delayTimer drains those through flushDue, and writeOut does
 * the writing. Once m_closing is set, nothing more is read or written until onClientGone resets
 * the per-connection state and takes the next waiting client.
 */
#include "tools/boxsim/BoxSim.h"

#include "protocol/Codes.h"
#include "tools/boxsim/SimUtil.h"

#include <QDateTime>
#include <QHostAddress>
#include <QMetaMethod>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mx {

using namespace sim;

BoxSim::BoxSim(QObject* parent)
    : QObject(parent), m_delayTimer(this), m_junkTimer(this), m_statusTimer(this), m_joinTimer(this)
{
    m_joinTimer.setSingleShot(true);
    // An empty next reply tells flushJoin that no reply followed within the hold time.
    connect(&m_joinTimer, &QTimer::timeout, this, [this] { flushJoin(QByteArray()); });
    // The clock starts before anything logs, since every log line is stamped from it.
    m_clock.start();
    m_delayTimer.setSingleShot(true);
    // The delay faults are given in milliseconds, so a coarse timer would stretch them.
    m_delayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_delayTimer, &QTimer::timeout, this, &BoxSim::flushDue);
    connect(&m_junkTimer, &QTimer::timeout, this, [this] { sendUnasked(true); });
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { sendUnasked(false); });

    m_store.firmwareVersion = kDefaultFirmware;
    setModelCode("MVX-4S");
    setDefaultNetwork(m_store.networkSettings);
    startNetwork();
    // Per its declaration, setModelFlags returns the image to the model's defaults, so it runs
    // after the firmware, model code and network are set.
    setModelFlags(kDefaultModelFlags);
}

BoxSim::~BoxSim()
{
    if (auto* sock = qobject_cast<QTcpSocket*>(m_client)) {
        // Disconnecting first keeps abort() from reaching onClientGone while the object is being
        // destroyed.
        sock->disconnect(this);
        sock->abort();
    }
}

// ---------------------------------------------------------------- network

bool BoxSim::listen(quint16 port)
{
    // The server is created once and reused by later listen() calls.
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &BoxSim::onNewConnection);
    }
    // Closing first lets listen() be called again to move to another port.
    if (m_server->isListening())
        m_server->close();
    if (!m_server->listen(m_bindAddress, port)) {
        m_error = m_server->errorString();
        log(QStringLiteral("!! cannot listen on %1:%2: %3").arg(m_bindAddress.toString()).arg(port).arg(m_error));
        return false;
    }
    // serverPort() gives the real port, so with port 0 the log shows the ephemeral port the system
    // chose.
    log(QStringLiteral("listening on %1:%2").arg(m_bindAddress.toString()).arg(m_server->serverPort()));
    return true;
}

bool BoxSim::setBindAddress(const QHostAddress& address)
{
    // A simulated box is for this machine only: it never listens on a network.
    if (address.protocol() != QAbstractSocket::IPv4Protocol || (address.toIPv4Address() >> 24) != 127)
        return false;
    m_bindAddress = address;
    return true;
}

quint16 BoxSim::port() const { return m_server && m_server->isListening() ? m_server->serverPort() : 0; }

void BoxSim::dropClient()
{
    if (m_client)
        closeClient(false);
}

void BoxSim::closeClient(bool graceful)
{
    if (auto* sock = qobject_cast<QTcpSocket*>(m_client)) {
        // Graceful: what has been written still goes out first. The socket
        // may report the disconnect synchronously.
        if (graceful)
            sock->disconnectFromHost();
        else
            sock->abort();
        // For a socket, the disconnected handler set up in takeNextClient calls onClientGone; the
        // USB port has no such signal, so it is cleaned up directly below.
        return;
    }
    if (m_client)
        onClientGone();
}

void BoxSim::serveUsb(QIODevice* port)
{
    m_usb = port;
    takeNextClient();
}

void BoxSim::onNewConnection()
{
    // Further connections stay queued in the server; onClientGone takes them later.
    if (!m_client)
        takeNextClient();
    else
        log(QStringLiteral("another client waits until the current one disconnects"));
}

void BoxSim::takeNextClient()
{
    // While a USB port is served, pending TCP connections are never taken.
    if (m_usb) {
        if (m_rebooting || m_client)
            return;
        // onClientGone closed the port, so it is reopened here.
        if (!m_usb->isOpen())
            m_usb->open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        // This drops the earlier readyRead connection, so takeClient's connect does not make a
        // second one.
        m_usb->disconnect(this);
        takeClient(m_usb, QStringLiteral("USB host"));
        return;
    }
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* sock = m_server->nextPendingConnection();
        // A client that hung up while it waited is discarded, and the loop tries the next one.
        if (sock->state() != QAbstractSocket::ConnectedState) {
            sock->deleteLater();
            continue;
        }
        // Disables Nagle's algorithm so each 512-byte reply goes out without being held back.
        sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(sock, &QTcpSocket::disconnected, this, [this, sock] {
            // A late disconnected signal from a socket that is no longer the client must not tear
            // down the current one.
            if (sock == m_client)
                onClientGone();
        });
        takeClient(sock, QStringLiteral("client %1:%2").arg(sock->peerAddress().toString()).arg(sock->peerPort()));
        return;
    }
}

void BoxSim::takeClient(QIODevice* client, const QString& who)
{
    m_client = client;
    m_inbox.clear();
    m_pending.clear();
    m_joinHeld.clear();
    m_closing = false;
    m_faultCommands = 0;
    m_faultReplies = 0;
    // Every fault count restarts with each connection.
    m_statusPolls = 0;
    connect(client, &QIODevice::readyRead, this, &BoxSim::onReadyRead);
    log(who + QStringLiteral(" connected"));
    emit clientConnected();
    if (m_faults.closeAfter == 0) {
        // With closeAfter 0, the connection is closed at once and nothing is written.
        writeOut(QByteArray(), true);
        return;
    }
    // The USB port is taken again from inside a command's handling: its
    // next commands wait for the event loop.
    if (client == m_usb)
        QMetaObject::invokeMethod(this, &BoxSim::onReadyRead, Qt::QueuedConnection);
    else if (client->bytesAvailable())
        onReadyRead();
}

void BoxSim::onClientGone()
{
    QIODevice* sock = m_client;
    // Cleared first, so writeOut, flushDue and onReadyRead do nothing while the connection is torn
    // down.
    m_client = nullptr;
    m_inbox.clear();
    m_pending.clear();
    m_delayTimer.stop();
    m_joinHeld.clear();
    m_joinTimer.stop();
    m_closing = false;
    if (sock == m_usb) {
        // The port forgets what it held; the box takes it again unless it restarts.
        sock->disconnect(this);
        sock->close();
    } else if (sock) {
        // Deleted later because this may run inside the socket's own disconnected signal.
        sock->deleteLater();
    }
    log(QStringLiteral("client disconnected"));
    emit clientDisconnected();
    takeNextClient();
}

void BoxSim::onReadyRead()
{
    if (!m_client)
        return;
    // A partial command is kept in m_inbox; for example, reads of 300 and then 724 bytes yield no
    // command after the first read and two after the second.
    m_inbox += m_client->readAll();
    // Commands come in the tool's own 512-byte blocks, however the stream
    // splits or joins them.
    while (m_client && !m_closing && m_inbox.size() >= kPacket) {
        const QByteArray command = m_inbox.left(kPacket);
        m_inbox.remove(0, kPacket);
        handleCommand(command);
    }
    if (m_closing)
        m_inbox.clear();
}

void BoxSim::handleCommand(const QByteArray& command)
{
    // Recorded before any fault, so even a command that is dropped unanswered appears in
    // received().
    if (m_recording)
        m_received.append(command);
    logPacket("RX", command);
    ++m_faultCommands;
    const uint32_t code = rd32(reinterpret_cast<const uint8_t*>(command.constData()) + 4);

    // m_statusPolls counts only while the fault is on; with statusChangeEvery 3, polls 3, 6 and 9
    // see changeStatus() before they are answered.
    if (code == cmd::StatusPoll && m_faults.statusChangeEvery > 0 && ++m_statusPolls % m_faults.statusChangeEvery == 0)
        changeStatus();

    // A connection fault leaves the image untouched and emits no commandReceived, because
    // respond() never runs.
    if (connectionFault(code))
        return;
    QList<QByteArray> replies = respond(command);
    emit commandReceived(command);

    // closeAfter counts commands: with 3, the third command's replies are sent and then the
    // connection closes.
    const bool closeNow = code == cmd::Reboot || (m_faults.closeAfter > 0 && m_faultCommands >= m_faults.closeAfter);
    // With noAnswerAfter 2, commands 1 and 2 are answered; later ones still change the image, but
    // their replies are dropped while a pending close still happens.
    if (m_faults.noAnswerAfter >= 0 && m_faultCommands > m_faults.noAnswerAfter) {
        log(QStringLiteral("fault: command %1 not answered").arg(m_faultCommands));
        ++m_faultHits;
        replies.clear();
    }
    sendReplies(replies, closeNow);
}

void BoxSim::restartFaultTimers()
{
    auto setUp = [](QTimer& t, int ms) {
        if (ms > 0)
            t.start(ms);
        else
            t.stop();
    };
    // A period of zero or less stops the timer; a positive one restarts it from now.
    setUp(m_junkTimer, m_faults.junkEveryMs);
    setUp(m_statusTimer, m_faults.statusEveryMs);
}

void BoxSim::sendUnasked(bool junk)
{
    if (!m_client || m_closing)
        return;
    // A junk block is filled with 0xEE, so it lacks the reply magic.
    QByteArray packet(kPacket, char(0xEE));
    if (!junk) {
        QByteArray poll(kPacket, '\0');
        wr32(reinterpret_cast<uint8_t*>(poll.data()) + 4, cmd::StatusPoll);
        // A zeroed poll goes through respond(), so the unasked reply matches a real poll; value(0)
        // is empty when respond() returns nothing, and writeOut then writes nothing.
        packet = respond(poll).value(0);
    }
    log(junk ? QStringLiteral("fault: junk block sent") : QStringLiteral("fault: status reply sent unasked"));
    // Unasked blocks are hit by delay and split only when the faults are not aimed at one command.
    queueReply(packet, false, m_faults.at < 0);
}

void BoxSim::queueReply(QByteArray reply, bool closeAfter, bool hit)
{
    const int delayMs = hit ? std::max(0, m_faults.delayMs) : 0;
    const int splitAt = std::max(1, m_faults.splitAt);
    // For example, a 512-byte reply with splitAt 200, delayMs 50 and splitPauseMs 30 sends 200
    // bytes at now+50 and 312 bytes at now+80, and only the second part carries the close.
    if (hit && m_faults.splitPauseMs > 0 && reply.size() > splitAt) {
        // The reply pauses in the middle, as after a lost segment.
        ++m_faultHits;
        const qint64 first = m_clock.elapsed() + delayMs;
        m_pending.enqueue({reply.left(splitAt), first, false});
        m_pending.enqueue({reply.mid(splitAt), first + m_faults.splitPauseMs, closeAfter});
        if (!m_delayTimer.isActive())
            m_delayTimer.start(int(std::max<qint64>(0, m_pending.head().due - m_clock.elapsed())));
        return;
    }
    // A reply is written at once only when nothing is queued, so it never overtakes an earlier
    // delayed reply.
    if (delayMs <= 0 && m_pending.isEmpty()) {
        writeOut(reply, closeAfter);
        return;
    }
    if (delayMs > 0)
        ++m_faultHits;
    // The queue is first-in first-out, so an entry due sooner than the head still waits behind it.
    m_pending.enqueue({reply, m_clock.elapsed() + delayMs, closeAfter});
    if (!m_delayTimer.isActive())
        m_delayTimer.start(int(std::max<qint64>(0, m_pending.head().due - m_clock.elapsed())));
}

void BoxSim::flushDue()
{
    while (!m_pending.isEmpty() && m_pending.head().due <= m_clock.elapsed()) {
        const Pending p = m_pending.dequeue();
        writeOut(p.data, p.closeAfter);
        // writeOut may have started the close or lost the client; the remaining parts are then
        // dropped.
        if (!m_client || m_closing) {
            m_pending.clear();
            return;
        }
    }
    if (!m_pending.isEmpty())
        m_delayTimer.start(int(std::max<qint64>(0, m_pending.head().due - m_clock.elapsed())));
}

void BoxSim::writeOut(const QByteArray& reply, bool closeAfter)
{
    if (!m_client || m_closing)
        return;
    if (!reply.isEmpty()) {
        m_client->write(reply);
        logPacket("TX", reply);
        emit replySent(reply);
    }
    if (closeAfter) {
        // Set before closeClient because the socket may report the disconnect synchronously.
        m_closing = true;
        log(QStringLiteral("closing the connection"));
        closeClient(true);
    }
}

// ---------------------------------------------------------------- log

void BoxSim::log(const QString& line)
{
    // Seconds since construction, right-aligned in 9 characters: 1234 ms gives "    1.234".
    const QString text = QStringLiteral("%1 %2").arg(double(m_clock.elapsed()) / 1000.0, 9, 'f', 3).arg(line);
    if (m_recording)
        m_log.append(text);
    if (m_logFile) {
        m_logFile->write(text.toUtf8());
        m_logFile->write("\n");
        // Flushed after each line so the file is current while the program runs.
        m_logFile->flush();
    }
    if (m_echo)
        std::fprintf(stderr, "%s\n", qPrintable(text));
    emit logLine(text);
}

void BoxSim::logPacket(const char* dir, const QByteArray& p)
{
    // Formatting every packet in hex costs more than answering it; skip it when nobody reads the log.
    if (!m_recording && !m_logFile && !m_echo && !isSignalConnected(QMetaMethod::fromSignal(&BoxSim::logLine)))
        return;
    // Blocks shorter than 8 bytes log code 0; codes print as 8 hex digits, so 0x601F shows as
    // 0000601f.
    const uint32_t code = p.size() >= 8 ? rd32(reinterpret_cast<const uint8_t*>(p.constData()) + 4) : 0;
    log(QStringLiteral("%1 %2 %3").arg(QLatin1String(dir)).arg(code, 8, 16, QLatin1Char('0')).arg(hexLine(p)));
}

void BoxSim::malformed(const QString& what) { log(QStringLiteral("!! ignored: ") + what); }

void BoxSim::clearLog()
{
    // Only the in-memory record is cleared; the log file keeps its lines.
    m_received.clear();
    m_log.clear();
}

bool BoxSim::setLogFile(const QString& path)
{
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        // On failure the previous log file stays in use.
        m_error = f->errorString();
        return false;
    }
    m_logFile = std::move(f);
    return true;
}

// ---------------------------------------------------------------- configuration


QList<QByteArray> BoxSim::respond(const QByteArray& command)
{
    QByteArray cbuf = command.left(kPacket);
    // A short command is padded with zeros, so every handler can read all 512 bytes; an 8-byte
    // command gets 504 zeros.
    if (cbuf.size() < kPacket)
        cbuf.append(QByteArray(kPacket - cbuf.size(), '\0'));
    const uint8_t* c = reinterpret_cast<const uint8_t*>(cbuf.constData());
    const uint32_t code = rd32(c + 4);

    // By default a reply echoes the command's fields.
    QByteArray reply(cbuf);
    uint8_t* r = reinterpret_cast<uint8_t*>(reply.data());
    // Bytes 0..3 get the reply magic; the code at 4..7 stays echoed.
    wr32(r, kReplyMagic);
    auto copyBlock = [&](Block b, int at) {
        std::memcpy(r + at, m_store.block(b), size_t(SettingsStore::blockSize(b)));
    };

    QList<QByteArray> out;
    if (m_firmwareOnly && !isFirmwareCommand(code) && code != cmd::Reboot) {
        log(QStringLiteral("firmware-only box: command %1 ignored").arg(code, 8, 16, QLatin1Char('0')));
        // A firmware-only box returns no reply at all for other commands.
        return out;
    }
    // Read-outs and status replies carry only their own fields.
    const bool read = code == cmd::Identify || code == cmd::StatusPoll || code == cmd::K306Read ||
                      code == cmd::ApplySettings ||
                      (code >= cmd::ReadIdentity && code <= cmd::ReadGridLevels && code != cmd::PrepareWarpRead);
    if (read)
        std::memset(r + 8, 0, kPacket - 8);
    switch (code) {
    case cmd::Identify: identify(r); break;
    case cmd::ReadIdentity: readIdentity(r); break;
    case cmd::ReadStatus: readStatus(r); break;
    case cmd::ReadPicture: copyBlock(Block::Picture, 8); break;
    case cmd::ReadWall: copyBlock(Block::Wall, 8); break;
    case cmd::ReadPip:
        copyBlock(Block::Pip, 8);
        // The PIP reply carries two blocks, one at byte 8 and one at byte 224.
        copyBlock(Block::SubColour, 224);
        break;
    case cmd::ReadEdid: copyBlock(Block::Edid, 8); break;
    case cmd::ReadBlendEdges: copyBlock(Block::BlendEdges, 8); break;
    case cmd::ReadBlendColour: copyBlock(Block::BlendColour, 8); break;
    case cmd::ReadBlendOffset: copyBlock(Block::BlendOffset, 8); break;
    case cmd::ReadBlendCorners: copyBlock(Block::BlendCorners, 8); break;
    case cmd::ReadEdgeMask: copyBlock(Block::EdgeMask, 8); break;
    case cmd::ReadWarpHalf: readWarpHalf(c, r); break;
    case cmd::ReadWarpTypes: readWarpTypes(r); break;
    case cmd::ReadGridLevels: readGridLevels(c, r); break;
    case cmd::ApplySettings:
        wr32(r + 4, reply::Applied);
        log(QStringLiteral("settings applied"));
        break;
    case cmd::StatusPoll:
        if (m_k306)
            k306Status(r);
        else
            statusPoll(r);
        break;
    case cmd::NetworkConfig: network(c); break;
    case cmd::SelectWindow:
        // Out-of-range windows are clamped: with 4 windows, byte 8 = 9 selects window 3.
        m_store.activeWindow = uint32_t(std::min<int>(c[8], m_store.windows() - 1));
        break;
    case cmd::Setting: setting(c); break;
    case cmd::LoadProfile: {
        int32_t v = 0;
        // The profile number is a 4-character text field at byte 14.
        if (parseSignedField(reinterpret_cast<const char*>(c) + 14, &v))
            loadProfile(v);
        else
            malformed(QStringLiteral("profile load text"));
        break;
    }
    case cmd::ResetAll:
        // Only the windows are reset; the network settings and saved profiles are kept.
        for (int w = 0; w < kWindows; ++w)
            m_store.resetWindow(w);
        log(QStringLiteral("all settings reset"));
        break;
    case cmd::FactoryReset: {
        setDefaultNetwork(m_store.networkSettings);
        // Resetting the pointers discards every saved profile.
        for (auto& p : m_profiles)
            p.reset();
        resetImage();
        // The default network just written takes effect here, as at a start.
        startNetwork();
        log(QStringLiteral("factory reset"));
        break;
    }
    case cmd::WindowParam: windowParam(c); break;
    case cmd::Cursor: cursor(c); break;
    case cmd::TestPattern: break;
    case cmd::RawGridLevel: rawGridLevel(c); break;
    case cmd::BlackLevel:
    case cmd::BlendCorner:
    case cmd::EdgeMask: blendPoint(code, c); break;
    case cmd::WarpPointX:
    case cmd::WarpPointY:
    case cmd::WarpCornerX:
    case cmd::WarpCornerY:
    case cmd::WarpCurveX:
    case cmd::WarpCurveY: warpValue(code, c, r); break;
    case cmd::BlockWrite: blockWrite(c); break;
    case cmd::BlockCommit:
        // The echo goes first; for the last commit, one extra reply carries only the magic, the
        // code and byte 8.
        out.append(reply);
        if (commitIsLast(c) && !m_faults.noCommitExtra) {
            // The box confirms the whole upload with one reply of its own.
            QByteArray extra(kPacket, '\0');
            uint8_t* e = reinterpret_cast<uint8_t*>(extra.data());
            wr32(e, kReplyMagic);
            wr32(e + 4, cmd::BlockCommit);
            e[8] = c[8];
            out.append(extra);
            log(QStringLiteral("upload committed"));
        }
        return out;
    case cmd::K306Read: k306Status(r); break;
    case cmd::Reboot:
        log(QStringLiteral("reboot"));
        startNetwork();
        // A reboot gets no reply; handleCommand then closes the connection because of its code.
        return out;
    case cmd::FwMainBegin: case cmd::FwMainChunk: case cmd::FwMainEnd: case cmd::FwMainVerify:
    case cmd::FwLoaderBegin: case cmd::FwLoaderChunk: case cmd::FwLoaderEnd:
    case cmd::FwProbe: case cmd::FwLargeBegin: case cmd::FwLargeChunk: case cmd::FwLargeEnd:
        firmware(code, c, r);
        break;
    // Echoed in full, since this code is left out of the zeroing read set.
    case cmd::PrepareWarpRead: break;
    default:
        log(QStringLiteral("unknown command %1, echoed").arg(code, 8, 16, QLatin1Char('0')));
        break;
    }
    out.append(reply);
    return out;
}


} // namespace mx
