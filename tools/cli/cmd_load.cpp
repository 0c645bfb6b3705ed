// load FILE.BSF [--dry-run [--json]]: a settings file written into the box,
// then read back; or, dry, only the list of what it would change.
#include "tools/cli/CliRunner.h"
#include "tools/cli/SettingsPrint.h"

#include "model/FileLoad.h"
#include "model/SettingsFile.h"

#include <memory>

namespace mx::cli {

namespace {

// What the load itself would refuse, refused the same way by the dry run
// (the engine's own words); empty when the box takes the file.
QString refusal(const Session& s, const SettingsFileHeader& h)
{
    if (s.deviceKind == 3)
        return QStringLiteral("A K306 takes no settings file; nothing was loaded.");
    if (!fileFitsModel(s.store.modelFlags, h.modelFlags))
        return QStringLiteral("File is not for this Model!!");
    return QString();
}

} // namespace

int previewLoad(Runner& r, const QByteArray& data, const SettingsFileHeader& h)
{
    const SettingsStore& box = r.s.store;
    auto after = std::make_unique<SettingsStore>(box);
    applyFileForUpload(*after, data, h);
    // Every byte the load would write: the windows the box has.
    printDifferences(r.out, diffStores(box, *after, box.windows()), r.o.json,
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
    const QString refused = refusal(r.s, h);
    if (!refused.isEmpty())
        return r.fail(kBoxError, refused);
    if (r.o.dryRun) {
        const int rc = previewLoad(r, data, h);
        if (rc == kOk && !r.o.json) {
            r.out << "dry run: nothing was written to the box\n";
            r.out.flush();
        }
        return r.finish(rc);
    }
    r.startProgress(QStringLiteral("writing into the box"));
    ApplyWatch watch(r.s);
    const int before = r.ui.errors + r.ui.notes;
    const bool started = r.s.loadSettingsFile(path) && r.ui.errors + r.ui.notes == before;
    // The upload ends by reading everything back from the box.
    const bool settled = started && r.settle();
    r.endProgress();
    if (!settled) {
        // Say what the box now holds and what to do about it.
        if (watch.applied()) {
            r.warn(QStringLiteral("The box took %1 and applied it; only reading its settings back failed "
                                  "(info shows them).").arg(path));
        } else if (watch.written()) {
            return r.fail(kBoxError, QStringLiteral("The box received all of %1 but did not confirm applying it: "
                                                    "load the file again.").arg(path));
        } else if (watch.writing()) {
            return r.fail(kBoxError, QStringLiteral("The box holds part of %1, neither its old settings nor the "
                                                    "file's: load the file again.").arg(path));
        } else {
            return r.fail(kBoxError, QStringLiteral("Nothing was written to the box."));
        }
    }
    r.out << "loaded " << path << " into the box\n";
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
