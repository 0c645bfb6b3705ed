// The fuzz targets of the file formats: the settings file read offline and
// the firmware file reader.
#include "fuzz/Targets.h"

#include "model/FirmwareFile.h"
#include "model/SettingsFile.h"
#include "model/SettingsStore.h"
#include "protocol/Codes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mx::fuzz {

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Any bytes: checked and (when accepted) copied into a store with the
// conversions of every version, the paired windows folded, and the store
// written back as a file image.
int settingsFile(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    SettingsFileHeader header;
    QString error;
    if (!parseSettingsFile(bytes, &header, &error)) {
        check(!error.isEmpty(), "settings file: a refusal without a reason");
        return 0;
    }
    check(bytes.size() >= requiredSettingsFileSize(header.version), "settings file: accepted short file");
    static SettingsStore store;
    store.resetAllWindows();
    applySettingsFile(store, bytes, header);
    foldPairedWindows(store);
    check(store.windows() >= 1 && store.windows() <= 4, "settings file: window count out of 1..4");
    check(settingsFileImage(store).size() == kSettingsFileSize, "settings file: image of the wrong size");
    return 0;
}

namespace {

// Sizes that choose a form, and the read bound. The first input byte picks
// one (most inputs use their own size); the rest of the input is laid over
// the start and the end of a buffer of that size.
// Past the bound a file is refused by the reader before anything is planned.
constexpr qint64 kSizes[] = {0x17FFF, 0x18000, 0x5FFFF, 0x60000, 0x60001, kMaxFirmwareFileSize + 1};

// A zero buffer of the largest size, kept between runs: only what an input
// wrote is cleared again afterwards.
QByteArray& zeroBuffer()
{
    static QByteArray b(int(kMaxFirmwareFileSize + 1), '\0');
    return b;
}

// `total` is the byte sum of the whole file, known to the caller without
// summing megabytes of zeros; sums of parts are recounted only where small.
void checkPlan(const QByteArray& file, int kind, uint32_t total)
{
    const FirmwarePlan p = planFirmware(file, kind);
    const qint64 size = file.size();
    constexpr qint64 kRecount = 0x10000;
    if (!p.error.isEmpty()) {
        check(p.firstStep == 0, "firmware: refused plan with a first step");
        return;
    }
    check(kind != 2, "firmware: a transfer planned for kind 2");
    check(size > 0, "firmware: an empty file accepted");
    switch (p.form) {
    case FirmwareForm::Large:
        check(size >= kLargeImageSize && p.firstStep == 300 && p.main.size() == size, "firmware: large plan");
        check(kind != 3, "firmware: large image planned for a K306");
        check(p.mainSum == total, "firmware: large image sum");
        break;
    case FirmwareForm::Combined: {
        check(p.loader.size() > 0 && p.main.size() > 0, "firmware: combined part empty");
        check(p.loader.size() + p.main.size() + kFirmwareTrailerSize == size, "firmware: combined sizes");
        check(p.firstStep == 250, "firmware: combined first step");
        const char* trailer = file.constData() + size - kFirmwareTrailerSize;
        check(std::memcmp(trailer, "TLX", 3) == 0, "firmware: no trailer");
        check(p.mainSum + p.loaderSum + byteSum(QByteArray::fromRawData(trailer, int(kFirmwareTrailerSize))) == total,
              "firmware: combined sums");
        if (p.loader.size() <= kRecount)
            check(p.loaderSum == byteSum(p.loader), "firmware: loader sum");
        if (p.main.size() <= kRecount)
            check(p.mainSum == byteSum(p.main), "firmware: main sum");
        break;
    }
    case FirmwareForm::Loader:
        check(size < kStandardImageSize && size >= 4, "firmware: loader size");
        check(std::memcmp(file.constData(), kLoaderHeader, 4) == 0, "firmware: loader header");
        check(p.firstStep == (kind == 1 ? 254u : 230u), "firmware: loader first step");
        check(p.mainSum == total, "firmware: loader sum");
        break;
    case FirmwareForm::Standard:
        check(size >= kStandardImageSize && size < kLargeImageSize && p.firstStep == 201, "firmware: standard plan");
        check(p.mainSum == total, "firmware: standard sum");
        break;
    }
}

// The bounded read of a real file: what was written comes back, a file past
// the bound is refused without being read whole.
void checkRead(const QByteArray& file)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "firmware: temporary file");
    // Large sizes as sparse files: cheap to make, read like any other.
    bool written = ::ftruncate(fd, off_t(file.size())) == 0;
    const qint64 head = std::min<qint64>(file.size(), 4096);
    written = written && ::pwrite(fd, file.constData(), size_t(head), 0) == head;
    if (file.size() > head)
        written = written && ::pwrite(fd, file.constData() + file.size() - head, size_t(head), off_t(file.size() - head)) == head;
    ::close(fd);
    check(written, "firmware: temporary file written");
    QByteArray got;
    const FileReadError e = readFirmwareFile(path, &got);
    if (file.size() > kMaxFirmwareFileSize) {
        check(e == FileReadError::TooLarge && got.isEmpty(), "firmware: file past the bound read");
        return;
    }
    check(e == FileReadError::None && got.size() == file.size(), "firmware: file read");
    check(std::memcmp(got.constData(), file.constData(), size_t(head)) == 0 &&
              std::memcmp(got.constData() + got.size() - head, file.constData() + file.size() - head, size_t(head)) == 0,
          "firmware: file read back differs");
    // Anything but a regular file is refused before it is read.
    check(readFirmwareFile(dir.path(), &got) == FileReadError::NotRegular, "firmware: directory read");
}

} // namespace

