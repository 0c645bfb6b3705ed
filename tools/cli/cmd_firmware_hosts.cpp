// firmware --hosts FILE IMAGE.BIN: the image into every box of a list, the
// engine's own steps per box, a bounded number of boxes at a time.
#include "tools/cli/Fleet.h"

namespace mx::cli {

int cmdFirmwareHosts(const Options& o, QTextStream& out, QTextStream& err)
{
    if (o.words.size() != 1) {
        fail(err, QStringLiteral("firmware --hosts takes one file: firmware --hosts FILE IMAGE.BIN"));
        return kUsage;
    }
    QList<FleetBox> boxes;
    if (const int rc = readHostsFile(o.hosts, &boxes, err))
        return rc;
    return runFleetHere(o, boxes, FleetRunner::Work::Firmware, o.words.first(), out, err);
}

} // namespace mx::cli
