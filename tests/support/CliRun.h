#pragma once
// Runs the built morvex-cli as a user would and collects what it says.
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace mx::test {

struct CliRun {
    int code = -1;
    QString out, err;
};

// `env` adds NAME=VALUE entries; the box address of the caller's own
// environment (MORVEX_HOST, MORVEX_PORT) never reaches a test's run.
// `fileSizeLimit` (bytes, 0: none) makes every file the run writes end
// there, as a full disk does: a write past it fails with EFBIG.
inline CliRun runCliProgram(const QStringList& args, int timeoutMs = 60000, const QStringList& env = {},
                            qint64 fileSizeLimit = 0)
{
    QProcess p;
    if (fileSizeLimit > 0)
        p.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("MORVEX_HOST"));
    e.remove(QStringLiteral("MORVEX_PORT"));
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli"), args);
    CliRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace mx::test
