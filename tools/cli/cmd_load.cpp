// load FILE.BSF [--dry-run [--json]]: a settings file written into the box,
// then read back; or, dry, only the list of what it would change.
#include "tools/cli/CliRunner.h"
#include "tools/cli/SettingsPrint.h"

#include "model/FileLoad.h"
#include "model/SettingsFile.h"

#include <memory>

namespace mx::cli {

int previewLoad(Runner& r, const QByteArray& data, const SettingsFileHeader& h)
{
    const SettingsStore& box = r.s.store;
    if (!fileFitsModel(box.modelFlags, h.modelFlags)) {
        fail(r.err, QStringLiteral("File is not for this Model!!"));
        return kBoxError;
    }
    auto after = std::make_unique<SettingsStore>(box);
    applyFileForUpload(*after, data, h);
    printDifferences(r.out, diffSettings(describeSettings(box), describeSettings(*after)), r.o.json,
                     QStringLiteral("box"), QStringLiteral("file"));
    return kOk;
}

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
    if (r.o.dryRun) {
        const int rc = previewLoad(r, data, h);
        if (rc == kOk && !r.o.json) {
            r.out << "dry run: nothing was written to the box\n";
            r.out.flush();
        }
        return r.finish(rc);
    }
    r.startProgress(QStringLiteral("writing into the box"));
    const int before = r.ui.errors + r.ui.notes;
    if (!r.s.loadSettingsFile(path) || r.ui.errors + r.ui.notes != before)
        return r.finish(kBoxError);
    // The upload ends by reading everything back from the box.
    const bool settled = r.settle();
    r.endProgress();
    if (!settled)
        return r.finish(kBoxError);
    r.out << "loaded " << path << " into the box\n";
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
