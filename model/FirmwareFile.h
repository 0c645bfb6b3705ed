#pragma once
// Firmware image files (.BIN): the bounded read, the byte sums and the
// choice of the transfer form. No link and no window in here, so the
// window, the command-line tool and the tests judge a file the same way.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace mx {

// Sizes that choose the form.
constexpr qint64 kLargeImageSize = 0x60000;   // from here on: the multi-channel transfer
constexpr qint64 kStandardImageSize = 0x18000; // below this an image without trailer is a loader
constexpr qint64 kFirmwareTrailerSize = 16;
// Nothing larger is ever read: no box takes an image of this size.
constexpr qint64 kMaxFirmwareFileSize = 16 * 1024 * 1024;
constexpr int kFirmwareChunk = 256;

// The first four bytes of a loader image.
constexpr uint8_t kLoaderHeader[4] = {0x20, 0x54, 0x56, 0x4E};

// The user's messages of the firmware page, exactly as the box's tools word them.
namespace fwtext {
inline const char* const FormatError = "File Format error !!!";
inline const char* const LoadFailed = "Failed to load  File !!!";
inline const char* const SizeError = "File Size error !!!";
inline const char* const NotCorrect = "File not correct!!!";
inline const char* const BoardNotFound = "Board not found!!";
inline const char* const ProcessError = "Process Error!!";
inline const char* const LoaderProcessError = "Process Error [BL]!!";
} // namespace fwtext

enum class FirmwareForm { Standard, Loader, Combined, Large };
const char* firmwareFormName(FirmwareForm f);

// Unsigned 32-bit sum of all bytes.
uint32_t byteSum(const QByteArray& data);
// "0012 A3F0": the high and the low 16 bits in upper-case hexadecimal.
QString checksumText(uint32_t sum);
// True when the name ends in ".BIN" (any letter case, as upper-cased).
bool hasFirmwareExtension(const QString& path);

enum class FileReadError { None, Missing, NotRegular, TooLarge, Unreadable };
// Reads a whole firmware file without ever blocking or reading more than
// kMaxFirmwareFileSize bytes: only regular files are opened (a FIFO, a
// device or a directory is refused before anything is read). On success
// *modified holds the modification time.
FileReadError readFirmwareFile(const QString& path, QByteArray* data, QDateTime* modified = nullptr);
// The user's message for a read that failed (empty for None): what is not a
// plain file or too large is no firmware image; what cannot be read is a failed load.
QString readErrorText(FileReadError e);

// The images of one transfer, cut from a file.
struct FirmwarePlan {
    FirmwareForm form = FirmwareForm::Standard;
    QByteArray main;    // MainImage: the image of the main transfer (the standard part of a combined file)
    QByteArray loader;  // LoaderImage: the loader part of a combined file
    uint32_t mainSum = 0;
    uint32_t loaderSum = 0;
    uint32_t firstStep = 0;
    QString error;      // not empty: the file is refused with this message
};

// Chooses the form for a box of DeviceKind `kind`, in the box's order:
// large by size, then (not on kind 2) the trailer of a combined file, then
// the loader header of a small image, else standard. A kind-2 box is never
// given a transfer (it has no steps for one).
FirmwarePlan planFirmware(const QByteArray& file, int kind);

} // namespace mx
