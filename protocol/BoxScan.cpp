/*
 * Turns typed address ranges and local interface addresses into IPv4 ranges, then probes each
 * address over TCP to find boxes. BoxScanner merges the ranges, walks their addresses by a flat
 * index, and keeps at most settings.jobs probes open at once. Each probe connects, sends Identify,
 * and if that is accepted sends ReadIdentity, restarting one timer at each stage. settle turns
 * every outcome into a single result signal, frees the probe later, and launches the next address.
 * finished is emitted once no probe is active and no address remains.
 */
#include "protocol/BoxScan.h"

#include "link/ProbeSocket.h"
#include "link/StreamFramer.h"
#include "protocol/Packet.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace mx {

namespace {

QString dotted(quint32 a) { return Ipv4Address(a).toString(); }

// A prefix of 0 returns 0 directly, avoiding a shift by 32; /24 gives 0xFFFFFF00.
quint32 maskOf(int prefix) { return prefix <= 0 ? 0 : ~quint32(0) << (32 - prefix); }

// The hosts of a prefix: its network and broadcast addresses left out where
// they are not hosts themselves.
ScanRange prefixRange(quint32 address, int prefix)
{
    const quint32 net = address & maskOf(prefix);
    const quint32 broadcast = net | ~maskOf(prefix);
    ScanRange r{net, broadcast, prefix};
    if (prefix <= 30) {
        ++r.first;
        --r.last;
    }
    return r;
}

} // namespace

QString ScanRange::text() const
{
    if (prefix >= 0)
        return QStringLiteral("%1/%2").arg(dotted(first & maskOf(prefix))).arg(prefix);
    if (first == last)
        return dotted(first);
    return QStringLiteral("%1-%2").arg(dotted(first)).arg(last & 0xFF);
}

bool parseScanRange(const QString& input, ScanRange* range, QString* error)
{
    const QString text = input.trimmed();
    // The pattern only checks the outline; parseDottedQuad decides whether the address itself is
    // valid.
    static const QRegularExpression re(QStringLiteral("^([0-9.]+)(?:/(\\d{1,2})|-(\\d{1,3}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    quint32 a = 0;
    if (!m.hasMatch() || !parseDottedQuad(m.captured(1), &a)) {
        *error = QStringLiteral("\"%1\" is not an address range (A.B.C.D, A.B.C.D/NN or A.B.C.D-E)").arg(input);
        return false;
    }
    if (!m.captured(2).isEmpty()) {
        const int prefix = m.captured(2).toInt();
        if (prefix > 32) {
            *error = QStringLiteral("\"%1\": a prefix is at most /32").arg(input);
            return false;
        }
        if (prefix < kScanWidestPrefix) {
            *error = QStringLiteral("\"%1\" is wider than a /%2 (65536 addresses); scan it in parts")
                         .arg(input)
                         .arg(kScanWidestPrefix);
            return false;
        }
        *range = prefixRange(a, prefix);
        return true;
    }
    if (!m.captured(3).isEmpty()) {
        const int end = m.captured(3).toInt();
        if (end > 255 || quint32(end) < (a & 0xFF)) {
            *error = QStringLiteral("\"%1\": the last number is from %2 to 255").arg(input).arg(a & 0xFF);
            return false;
        }
        *range = ScanRange{a, (a & ~quint32(0xFF)) | quint32(end), -1};
        return true;
    }
    *range = ScanRange{a, a, -1};
    return true;
}

bool parseScanRanges(const QString& text, QList<ScanRange>* ranges, QString* error)
{
    QList<ScanRange> out;
    QString part;
    // The loop runs one past the end so the last part is parsed too. Runs of spaces or commas
    // yield empty parts, which are skipped. The first bad part returns at once and leaves *ranges
    // unchanged.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace() && text[i] != QLatin1Char(',')) {
            part += text[i];
            continue;
        }
        if (part.isEmpty())
            continue;
        ScanRange r;
        if (!parseScanRange(part, &r, error))
            return false;
        out << r;
        part.clear();
    }
    if (out.isEmpty()) {
        *error = QStringLiteral("no address range given (A.B.C.D, A.B.C.D/NN or A.B.C.D-E)");
        return false;
    }
    *ranges = out;
    return true;
}

