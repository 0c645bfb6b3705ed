#pragma once
// What a session leaves in the tool's log (model/LogFile.h): connects and
// disconnects with the address or USB path, failed connects, the box falling
// silent, the end of every chain of packets, firmware transfers (start, every
// 10 %, result), the messages the front end shows, and with tracing every
// packet in hex. Front ends share it: create one next to the Session and
// call message() from SessionUi::showMessage.
#include "protocol/SessionUi.h"

#include <QElapsedTimer>
#include <QObject>

namespace mx {

class LogFile;
class Session;

// What a chain of packets does, in words ("warp grid read back from the
// box"), named by the dialogue step it began with.
QString chainName(uint32_t firstStep);

class SessionLog : public QObject {
    Q_OBJECT
public:
    SessionLog(LogFile& log, Session& s, QObject* parent = nullptr);

    // Every packet in hex, both ways ("> " sent, "< " received).
    void setTrace(bool on) { m_trace = on; }
    bool trace() const { return m_trace; }
    // Put before every line (the box's address where several boxes log at once).
    void setPrefix(const QString& prefix) { m_prefix = prefix; }

    // A message box (or message line) the front end shows.
    void message(MsgKind kind, const QString& text);
    // The line message() writes, for front ends that log boxes themselves.
    static QString messageLine(MsgKind kind, const QString& text);
    // Any other line of the front end's own.
    void note(const QString& text);

private:
    void onState();
    void put(const QString& text);

    LogFile& m_log;
    Session& m_s;
    bool m_trace = false;
    QString m_prefix;
    uint32_t m_chainStart = 0;  // the step a running chain began with; 0: none
    QElapsedTimer m_chainTime;
    int m_firmwareDecade = -1;  // the last 10 % step logged; -1: no transfer
};

} // namespace mx
