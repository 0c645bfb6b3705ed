// inspect FILE.BSF: a settings file checked and shown offline, in words.
#include "tools/cli/CliRunner.h"
#include "tools/cli/SettingsPrint.h"

#include "model/SettingsFile.h"

#include <QFileInfo>

#include <memory>

namespace mx::cli {

// The store is cleared and given the file's model flags before the file's records are applied onto
// it. If reading fails, that return code comes back and the store is left untouched.
int readSettingsStoreForCli(const QString& path, SettingsStore* store, SettingsFileHeader* header, QByteArray* data,
                            QTextStream& err)
{
    if (const int rc = readSettingsFileForCli(path, data, header, err))
        return rc;
    store->resetAllWindows();
    store->setModelFlags(header->modelFlags);
    applySettingsFile(*store, *data, *header);
    return kOk;
}

// Runs entirely offline, with no session. The window count shown is the low nibble of the file's
// model flags.
int cmdInspect(const Options& o, QTextStream& out, QTextStream& err)
{
    const QString path = o.words[0];
    QByteArray data;
    SettingsFileHeader h;
    auto store = std::make_unique<SettingsStore>();
    if (const int rc = readSettingsStoreForCli(path, store.get(), &h, &data, err))
        return rc;
    // Only the records are read; the size is the file's own.
    const Header header = {
        {QStringLiteral("file"), path},
        {QStringLiteral("size"), QFileInfo(path).size()},
        {QStringLiteral("version"), h.version},
        {QStringLiteral("model flags"), flagsText(h.modelFlags)},
        {QStringLiteral("windows"), h.modelFlags & 0x0F},
    };
    // Once the settings are printed the command exits with kOk; only a file error changes the
    // status.
    printSettings(out, header, describeSettings(*store), o.json);
    return kOk;
}

} // namespace mx::cli
