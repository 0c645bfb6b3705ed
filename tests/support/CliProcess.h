#pragma once
// The built command-line tool run as a user would, pointed at a simulated box.
#include "tests/support/CliRun.h"
#include "tests/support/SimThread.h"

#include <QStringList>

namespace mx::test {

using Run = CliRun;

inline Run cli(const QStringList& args, int timeoutMs = 30000)
{
    return runCliProgram(args, timeoutMs);
}

// The address options that reach the simulated box, followed by `more`.
inline QStringList at(const SimThread& sim, const QStringList& more)
{
    return QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                       QString::number(sim.port())} +
           more;
}

} // namespace mx::test