// Input: byte 0 picks the size (bits 0..3: an entry of kSizes when bit 4 is
// set and the key A5 5A follows byte 1; else the input's own size), bit 5
// asks for the bounded read of a temp file, bit 6
// writes the trailer's "TLX" at the end; byte 1 is the DeviceKind (0..3) the
// form is chosen for. The rest is laid over the start and, when the size is
// one of the table, over the end of the buffer.
int firmwareFile(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t how = data[0];
    const int kind = data[1] & 3;
    const uint8_t* body = data + 2;
    size_t n = size - 2;
    qint64 target = qint64(n);
    int pick = how & 0x0F;
    if ((how & 0x10) && pick < int(std::size(kSizes))) {
        // The table's sizes cost a millisecond or more each (the plan sums
        // every byte): they need a two-byte key, so that the cheap inputs
        // make most of the runs.
        if (n >= 2 && body[0] == 0xA5 && body[1] == 0x5A) {
            body += 2, n -= 2;
            target = kSizes[pick];
        }
    }
    const bool fromInput = target == qint64(n);
    QByteArray own;
    char* bytes;
    if (fromInput) {
        own = QByteArray(reinterpret_cast<const char*>(body), int(n));
        bytes = own.data();
    } else {
        // Half of the input at the start, half at the end of the zero buffer.
        bytes = zeroBuffer().data();
        const qint64 front = std::min<qint64>(qint64(n + 1) / 2, target);
        const qint64 back = std::min<qint64>(qint64(n) - front, target - front);
        std::memcpy(bytes, body, size_t(front));
        std::memcpy(bytes + target - back, body + front, size_t(back));
    }
    if ((how & 0x40) && target >= kFirmwareTrailerSize)
        std::memcpy(bytes + target - kFirmwareTrailerSize, "TLX", 3);
    const QByteArray file = fromInput ? own : QByteArray::fromRawData(bytes, int(target));
    // The sum of what was laid over the zeros (or of the whole small file).
    uint32_t total = 0;
    if (fromInput) {
        total = byteSum(file);
    } else {
        const qint64 front = std::min<qint64>(qint64(n + 1) / 2, target);
        const qint64 tail = std::min<qint64>(target - front, std::max<qint64>(qint64(n) - front, kFirmwareTrailerSize));
        total = byteSum(QByteArray::fromRawData(bytes, int(front))) +
                byteSum(QByteArray::fromRawData(bytes + target - tail, int(tail)));
    }
    if (file.size() <= kMaxFirmwareFileSize)
        checkPlan(file, kind, total);
    if (how & 0x20)
        checkRead(file);
    if (!fromInput) {
        // Back to zeros for the next run.
        const qint64 front = std::min<qint64>(qint64(n + 1) / 2, target);
        const qint64 tail = std::min<qint64>(target, std::max<qint64>(qint64(n) - front, kFirmwareTrailerSize));
        std::memset(bytes, 0, size_t(front));
        std::memset(bytes + target - tail, 0, size_t(tail));
    }
    return 0;
}

} // namespace mx::fuzz
