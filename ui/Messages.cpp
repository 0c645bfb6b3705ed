/*
 * Routes every message box and question through one show function, which logs the box and its
 * answer. It then either hands the request to an installed interceptor or runs a modal QMessageBox
 * over the active window. A counting guard tracks how many show calls are in progress, and
 * callbacks queued with whenNoneOpen wait until that count is back to zero, then run from the
 * event loop. The Application subclass catches exceptions that escape event delivery and reports
 * them through the same error box, guarded against nesting.
 */
#include "ui/Messages.h"

#include "model/LogFile.h"
#include "protocol/SessionLog.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>

namespace mx {

namespace {

// Constructed on first use and empty until setInterceptor installs a function; an empty function
// means real boxes are shown.
Messages::Interceptor& interceptor()
{
    static Messages::Interceptor fn;
    return fn;
}

QMessageBox::Icon boxIcon(MessageRequest::Icon i)
{
    switch (i) {
    case MessageRequest::Icon::Information: return QMessageBox::Information;
    case MessageRequest::Icon::Warning: return QMessageBox::Warning;
    case MessageRequest::Icon::Critical: return QMessageBox::Critical;
    case MessageRequest::Icon::Question: return QMessageBox::Question;
    case MessageRequest::Icon::None: break;
    }
    // Icon::None falls through to here and gives a box with no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(MessageRequest::Buttons b)
{
    switch (b) {
    case MessageRequest::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageRequest::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageRequest::Buttons::Ok: break;
    }
    // Buttons::Ok falls through to here and gives a box with a single OK button.
    return QMessageBox::Ok;
}

// Every box goes into the program's log as it opens, a question with its
// answer once it has one.
void logShown(const MessageRequest& r)
{
    LogFile* log = programLog();
    if (!log)
        return;
    switch (r.icon) {
    case MessageRequest::Icon::Critical: log->append(SessionLog::messageLine(MsgKind::Error, r.text)); break;
    case MessageRequest::Icon::Warning: log->append(SessionLog::messageLine(MsgKind::Warning, r.text)); break;
    case MessageRequest::Icon::Information: log->append(SessionLog::messageLine(MsgKind::Info, r.text)); break;
    case MessageRequest::Icon::None: log->append(SessionLog::messageLine(MsgKind::Plain, r.text)); break;
    // A question is logged with its own prefix rather than a message kind; logAnswer adds the
    // reply after it.
    case MessageRequest::Icon::Question: log->append(QStringLiteral("question shown: ") + r.text); break;
    }
}

void logAnswer(const MessageRequest& r, int answer)
{
    LogFile* log = programLog();
    // A box with only OK has no answer worth logging; every other box gets one answer line after
    // its question line.
    if (!log || r.buttons == MessageRequest::Buttons::Ok)
        return;
    // Any value other than these four buttons is logged as closed, for example NoButton when
    // neither an interceptor nor a QApplication answered.
    const char* name = answer == QMessageBox::Yes      ? "Yes"
                       : answer == QMessageBox::No     ? "No"
                       : answer == QMessageBox::Ok     ? "OK"
                       : answer == QMessageBox::Cancel ? "Cancel"
                                                       : "closed";
    log->append(QStringLiteral("answered: ") + QLatin1String(name));
}

bool reentrant = false;
// The number of show calls still in progress; a box opened from inside another raises it above
// one.
int openBoxes = 0;

// A queued whenNoneOpen callback; the QPointer becomes null if context is destroyed first, and the
// entry is then dropped without running.
struct Pending {
    QPointer<QObject> context;
    std::function<void()> fn;
};
QList<Pending>& pending()
{
    static QList<Pending> list;
    return list;
}

void runPending()
{
    // One at a time: what the first shows may make the rest wait again.
    while (openBoxes == 0 && !pending().isEmpty()) {
        const Pending p = pending().takeFirst();
        // Each entry is removed before it runs, so a callback that queues more work lands behind
        // the remaining entries.
        if (p.context)
            p.fn();
    }
}

// Guard around each show: the count is lowered on every exit, including when the interceptor or
// exec throws.
struct OpenBox {
    OpenBox() { ++openBoxes; }
    ~OpenBox()
    {
        // The queue is drained on a later event-loop turn rather than here, so callbacks never run
        // inside the stack of the show that is closing; the application object is the timer's
        // context.
        if (--openBoxes == 0 && !pending().isEmpty())
            QTimer::singleShot(0, QCoreApplication::instance(), runPending);
    }
};

} // namespace

void Messages::setInterceptor(Interceptor fn)
{
    interceptor() = std::move(fn);
}

int Messages::openCount()
{
    return openBoxes;
}

void Messages::whenNoneOpen(QObject* context, std::function<void()> fn)
{
    // With no box open the callback runs at once and synchronously, and context is not checked.
    if (openBoxes == 0) {
        fn();
        return;
    }
    pending().append({QPointer<QObject>(context), std::move(fn)});
}

int Messages::show(const MessageRequest& r)
{
    // Counted on the interceptor path too, so openCount and whenNoneOpen behave the same under
    // tests as with real boxes.
    OpenBox open;
    logShown(r);
    // Stays NoButton when there is neither an interceptor nor a QApplication, for example under a
    // plain QCoreApplication; the request is then only logged.
    int answer = QMessageBox::NoButton;
    if (interceptor()) {
        answer = interceptor()(r);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QWidget* parent = QApplication::activeWindow();
        // An empty title falls back to the application name; the active window, which may be null,
        // parents the box.
        QMessageBox box(boxIcon(r.icon), r.title.isEmpty() ? QApplication::applicationName() : r.title, r.text,
                        boxButtons(r.buttons), parent);
        // Only YesNo gets an explicit default button, Yes.
        if (r.buttons == MessageRequest::Buttons::YesNo)
            box.setDefaultButton(QMessageBox::Yes);
        answer = box.exec();
    }
    logAnswer(r, answer);
    return answer;
}

void Messages::plain(const QString& text)
{
    show(MessageRequest{MessageRequest::Icon::None, MessageRequest::Buttons::Ok, QString(), text});
}

void Messages::info(const QString& text, const QString& title)
{
    show(MessageRequest{MessageRequest::Icon::Information, MessageRequest::Buttons::Ok, title, text});
}

void Messages::error(const QString& text, const QString& title)
{
    show(MessageRequest{MessageRequest::Icon::Critical, MessageRequest::Buttons::Ok, title, text});
}

void Messages::warning(const QString& text, const QString& title)
{
    show(MessageRequest{MessageRequest::Icon::Warning, MessageRequest::Buttons::Ok, title, text});
}

void Messages::show(MsgKind kind, const QString& text)
{
    switch (kind) {
    case MsgKind::Info: info(text); break;
    case MsgKind::Error: error(text); break;
    case MsgKind::Warning: warning(text); break;
    case MsgKind::Plain: plain(text); break;
    }
}

bool Messages::askYesNo(const QString& text, const QString& title, MessageRequest::Icon icon)
{
    // Any answer but Yes, NoButton included, counts as no.
    return show(MessageRequest{icon, MessageRequest::Buttons::YesNo, title, text}) == QMessageBox::Yes;
}

bool Messages::askOkCancel(const QString& text, const QString& title, MessageRequest::Icon icon)
{
    return show(MessageRequest{icon, MessageRequest::Buttons::OkCancel, title, text}) == QMessageBox::Ok;
}

// -------------------------------------------------------------- Application

namespace {

void reportException(const char* what)
{
    // An error box raised while an earlier one is open must not stack up.
    if (reentrant)
        return;
    // While the error box's exec runs its own event loop, further exceptions caught in notify
    // return early here and are not shown.
    reentrant = true;
    // A null or empty message, as from the catch-all handler, becomes Unknown error.
    Messages::error(QString::fromLocal8Bit(what && *what ? what : "Unknown error"));
    reentrant = false;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// Wraps event delivery so an exception does not leave the event loop; a caught one is reported and
// the event is returned as unhandled (false).
bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportException(e.what());
    } catch (...) {
        reportException(nullptr);
    }
    return false;
}

} // namespace mx
