// Morvex Control Tool: sets up and maintains a Morvex video processing box
// over USB or Ethernet.
#include "app/Main.h"
#include "app/Messages.h"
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

    const QStringList params = app.arguments().mid(1);
    QString host;
    quint16 port = 8;
    for (int i = 0; i < params.size(); ++i) {
        if (params[i] == QLatin1String("--connect") && i + 1 < params.size()) {
            host = params[++i];
        } else if (params[i] == QLatin1String("--port") && i + 1 < params.size()) {
            bool ok = false;
            const uint v = params[++i].toUInt(&ok);
            if (!ok || v == 0 || v > 65535) {
                qWarning("--port needs a number from 1 to 65535");
                return 2;
            }
            port = quint16(v);
        }
    }

    mx::MainWindow w(params);
    w.show();
    if (!host.isEmpty())
        QTimer::singleShot(0, &w, [&w, host, port] { w.connectTo(host, port); });
    return app.exec();
}
