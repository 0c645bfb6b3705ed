#pragma once
// Runs the built command-line tool as a user would, and the address
// options that point it at a simulated box.
#include "tests/support/SimThread.h"

#include <QProcess>
#include <QStringList>

namespace mx::test {

struct Run {
    int code = -1;
    QString out, err;
};

inline Run cli(const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli"), args);
    Run r;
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

inline QStringList at(const SimThread& sim, const QStringList& more)
{
    return QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                       QString::number(sim.port())} +
           more;
}

} // namespace mx::test