QString scanOverlapNote(const QList<ScanRange>& ranges)
{
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        for (qsizetype j = i + 1; j < ranges.size(); ++j) {
            const ScanRange& a = ranges[i];
            const ScanRange& b = ranges[j];
            // Two ranges share an address exactly when the larger start is not past the smaller
            // end. Only the first overlapping pair is reported.
            if (qMax(a.first, b.first) > qMin(a.last, b.last))
                continue;
            if (a.text() == b.text())
                return QStringLiteral("%1 is given twice; each address is asked once").arg(a.text());
            return QStringLiteral("the ranges %1 and %2 overlap; each address is asked once").arg(a.text(), b.text());
        }
    }
    return QString();
}

// Skips interfaces that are down, loopback or unaddressed, and any 127.x address. A missing or
// invalid prefix counts as /32. A network wider than kScanLocalPrefix is narrowed to the block of
// that size around the interface's own address, and the note says so. An identical range from a
// second interface is listed once.
QList<ScanRange> localScanRanges(const QList<InterfaceAddress>& addresses, QStringList* notes)
{
    QList<ScanRange> ranges;
    for (const InterfaceAddress& i : addresses) {
        if (!i.up || i.loopback || i.address.isNull())
            continue;
        const quint32 a = i.address.toIPv4Address();
        if ((a >> 24) == 127)
            continue;  // a loopback address on another interface is still this machine
        const int given = i.prefixLength < 0 || i.prefixLength > 32 ? 32 : i.prefixLength;
        const int prefix = qMax(given, kScanLocalPrefix);
        const ScanRange r = prefixRange(a, prefix);
        if (ranges.contains(r))
            continue;
        ranges << r;
        if (notes)
            *notes << (given < prefix ? QStringLiteral("%1 (%2, network %3/%4 capped at /%5 around %6)")
                                            .arg(r.text(), i.interfaceName, dotted(a & maskOf(given)))
                                            .arg(given)
                                            .arg(prefix)
                                            .arg(dotted(a))
                                      : QStringLiteral("%1 (%2)").arg(r.text(), i.interfaceName));
    }
    return ranges;
}

QList<InterfaceAddress> systemInterfaceAddresses()
{
    QList<InterfaceAddress> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return list;
    // Only IPv4 entries are kept. The prefix is -1 when no IPv4 netmask is given. An address
    // counts as up only when it is both up and running.
    for (const ifaddrs* i = all; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const quint32 a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        int prefix = -1;
        if (i->ifa_netmask && i->ifa_netmask->sa_family == AF_INET) {
            const quint32 m = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
            prefix = 0;
            while (prefix < 32 && (m & (0x80000000u >> prefix)))
                ++prefix;
        }
        const unsigned flags = i->ifa_flags;
        list << InterfaceAddress{QString::fromLocal8Bit(i->ifa_name), (flags & IFF_UP) && (flags & IFF_RUNNING),
                                 (flags & IFF_LOOPBACK) != 0, Ipv4Address(a), prefix};
    }
    ::freeifaddrs(all);
    return list;
}

// ---------------------------------------------------------------- scanner

struct BoxScanner::Probe {
    // The socket becomes null once the probe is settled, and every handler checks it to ignore
    // late signals. The same timer bounds the connect and each of the two requests.
    ProbeSocket* socket = nullptr;
    QTimer timer;
    StreamFramer framer;
    int stage = 0;  // 0 connecting, 1 identity asked, 2 identity read-out asked
    bool heard = false;  // any byte came back
    ScanResult result;
};

BoxScanner::BoxScanner(const ScanSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    // At least one job and a timeout of at least 1 ms, so launch always has a slot to fill and
    // every timer fires.
    m_settings.jobs = qMax(1, m_settings.jobs);
    m_settings.timeoutMs = qMax(1, m_settings.timeoutMs);
}

