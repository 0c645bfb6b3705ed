#pragma once
// The diagnostic report an installer pastes into a support request:
// versions, the USB boxes the system sees (and whether we may open them),
// the state and traffic of the link, and the last packets in hex. Built
// without widgets, so the window and `morvex-cli diag` give the same text.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace mx {

class LogFile;
class Session;

// Keeps the last packets of a session and counts all of them.
class PacketRecorder : public QObject {
    Q_OBJECT
public:
    struct Entry {
        qint64 msecsSinceEpoch = 0;
        bool sent = false;  // to the box; else from it
        QByteArray bytes;
    };
    explicit PacketRecorder(Session& s, int keep = 50);
    QList<Entry> entries() const { return m_entries; }
    int sent = 0, arrived = 0;
    qint64 bytesSent = 0, bytesArrived = 0;
    qint64 lastArrivedMs = 0;  // 0: nothing arrived yet
    int connects = 0, connectFailures = 0, closes = 0, silences = 0;
    QString lastConnectFailure;

private:
    void add(const QByteArray& p, bool sent);
    int m_keep;
    QList<Entry> m_entries;
};

// One packet as hex: the bytes up to the last non-zero one (at least the
// 8-byte head), the zero rest counted.
QString packetHex(const QByteArray& p);

// programVersion: the program's name and version line. log: the program's
// log, named with its last lines (none: the report says so).
QString diagnosticReport(const Session& s, const PacketRecorder& recorder, const QString& programVersion,
                         LogFile* log = nullptr);

// Lines of the log the report carries.
constexpr int kReportLogLines = 40;

} // namespace mx
