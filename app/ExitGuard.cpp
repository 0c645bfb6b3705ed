/*
 * Decides whether the window may close while firmware transfers run on boxes, and closes it later
 * if the user chooses to wait. allowClose counts the transfers, asks the user, and then takes one
 * of two paths. It either starts m_watch, a 200 ms timer that closes the window once the count
 * reaches zero, or it lets the finder's work go and allows the close. The finder is fetched
 * through the callback on each use and may be null, in which case only the session's own transfer
 * counts.
 */
#include "app/ExitGuard.h"

#include "app/BoxFinder.h"
#include "model/LogFile.h"
#include "protocol/Firmware.h"
#include "protocol/Session.h"
#include "ui/Messages.h"
#include "ui/StatusLine.h"

#include <QWidget>

namespace mx {

ExitGuard::ExitGuard(QWidget* window, Session& session, std::function<BoxFinder*()> finder, StatusLine* statusLine)
    : QObject(window), m_window(window), m_session(session), m_finder(std::move(finder)), m_statusLine(statusLine)
{
    // While waiting, the count is rechecked five times a second; the window is closed as soon as
    // no transfer remains.
    m_watch.setInterval(200);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (transfersRunning() > 0)
            return;
        m_watch.stop();
        m_window->close();
    });
}

int ExitGuard::transfersRunning() const
{
    // The session contributes at most one transfer and the finder adds its running boxes: for
    // example, the window's own transfer plus two finder boxes gives 3.
    int n = m_session.firmware().running() ? 1 : 0;
    if (BoxFinder* f = m_finder())
        n += f->firmwareBoxesRunning();
    return n;
}

bool ExitGuard::allowClose()
{
    const int n = transfersRunning();
    if (n > 0) {
        const QString text =
            (n == 1 ? QStringLiteral("1 box is being updated; closing now would leave it without whole firmware.")
                    : QStringLiteral("%1 boxes are being updated; closing now would leave them without whole firmware.")
                          .arg(n)) +
            QStringLiteral("\n\nWait for the transfer%1 to end and close then?").arg(n == 1 ? "" : "s");
        // The answer may take a while; a transfer may end meanwhile.
        const bool wait = Messages::askYesNo(text, QString(), MessageRequest::Icon::Warning);
        // The count is taken again after the answer. If every transfer ended while the question
        // was open, this falls through and the window closes now instead of waiting.
        if (wait && transfersRunning() > 0) {
            // No further box starts; the running transfers go on to their end.
            if (BoxFinder* f = m_finder())
                f->stopForExit(false);
            if (m_statusLine)
                m_statusLine->say(QStringLiteral("Closing once the firmware transfers have ended…"));
            if (LogFile* log = programLog())
                log->append(QStringLiteral("closing waits for %1 firmware transfer%2").arg(n).arg(n == 1 ? "" : "s"));
            // Returning false keeps the window open; the timer's handler closes it later.
            m_watch.start();
            return false;
        }
        if (!wait) {
            if (LogFile* log = programLog())
                log->append(QStringLiteral("closed during %1 firmware transfer%2, as the user chose").arg(n).arg(n == 1 ? "" : "s"));
        }
    }
    // A close that is allowed ends any wait that was still running.
    m_watch.stop();
    letGo();
    return true;
}

void ExitGuard::letGo()
{
    // Passes true here, while the waiting path passes false. With no finder yet, nothing is let
    // go.
    if (BoxFinder* f = m_finder())
        f->stopForExit(true);
}

} // namespace mx
