/*
 * Reads firmware image files and works out how to send them. readFirmwareFile loads a bounded
 * regular file and maps each failure to a FileReadError, which readErrorText turns into a user
 * message. byteSum and checksumText produce the sum shown on screen. planFirmware sorts the bytes
 * by size and trailer into a loader part and a main part, and picks either a first step or an
 * error according to the box kind.
 */
#include "model/FirmwareFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mx {

namespace {

uint32_t rdLe32(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    // Little-endian: the bytes 01 02 03 04 give 0x04030201.
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}

} // namespace

const char* firmwareFormName(FirmwareForm f)
{
    switch (f) {
    case FirmwareForm::Standard: return "standard";
    case FirmwareForm::Loader: return "loader";
    case FirmwareForm::Combined: return "combined (loader, then main image)";
    case FirmwareForm::Large: return "large (multi-channel)";
    }
    // Reached only for a value outside the listed forms.
    return "?";
}

uint32_t byteSum(const QByteArray& data)
{
    // The unsigned sum wraps modulo 2^32 on very large inputs.
    uint32_t s = 0;
    for (char c : data)
        s += uint8_t(c);
    return s;
}

QString checksumText(uint32_t sum)
{
    // The high and low 16 bits are printed apart: 0x0001A2B3 becomes "0001 A2B3".
    return QString::asprintf("%04X %04X", unsigned(sum >> 16), unsigned(sum & 0xFFFF));
}

bool hasFirmwareExtension(const QString& path)
{
    // A dot is counted only after the last slash, so "/a.b/fw" (slash 4, dot 2) is rejected while
    // "fw.bin" is accepted.
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    return dot > slash && path.mid(dot).toUpper() == QLatin1String(".BIN");
}

FileReadError readFirmwareFile(const QString& path, QByteArray* data, QDateTime* modified)
{
    data->clear();
    const QByteArray native = QFile::encodeName(path);
    // A path that encodes to nothing is reported Missing without trying to open it.
    if (native.isEmpty())
        return FileReadError::Missing;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? FileReadError::Missing : FileReadError::Unreadable;
    struct stat st {};
    FileReadError result = FileReadError::None;
    if (::fstat(fd, &st) != 0)
        result = FileReadError::Unreadable;
    else if (!S_ISREG(st.st_mode))
        result = FileReadError::NotRegular;
    else if (st.st_size > kMaxFirmwareFileSize)
        result = FileReadError::TooLarge;
    if (result == FileReadError::None) {
        // Read at most one byte beyond the bound, so a file that grows meanwhile is caught too.
        QByteArray buf;
        buf.resize(qsizetype(st.st_size) + 1);
        qint64 got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::read(fd, buf.data() + got, size_t(buf.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = FileReadError::Unreadable;
                break;
            }
            if (n == 0)
                break;
            got += n;
            // A file already at the limit that grows by one byte ends up with got above the limit,
            // and is refused as TooLarge.
            if (got > kMaxFirmwareFileSize) {
                result = FileReadError::TooLarge;
                break;
            }
        }
        if (result == FileReadError::None) {
            // A file that shrank during reading keeps just the bytes that were read.
            buf.truncate(qsizetype(got));
            *data = buf;
            // The time comes from the fstat taken before reading, to whole seconds only.
            if (modified)
                *modified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec));
        }
    }
    ::close(fd);
    return result;
}

QString readErrorText(FileReadError e)
{
    switch (e) {
    case FileReadError::None: break;
    case FileReadError::NotRegular:
    // Both cases show the same format-error text, and Missing and Unreadable likewise share one
    // text.
    case FileReadError::TooLarge: return QLatin1String(fwtext::FormatError);
    case FileReadError::Missing:
    case FileReadError::Unreadable: return QLatin1String(fwtext::LoadFailed);
    }
    return QString();
}

FirmwarePlan planFirmware(const QByteArray& file, int kind)
{
    FirmwarePlan p;
    const qint64 size = file.size();
    p.main = file;
    p.mainSum = byteSum(file);
    // The large-size check runs before both the kind 2 refusal and the empty-file check.
    if (size >= kLargeImageSize) {
        p.form = FirmwareForm::Large;
        if (kind == 3)
            p.error = QLatin1String(fwtext::SizeError);
        else if (kind == 2)
            p.error = QStringLiteral("Firmware update is not supported on this box.");
        else
            p.firstStep = 300;
        return p;
    }
    if (kind == 2) {
        p.error = QLatin1String(fwtext::NotCorrect);
        return p;
    }
    if (size == 0) {
        p.error = QLatin1String(fwtext::FormatError);
        return p;
    }
    // Layout with size S, trailer T and loader length L: the main image is the first S-T-L bytes,
    // the loader the next L bytes, and the trailer starts with "TLX" and holds L as a
    // little-endian value at its offset 4.
    if (size >= kFirmwareTrailerSize && std::memcmp(file.constData() + size - kFirmwareTrailerSize, "TLX", 3) == 0) {
        // The loader length comes from the file: it must leave room for a main image.
        const qint64 loaderLength = rdLe32(file.constData() + size - kFirmwareTrailerSize + 4);
        // Because rdLe32 is unsigned, L is never negative; it must be at least 1 and leave at
        // least one byte of main image.
        if (loaderLength <= 0 || loaderLength >= size - kFirmwareTrailerSize) {
            p.error = QLatin1String(fwtext::FormatError);
            return p;
        }
        const qint64 mainLength = size - loaderLength - kFirmwareTrailerSize;
        p.form = FirmwareForm::Combined;
        p.loader = file.mid(mainLength, loaderLength);
        p.loaderSum = byteSum(p.loader);
        p.main = file.left(mainLength);
        p.mainSum = byteSum(p.main);
        p.firstStep = 250;
        return p;
    }
    // Below the standard size, the first 4 bytes must match kLoaderHeader; the whole file stays
    // the main image.
    if (size < kStandardImageSize) {
        if (size < 4 || std::memcmp(file.constData(), kLoaderHeader, 4) != 0) {
            p.error = QLatin1String(fwtext::FormatError);
            return p;
        }
        p.form = FirmwareForm::Loader;
        p.firstStep = kind == 1 ? 254 : 230;
        return p;
    }
    // From the standard size up to just below the large size, the whole file is sent as the main
    // image.
    p.firstStep = 201;
    return p;
}

} // namespace mx
