// diag: the diagnostic report (versions, USB boxes and permissions, link
// statistics, the last packets in hex, the log's name and its last lines) after trying to reach the box; the
// report is printed whether or not the box answered.
#include "tools/cli/CliRunner.h"

#include "model/LogFile.h"
#include "model/Version.h"
#include "protocol/DiagnosticReport.h"

namespace mx::cli {

int cmdDiag(Runner& r)
{
    PacketRecorder recorder(r.s);
    const bool opened = r.open();
    r.out << diagnosticReport(r.s, recorder, versionLine(QStringLiteral("morvex-cli")), programLog());
    r.out.flush();
    return r.finish(opened ? kOk : kBoxError);
}

} // namespace mx::cli