BoxScanner::~BoxScanner() { stop(); }

void BoxScanner::start(const QList<ScanRange>& ranges)
{
    // Ranges that overlap ask each address once: a box is listed once.
    std::vector<std::pair<quint32, quint32>> runs;
    for (const ScanRange& r : ranges)
        if (r.last >= r.first)
            runs.emplace_back(r.first, r.last);
    std::sort(runs.begin(), runs.end());
    m_ranges.clear();
    for (const auto& [first, last] : runs) {
        if (!m_ranges.isEmpty() && (m_ranges.last().last == 0xFFFFFFFFu || first <= m_ranges.last().last + 1)) {
            m_ranges.last().last = qMax(m_ranges.last().last, last);
            continue;
        }
        m_ranges << ScanRange{first, last, -1};
    }
    m_total = 0;
    for (const ScanRange& r : m_ranges)
        m_total += r.count();
    m_next = 0;
    m_done = 0;
    // Posted through the event loop, so finished arrives after start has returned even when
    // nothing is scanned.
    if (m_total == 0) {
        QTimer::singleShot(0, this, &BoxScanner::finished);
        return;
    }
    launch();
    if (m_active == 0)  // every address was skipped
        QTimer::singleShot(0, this, &BoxScanner::finished);
}

void BoxScanner::stop()
{
    // Disconnecting from this keeps late socket signals from reaching the settle handlers of a
    // probe about to be destroyed.
    for (auto& p : m_probes)
        if (p && p->socket) {
            p->socket->disconnect(this);
            p->socket->abort();
            p->socket->deleteLater();
            p->socket = nullptr;
            p->timer.stop();
        }
    m_probes.clear();
    // Setting m_next to m_total makes any later launch start nothing.
    m_next = m_total;
    m_active = 0;
}

namespace {

// The request: a 512-byte CommandPacket with only the code set.
QByteArray request(uint32_t code)
{
    PacketBuffers b;
    b.clearTx512();
    b.setCode(code);
    return QByteArray(reinterpret_cast<const char*>(b.cmd()), kTcpPacketSize);
}

} // namespace

// The flat index is mapped across the merged ranges in order. With .1 to .10 and .20 to .29, index
// 12 passes the first range (12 - 10 = 2) and becomes .22. Skipped addresses count as done without
// opening a socket.
void BoxScanner::launch()
{
    while (m_active < m_settings.jobs && m_next < m_total) {
        quint64 index = m_next++;
        quint32 address = 0;
        for (const ScanRange& r : m_ranges) {
            if (r.last < r.first)
                continue;
            if (index < r.count()) {
                address = r.first + quint32(index);
                break;
            }
            index -= r.count();
        }
        if (m_settings.skip.contains(address)) {
            ++m_done;
            continue;
        }
        auto owned = std::make_unique<Probe>();
        Probe* p = owned.get();
        m_probes.push_back(std::move(owned));
        ++m_active;
        p->result.address = Ipv4Address(address);
        p->result.port = m_settings.port;
        p->socket = new ProbeSocket(this);
        p->timer.setSingleShot(true);
        // A timeout after any byte has arrived is Junk; with nothing heard it is Silent.
        connect(&p->timer, &QTimer::timeout, this, [this, p] {
            settle(p, p->heard ? ScanResult::State::Junk : ScanResult::State::Silent);
        });
        connect(p->socket, &ProbeSocket::connected, this, [this, p] {
            p->stage = 1;
            p->socket->write(request(cmd::Identify));
            p->timer.start(m_settings.timeoutMs);
        });
        connect(p->socket, &ProbeSocket::received, this, [this, p](const QByteArray& bytes) {
            // Bytes arriving before the connect finished are ignored.
            if (p->stage == 0)
                return;
            p->heard = true;
            QList<QByteArray> blocks;
            // Blocks are collected first and handled afterwards, because onReply may settle the
            // probe partway and clear its socket.
            p->framer.feed(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()),
                           [&blocks](const QByteArray& b) { blocks << b; });
            for (const QByteArray& b : blocks) {
                if (!p->socket)
                    return;  // settled by an earlier block
                onReply(p, b);
            }
        });
        connect(p->socket, &ProbeSocket::ended, this, [this, p](bool refused, const QString&) {
            if (!p->socket)
                return;
            if (p->stage == 0)
                settle(p, refused ? ScanResult::State::Refusing : ScanResult::State::Silent);
            else  // closed or reset before the identity was complete
                settle(p, p->heard ? ScanResult::State::Junk : ScanResult::State::Silent);
        });
        // Started before connecting, so an unanswered connect ends in Silent after the timeout.
        p->timer.start(m_settings.timeoutMs);
        p->socket->connectTo(address, m_settings.port);
    }
}

