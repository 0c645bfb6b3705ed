// diag: the diagnostic report (versions, USB boxes and permissions, link
// statistics, the last packets in hex) after trying to reach the box; the
// report is printed whether or not the box answered.
#include "tools/cli/CliRunner.h"

#include "protocol/DiagnosticReport.h"

namespace mx::cli {

int cmdDiag(Runner& r)
{
    PacketRecorder recorder(r.s);
    const bool opened = r.open();
    r.out << diagnosticReport(r.s, recorder, QStringLiteral("morvex-cli, built %1").arg(QLatin1String(__DATE__)));
    r.out.flush();
    return r.finish(opened ? kOk : kBoxError);
}

} // namespace mx::cli
