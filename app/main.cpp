// Morvex Control Tool: sets up and maintains a Morvex video processing box
// over USB or Ethernet.
#include "app/Main.h"
#include "ui/Messages.h"
#include "app/ReadyProbe.h"
#include "protocol/Tunables.h"

#include <QSettings>
#include <QTimer>

namespace {

// Access codes, the lock name and the wait dialog's key sequence are
// settings; what is not set keeps the product's value.
void readSettings()
{
    QSettings s(QStringLiteral("Morvex"), QStringLiteral("Control Tool"));
    auto& t = mx::tunables();
    auto take = [&s](const char* key, QString& value) {
        const QString k = QLatin1String(key);
        if (s.contains(k)) {
            const QString v = s.value(k).toString();
            if (!v.isEmpty())
                value = v;
        }
    };
    take("keyword", t.keyword);
    take("statusCode", t.statusCode);
    take("debugCode", t.debugCode);
    take("usbLockName", t.usbLockName);
    take("waitDialogKeys", t.waitDialogKeys);
}

} // namespace

int main(int argc, char** argv)
{
    mx::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvex Control Tool"));
    QApplication::setOrganizationName(QStringLiteral("Morvex"));
    readSettings();

    const mx::StartOptions start = mx::parseStartOptions(app.arguments().mid(1));
    if (!start.error.isEmpty()) {
        qWarning("%s", qPrintable(start.error));
        return 2;
    }

    // Declared before the window: the window writes to it until it closes.
    QSettings remembered(QStringLiteral("Morvex"), QStringLiteral("Control Tool"));
    mx::MainWindow w(start.switches);
    w.setDefaultPort(start.port);
    w.useSettings(&remembered);
    mx::reportWhenShown(&w);
    if (!mx::readyReportMode().isEmpty()) {
        // For measurements from outside: the first read-out after a connect has ended.
        mx::Session& s = w.session();
        QObject::connect(&s, &mx::Session::stateChanged, &w, [&s, reading = false, done = false]() mutable {
            if (s.dialogueStep != 0)
                reading = true;
            else if (reading && !done && s.linkUp()) {
                done = true;
                mx::reportReady("settings read");
            }
        });
    }
    w.show();
    if (!start.host.isEmpty())
        QTimer::singleShot(0, &w, [&w, start] { w.connectTo(start.host, start.port); });
    return app.exec();
}
