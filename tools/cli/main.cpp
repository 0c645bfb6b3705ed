#include "model/LogFile.h"
#include "model/Version.h"
#include "protocol/Tunables.h"
#include "tools/cli/CliApp.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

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
    // The window's USB lock name among them: one program at a time on USB.
    const QString refusal = mx::readProductSettings();
    if (!refusal.isEmpty()) {
        err << "warning: " << refusal << '\n';
        err.flush();
    }
    // Every run that does something leaves its traces in the log, also when
    // the box failed; a help text or a wrong command line leaves none.
    std::unique_ptr<mx::LogFile> log;
    const int rc = mx::runCli(args, out, err, [&] {
        log = std::make_unique<mx::LogFile>(mx::LogFile::defaultFolder(), QStringLiteral("morvex-cli"));
        log->setReportOnStderr(true);
        mx::setProgramLog(log.get());
        log->append(QStringLiteral("start %1: %2").arg(mx::versionLine(QStringLiteral("morvex-cli")), args.join(QLatin1Char(' '))));
        if (!refusal.isEmpty())
            log->append(QStringLiteral("warning: ") + refusal);
    });
    out.flush();
    err.flush();
    if (log) {
        log->append(QStringLiteral("exit status %1").arg(rc));
        mx::setProgramLog(nullptr);
    }
    return rc;
}
