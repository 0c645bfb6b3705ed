#include "model/LogFile.h"
#include "model/Version.h"
#include "protocol/Tunables.h"
#include "tools/cli/CliApp.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvex-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.contains(QLatin1String("--version"))) {
        out << mx::versionLine(QStringLiteral("morvex-cli")) << '\n';
        return 0;
    }
    // Every run leaves its traces in the log, also when the box failed.
    mx::LogFile log(mx::LogFile::defaultFolder(), QStringLiteral("morvex-cli"));
    log.setReportOnStderr(true);
    mx::setProgramLog(&log);
    log.append(QStringLiteral("start %1: %2").arg(mx::versionLine(QStringLiteral("morvex-cli")), args.join(QLatin1Char(' '))));
    // The window's USB lock name among them: one program at a time on USB.
    mx::readProductSettings();
    const int rc = mx::runCli(args, out, err);
    out.flush();
    err.flush();
    log.append(QStringLiteral("exit status %1").arg(rc));
    mx::setProgramLog(nullptr);
    return rc;
}
