#pragma once
// The one version line every program prints (--version, the diagnostic
// report, the log): the project version and the build date, both from the
// build.
#include <QString>

namespace mx {

// "1.34"
QString projectVersion();
// "2026-12-17" (UTC)
QString buildDate();
// "morvex-cli 1.34 (built 2026-12-17)"
QString versionLine(const QString& program);

} // namespace mx
