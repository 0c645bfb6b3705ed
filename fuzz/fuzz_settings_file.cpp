// The settings file reader: any bytes, checked and (when accepted) copied
// into a store with the conversions of every version, the paired windows
// folded, and the store written back as a file image.
#include "model/SettingsFile.h"
#include "model/SettingsStore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    mx::SettingsFileHeader header;
    QString error;
    if (!mx::parseSettingsFile(bytes, &header, &error)) {
        if (error.isEmpty())
            std::abort();  // a refusal always says why
        return 0;
    }
    static mx::SettingsStore store;
    store.resetAllWindows();
    mx::applySettingsFile(store, bytes, header);
    mx::foldPairedWindows(store);
    if (mx::settingsFileImage(store).size() != mx::kSettingsFileSize)
        std::abort();
    return 0;
}
