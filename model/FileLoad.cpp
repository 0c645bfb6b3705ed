#include "model/FileLoad.h"

#include <QtGlobal>

namespace mx {

bool fileFitsModel(uint8_t boxFlags, uint8_t fileFlags)
{
    for (uint8_t bit : {uint8_t(0x10), uint8_t(0x20), uint8_t(0x80)})
        if ((boxFlags & bit) != (fileFlags & bit))
            return false;
    return true;
}

void applyFileForUpload(SettingsStore& store, const QByteArray& data, const SettingsFileHeader& header)
{
    applySettingsFile(store, data, header);
    // A file that claims no windows (or more than four) still holds four.
    const int fileWindows = qBound(1, header.modelFlags & 0x0F, kWindows);
    // Resetting the windows the file lacks must not wipe the box ID the file gave.
    const auto boxId = store.window[0].boxId;
    for (int w = fileWindows; w < store.windows(); ++w)
        store.resetWindow(w);
    store.window[0].boxId = boxId;
    if (store.paired())
        foldPairedWindows(store);
}

} // namespace mx
