// diff A.BSF B.BSF: what differs between two settings files, per window and
// field. As diff(1) does, it exits 0 when they are the same and 1 when not.
#include "tools/cli/CliRunner.h"
#include "tools/cli/SettingsPrint.h"

#include <memory>

namespace mx::cli {

int cmdDiff(const Options& o, QTextStream& out, QTextStream& err)
{
    auto a = std::make_unique<SettingsStore>();
    auto b = std::make_unique<SettingsStore>();
    QByteArray data;
    SettingsFileHeader ha, hb;
    if (const int rc = readSettingsStoreForCli(o.words[0], a.get(), &ha, &data, err))
        return rc;
    if (const int rc = readSettingsStoreForCli(o.words[1], b.get(), &hb, &data, err))
        return rc;
    QList<FieldDifference> diffs = diffStores(*a, *b);
    if (ha.modelFlags != hb.modelFlags)
        diffs.prepend(FieldDifference{-1, QStringLiteral("model flags"), flagsText(ha.modelFlags),
                                      flagsText(hb.modelFlags), int(ha.modelFlags), int(hb.modelFlags)});
    printDifferences(out, diffs, o.json, QStringLiteral("a"), QStringLiteral("b"));
    return diffs.isEmpty() ? kOk : kDiffer;
}

} // namespace mx::cli
