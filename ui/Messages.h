#pragma once
// Every message box and question of the program goes through here, so that
// tests can watch and answer them without a modal box.
#include "protocol/SessionUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <functional>

namespace mx {

struct MessageRequest {
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Buttons { Ok, YesNo, OkCancel };
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString title;
    QString text;
};

class Messages {
public:
    // Returns the QMessageBox::StandardButton chosen (Ok, Yes, No, Cancel).
    using Interceptor = std::function<int(const MessageRequest&)>;
    // Replaces the real boxes (tests); an empty function restores them.
    static void setInterceptor(Interceptor fn);

    static int show(const MessageRequest& r);
    // Message boxes open right now (also the ones a test front end answers).
    static int openCount();
    // Runs fn once no box is open any more: at once when none is, else
    // queued after the last one closes (dropped if context is gone by then).
    static void whenNoneOpen(QObject* context, std::function<void()> fn);

    // The plain message (no icon, OK).
    static void plain(const QString& text);
    static void info(const QString& text, const QString& title = QString());
    static void error(const QString& text, const QString& title = QString());
    static void warning(const QString& text, const QString& title = QString());
    // The engine's kinds.
    static void show(MsgKind kind, const QString& text);
    // Questions: true for Yes / OK.
    static bool askYesNo(const QString& text, const QString& title = QString(),
                         MessageRequest::Icon icon = MessageRequest::Icon::Question);
    static bool askOkCancel(const QString& text, const QString& title = QString(),
                            MessageRequest::Icon icon = MessageRequest::Icon::Question);
};

// The application: an exception that escapes an event handler or slot is
// shown in an error box and the program carries on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace mx
