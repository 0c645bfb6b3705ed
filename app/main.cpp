// Morvex Control Tool: sets up and maintains a Morvex video processing box
// over USB or Ethernet.
#include "app/AppIcon.h"
#include "app/LinkPanel.h"
#include "app/Main.h"
#include "ui/Messages.h"
#include "app/ReadyProbe.h"
#include "model/LogFile.h"
#include "model/Version.h"
#include "protocol/Tunables.h"
#include "ui/StatusLine.h"

#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] =
    "usage: morvex-control [--connect HOST] [--port N] [--scan-range RANGE]\n"
    "Sets up and maintains a Morvex video processing box over USB or Ethernet.\n"
    "options:\n"
    "  --connect HOST  once the window is open, connect to the box at HOST\n"
    "                  over Ethernet\n"
    "  --port N        TCP port of --connect and of \"Find boxes...\" (1..65535,\n"
    "                  default 8); shown in the address field\n"
    "  --scan-range RANGE  the addresses \"Find boxes...\" asks, e.g. 10.0.0.0/24 or\n"
    "                  10.0.0.5-20, several separated by blanks (default: the\n"
    "                  networks of this machine)\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "The Qt options (e.g. -platform, -style) are taken as well.\n"
    "The log: $XDG_STATE_HOME/morvex-control-tool/morvex.log\n"
    "         (by default ~/.local/state/morvex-control-tool/morvex.log)\n"
    "exit status: 0 the window was closed\n"
    "             2 usage error\n";

int usageError(const QString& text)
{
    std::fprintf(stderr, "morvex-control: %s (see --help)\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before any window system is needed (e.g. over ssh).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", qPrintable(mx::versionLine(QStringLiteral("morvex-control"))));
            return 0;
        }
    }
    mx::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvex Control Tool"));
    QApplication::setOrganizationName(QStringLiteral("Morvex"));
    QApplication::setWindowIcon(mx::appIcon());
    const QString settingsRefusal = mx::readProductSettings();
    if (!settingsRefusal.isEmpty())
        std::fprintf(stderr, "morvex-control: warning: %s\n", qPrintable(settingsRefusal));

    // The Qt options are gone from the list by now; any other option is unknown.
    const mx::StartOptions start = mx::parseStartOptions(app.arguments().mid(1));
    if (!start.error.isEmpty())
        return usageError(start.error);
    for (const QString& a : start.switches)
        if (a.startsWith(QLatin1Char('-')))
            return usageError(QStringLiteral("unknown option ") + a);

    mx::LogFile log(mx::LogFile::defaultFolder(), QStringLiteral("morvex-control"));
    log.setReportOnStderr(true);
    mx::setProgramLog(&log);
    log.append(QStringLiteral("start ") + mx::versionLine(QStringLiteral("morvex-control")));

    // Declared before the window: the window writes to it until it closes.
    // A settings file that cannot be read without blocking is left alone.
    std::unique_ptr<QSettings> remembered;
    if (settingsRefusal.isEmpty())
        remembered = std::make_unique<QSettings>(QStringLiteral("Morvex"), QStringLiteral("Control Tool"));
    mx::MainWindow w(start.switches);
    w.linkPanel().setDefaultPort(start.port, start.portGiven);
    w.linkPanel().setScanRange(start.scanRange);
    if (remembered)
        w.useSettings(remembered.get());
    // The log's and the settings file's troubles are said once in the
    // memo and on the status line, not only on standard error.
    auto sayOnce = [&w, said = std::make_shared<QStringList>()](const QString& line) {
        if (said->contains(line))
            return;
        *said << line;
        w.appendMemo(line);
        w.statusLine()->say(line);
    };
    if (!settingsRefusal.isEmpty())
        sayOnce(QStringLiteral("Settings not read: ") + settingsRefusal + QLatin1Char('.'));
    auto sayLogFailure = [sayOnce](const QString& reason) {
        sayOnce(QStringLiteral("Log stopped: %1.").arg(reason));
    };
    QObject::connect(&log, &mx::LogFile::failed, &w, sayLogFailure);
    if (!log.failure().isEmpty())
        sayLogFailure(log.failure());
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
        QTimer::singleShot(0, &w, [&w, start] { w.linkPanel().connectTo(start.host, start.port); });
    const int rc = app.exec();
    log.append(QStringLiteral("exit"));
    mx::setProgramLog(nullptr);
    return rc;
}