void BoxScanner::onReply(Probe* p, const QByteArray& block)
{
    PacketBuffers b;
    b.setReply(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()));
    // A reply shorter than a full TCP packet is rejected even when its header is valid.
    if (!b.replyValid() || block.size() < kTcpPacketSize) {
        settle(p, ScanResult::State::Junk);
        return;
    }
    if (p->stage == 1) {
        if (!identityAccepted(b.rep(), &p->result.k306)) {
            settle(p, ScanResult::State::Declined);
            return;
        }
        p->stage = 2;
        p->socket->write(request(cmd::ReadIdentity));
        p->timer.start(m_settings.timeoutMs);
        return;
    }
    readIdentity(b.rep(), &p->result);
    settle(p, ScanResult::State::Box);
}

// *k306 is set from bytes 20 and 21 even when byte 8 declines the identity.
bool identityAccepted(const uint8_t* reply, bool* k306)
{
    *k306 = reply[20] == kK306Marker0 && reply[21] == kK306Marker1;
    return reply[8] == 1;
}

// code has 33 bytes and starts zeroed, so the 32 copied bytes always end in a terminator. Firmware
// takes bytes 12 to 14 high byte first: 1, 2, 3 give 0x010203.
void readIdentity(const uint8_t* r, ScanResult* result)
{
    char code[33] = {};
    std::memcpy(code, r + 16, 32);
    result->modelCode = QString::fromLatin1(code).trimmed();
    result->modelFlags = r[11];
    result->firmware = (uint32_t(r[12]) << 16) | (uint32_t(r[13]) << 8) | r[14];
    result->boxId = r[48];  // window 0's record starts with the box ID
}

void BoxScanner::settle(Probe* p, ScanResult::State state)
{
    // The timer and the socket's end can both fire for one probe; the null socket makes the second
    // call do nothing.
    if (!p->socket)
        return;
    p->timer.stop();
    ProbeSocket* s = p->socket;
    p->socket = nullptr;
    s->disconnect(this);
    // A clean close where a connection stands: what was asked goes out, then
    // the FIN, and what the box still sends is read and dropped.
    s->finish(1000);
    p->result.state = state;
    // The result is copied before the probe is moved, because the probe may be freed before the
    // signal's receivers finish.
    const ScanResult r = p->result;
    for (auto it = m_probes.begin(); it != m_probes.end(); ++it)
        if (it->get() == p) {
            // Freed once the signal that settled it has returned.
            p->timer.disconnect();
            // settle runs inside the probe's own timer or socket handlers, which capture p, so the
            // probe is parked in m_settled and erased only on a later turn of the event loop.
            m_settled.push_back(std::move(*it));
            m_probes.erase(it);
            QTimer::singleShot(0, this, [this, p] {
                for (auto s = m_settled.begin(); s != m_settled.end(); ++s)
                    if (s->get() == p) {
                        m_settled.erase(s);
                        break;
                    }
            });
            break;
        }
    --m_active;
    ++m_done;
    emit result(r);
    // Refilling the freed slot before testing for the end means finished comes only after the last
    // address is settled.
    launch();
    if (m_active == 0 && m_next >= m_total)
        emit finished();
}

} // namespace mx
