/*
 * Prints a ready line on standard output and, when asked, quits once the main window has first
 * been painted; the environment variable decides whether the one-shot watcher is installed at all.
 */
#include "app/ReadyProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace mx {

namespace {

class ShownWatcher : public QObject {
public:
    ShownWatcher(QWidget* window, bool quit) : QObject(window), m_quit(quit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_done makes only the first paint count, since the filter stays installed until the
        // posted call deletes the watcher.
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // The paint in progress and the flush to the screen end before
            // the posted call runs.
            QTimer::singleShot(0, this, [this] {
                reportReady("window shown");
                if (m_quit)
                    QCoreApplication::quit();
                // The watcher is a child of the window, so deleting it also removes the event
                // filter.
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_quit;
    bool m_done = false;
};

} // namespace

QByteArray readyReportMode()
{
    return qgetenv("MORVEX_REPORT_READY");
}

void reportReady(const char* what)
{
    std::printf("ready: %s\n", what);
    std::fflush(stdout);
}

void reportWhenShown(QWidget* window)
{
    const QByteArray mode = readyReportMode();
    if (mode.isEmpty() || !window)
        return;
    // Only the exact value "quit" also ends the program; any other non-empty value just reports.
    window->installEventFilter(new ShownWatcher(window, mode == "quit"));
}

} // namespace mx
