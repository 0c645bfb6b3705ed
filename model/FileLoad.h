#pragma once
// What loading a settings file into a connected box does to the store
// before the upload; shared by the loader and by the previews of what a
// load or a restore would change.
#include "model/SettingsFile.h"

namespace mx {

// A file fits a box when the model bits 0x10, 0x20 and 0x80 agree.
bool fileFitsModel(uint8_t boxFlags, uint8_t fileFlags);

// The file's records into the store; the windows the file lacks are reset
// (the box ID the file gave is kept) and paired windows folded.
void applyFileForUpload(SettingsStore& store, const QByteArray& data, const SettingsFileHeader& header);

} // namespace mx
