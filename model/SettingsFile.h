#pragma once
// Box setting files: a 16-byte header ("TLX", model flags, big-endian
// version) followed by every per-window record, four windows each.
#include "model/SettingsStore.h"

#include <QByteArray>
#include <QString>

namespace mx {

constexpr int kSettingsFileVersion = 7;
constexpr int kSettingsFileSize = 6136;

// True when the name ends in .bsf in any letter case.
bool hasSettingsExtension(const QString& path);

// The whole file image of a store.
QByteArray settingsFileImage(const SettingsStore& store);
// Writes the image whole or not at all (model/WholeFile.h); *error names
// the file and the reason.
bool writeSettingsFile(const SettingsStore& store, const QString& path, QString* error);

struct SettingsFileHeader {
    uint8_t modelFlags = 0;
    int version = 0;
};

// Size a file of this version must have at least.
int requiredSettingsFileSize(int version);

// A settings file larger than this is refused unread.
constexpr qint64 kSettingsFileSizeLimit = 64 * 1024;

// Reads a settings file from disk: only a regular file of at most
// kSettingsFileSizeLimit bytes, and only its first kSettingsFileSize bytes.
enum class SettingsFileRead { Ok, Missing, Unreadable, NotCorrect };
// `reason`, when given, says in a few words why a file is not correct.
SettingsFileRead readSettingsFile(const QString& path, QByteArray* data, QString* error, QString* reason = nullptr);

// Checks signature and length. On failure *error is the user's message.
bool parseSettingsFile(const QByteArray& data, SettingsFileHeader* header, QString* error, QString* reason = nullptr);

// Copies the records of a checked file into the store with the conversions
// of older versions (curve points, grid levels, volume, EDID refresh, grid
// type 0, sub-window colours of the 0x20 class, scaling code 2).
void applySettingsFile(SettingsStore& store, const QByteArray& data, const SettingsFileHeader& header);

// Paired models keep the odd window's settings in the even window's sub window 0.
void foldPairedWindows(SettingsStore& store);

} // namespace mx
