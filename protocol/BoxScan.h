#pragma once
// Finding boxes on a network: the address ranges to look at, and a scanner
// that asks every address of them who it is. Each address gets a bounded TCP
// connect, then the identity request and, from a box that accepts it, the
// identity read-out (model, box ID, firmware); nothing else is sent, and the
// connection is closed gracefully right after. No widgets: the command-line
// tool and the window share it.
#include "link/Ipv4Address.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace mx {

// A run of IPv4 addresses, both ends included (host order).
struct ScanRange {
    quint32 first = 0;
    quint32 last = 0;
    int prefix = -1;  // given as A.B.C.D/NN: its network and broadcast address are left out
    quint32 count() const { return last - first + 1; }
    QString text() const;  // "10.0.0.0/22", "10.0.0.5-9" or "10.0.0.5"
    bool operator==(const ScanRange& o) const { return first == o.first && last == o.last && prefix == o.prefix; }
};

// The largest range a scan takes: a /16 (65536 addresses).
constexpr int kScanWidestPrefix = 16;
// A machine's own network is scanned at most this wide around its address.
constexpr int kScanLocalPrefix = 22;

// "A.B.C.D", "A.B.C.D/NN" (NN 16..32) or "A.B.C.D-E" (E at least D). False
// with a reason in `error` for anything else.
bool parseScanRange(const QString& text, ScanRange* range, QString* error);
// Several ranges separated by blanks or commas (at least one). False with
// the reason for the first one that is not a range.
bool parseScanRanges(const QString& text, QList<ScanRange>* ranges, QString* error);
// A scan asks each address once however often the ranges name it; this is
// the line that tells the user so, naming the first two ranges that share
// addresses ("the ranges A and B overlap; each address is asked once"),
// or empty when no two do.
QString scanOverlapNote(const QList<ScanRange>& ranges);

// One IPv4 address of a network interface, as the system reports it.
struct InterfaceAddress {
    QString interfaceName;
    bool up = false;
    bool loopback = false;
    Ipv4Address address;
    int prefixLength = -1;  // -1: the system gave no netmask
};

// The ranges to scan when none are given: every IPv4 network of an interface
// that is up, loopback excluded, each capped at a /22 around the interface's
// own address; duplicates once. `notes` gets one line per range (and per
// capped network) for the user.
QList<ScanRange> localScanRanges(const QList<InterfaceAddress>& addresses, QStringList* notes = nullptr);
// The machine's interfaces as the system reports them now.
QList<InterfaceAddress> systemInterfaceAddresses();

struct ScanSettings {
    quint16 port = 8;
    int timeoutMs = 300;  // the connect, and each of the two replies
    int jobs = 64;        // addresses asked at the same time
    // Addresses (host order) not asked, such as a box this program is
    // connected to already: each counts as done, with no result.
    QList<quint32> skip;
};

// What one address turned out to be.
struct ScanResult {
    enum class State {
        Box,       // answered the identity: listed
        Silent,    // no connect, or no reply, within the bound
        Refusing,  // nothing listens there (connection refused or unreachable)
        Declined,  // a box that refused the connection (identity byte 8 not 1)
        Junk,      // something answered, but not as a box does
    };
    Ipv4Address address;
    quint16 port = 0;
    State state = State::Silent;
    bool k306 = false;
    QString modelCode;       // the identity text
    uint8_t modelFlags = 0;
    int boxId = -1;
    uint32_t firmware = 0;   // YYMMDD as the box gives it
    int windows() const { return modelFlags & 0x0F; }
    int kind() const { return k306 ? 3 : 0; }
};

// The identity from a box's replies (ReplyPacket, at least 64 bytes): the
// answer to the identity request says whether the box takes the connection
// and whether it is a K306; the identity read-out gives model, flags,
// firmware and box ID.
bool identityAccepted(const uint8_t* reply, bool* k306);
void readIdentity(const uint8_t* reply, ScanResult* r);

class BoxScanner : public QObject {
    Q_OBJECT
public:
    explicit BoxScanner(const ScanSettings& settings, QObject* parent = nullptr);
    ~BoxScanner() override;

    // Asks every address of the ranges, at most settings.jobs at a time;
    // emits result() for each and finished() once all are done.
    void start(const QList<ScanRange>& ranges);
    void stop();  // abandons what is still running (connections aborted)
    bool running() const { return m_active > 0 || m_next < m_total; }
    int total() const { return int(m_total); }
    int done() const { return m_done; }

signals:
    void result(const mx::ScanResult& r);
    void finished();

private:
    struct Probe;
    void launch();
    void settle(Probe* p, ScanResult::State state);
    void onReply(Probe* p, const QByteArray& block);

    ScanSettings m_settings;
    QList<ScanRange> m_ranges;
    quint64 m_total = 0;
    quint64 m_next = 0;
    int m_active = 0;
    int m_done = 0;
    std::vector<std::unique_ptr<Probe>> m_probes;
    // Settled probes, freed once the signal that settled them has returned,
    // or with the scanner when it goes first.
    std::vector<std::unique_ptr<Probe>> m_settled;
};

} // namespace mx
