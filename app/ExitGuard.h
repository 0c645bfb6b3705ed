#pragma once
// What closing the window does to work that runs on boxes. A backup or a
// scan is let go at once (a backup file is written whole or not at all) and
// the window ends within about two seconds. A firmware transfer is never cut
// without asking: its box would be left without whole firmware. The question
// offers to wait (the default): no further box starts, the window stays
// usable, and it closes by itself once the last transfer has ended.
#include <QObject>
#include <QTimer>

#include <functional>

namespace mx {

class BoxFinder;
class Session;
class StatusLine;

class ExitGuard : public QObject {
    Q_OBJECT
public:
    ExitGuard(QWidget* window, Session& session, std::function<BoxFinder*()> finder, StatusLine* statusLine);

    // Called when the window is asked to close: true when it may close now
    // (the boxes' work has been let go), false when it waits for firmware
    // transfers and closes itself afterwards.
    bool allowClose();
    // Firmware transfers running now: the window's own and the finder's.
    int transfersRunning() const;
    bool waiting() const { return m_watch.isActive(); }

private:
    void letGo();

    QWidget* m_window;
    Session& m_session;
    std::function<BoxFinder*()> m_finder;
    StatusLine* m_statusLine;
    QTimer m_watch;  // while waiting: looks whether the transfers have ended
};

} // namespace mx
