// load FILE.BSF: a settings file written into the box, then read back.
#include "tools/cli/CliRunner.h"

#include "model/SettingsFile.h"

namespace mx::cli {

int cmdLoad(Runner& r)
{
    const QString path = r.o.words[0];
    // A file the tool would refuse is refused before the box is touched.
    QByteArray data;
    SettingsFileHeader h;
    if (const int rc = readSettingsFileForCli(path, &data, &h, r.err))
        return rc;
    if (!r.open())
        return r.finish(kBoxError);
    const int before = r.ui.errors + r.ui.notes;
    if (!r.s.loadSettingsFile(path) || r.ui.errors + r.ui.notes != before)
        return r.finish(kBoxError);
    // The upload ends by reading everything back from the box.
    if (!r.settle())
        return r.finish(kBoxError);
    r.out << "loaded " << path << " into the box\n";
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
