// inspect FILE.BSF: a settings file checked and summarised offline.
#include "tools/cli/CliRunner.h"

#include "model/SettingsFile.h"

#include <QFileInfo>

#include <memory>

namespace mx::cli {

int cmdInspect(const Options& o, QTextStream& out, QTextStream& err)
{
    const QString path = o.words[0];
    QByteArray data;
    SettingsFileHeader h;
    if (const int rc = readSettingsFileForCli(path, &data, &h, err))
        return rc;
    auto store = std::make_unique<SettingsStore>();
    store->resetAllWindows();
    store->modelFlags = h.modelFlags;
    applySettingsFile(*store, data, h);
    // Only the records are read; the size is the file's own.
    out << "file:         " << path << " (" << QFileInfo(path).size() << " bytes)\n"
        << "version:      " << h.version << '\n'
        << "model flags:  0x" << QString::number(h.modelFlags, 16).rightJustified(2, '0').toUpper() << '\n'
        << "windows:      " << (h.modelFlags & 0x0F) << '\n';
    const int n = qBound(1, h.modelFlags & 0x0F, 4);
    for (int w = 0; w < n; ++w) {
        const PictureSettingsRec& p = store->picture[w];
        const WindowSettingsRec& ws = store->window[w];
        out << "window " << w + 1 << ": input " << ws.input << ", output timing " << ws.outputTiming
            << ", brightness " << p.brightness << ", contrast " << p.contrast << ", sharpness " << p.sharpness
            << ", colour mode " << p.colourMode << ", rotation " << p.rotation << ", PIP mode " << store->pip[w].mode
            << ", zoom " << store->wall[w].hZoom + 1 << "x" << store->wall[w].vZoom + 1 << ", warp grid type "
            << store->warpGridType[w] << ", grid levels " << store->gridLevelFlag[w] << '\n';
    }
    return kOk;
}

} // namespace mx::cli
