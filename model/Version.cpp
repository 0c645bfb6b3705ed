/*
 * Returns the build's version and date macros as strings, and joins them with a program name into
 * one line.
 */
#include "model/Version.h"

#include "BuildVersion.h"

namespace mx {

QString projectVersion()
{
    return QStringLiteral(MORVEX_VERSION);
}

QString buildDate()
{
    return QStringLiteral(MORVEX_BUILD_DATE);
}

QString versionLine(const QString& program)
{
    return QStringLiteral("%1 %2 (built %3)").arg(program, projectVersion(), buildDate());
}

} // namespace mx
