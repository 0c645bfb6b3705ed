/*
 * Converts between a SettingsStore and the bytes of a settings file. settingsFileImage writes a
 * 16-byte header followed by every block in Block order. Reading goes through readSettingsFile,
 * then parseSettingsFile to check the signature and the length for the file's version, then
 * applySettingsFile to copy the blocks in and convert older versions. foldPairedWindows is a
 * separate step that copies each odd window's settings into bytes of the even window's records.
 */
#include "model/SettingsFile.h"

#include "model/BoundedFile.h"
#include "model/WholeFile.h"

#include <QFile>

#include <cstring>

namespace mx {

namespace {
const char kSignature[3] = {'T', 'L', 'X'};
constexpr int kHeaderSize = 16;
constexpr int kOldCurveBytes = 128;  // eight points per window before version 4
} // namespace

bool hasSettingsExtension(const QString& path)
{
    return path.endsWith(QStringLiteral(".bsf"), Qt::CaseInsensitive);
}

QByteArray settingsFileImage(const SettingsStore& store)
{
    // Header layout: the signature at 0..2, the model flags at 3, the version big-endian at 4..5
    // with the high byte written as 0, and zeros in 6..15. The block sizes add up to 6120, so the
    // image is 6136 bytes, which is kSettingsFileSize.
    QByteArray out(kHeaderSize, '\0');
    std::memcpy(out.data(), kSignature, 3);
    out[3] = char(store.modelFlags);
    out[4] = 0;
    out[5] = char(kSettingsFileVersion);
    for (int b = 0; b < SettingsStore::kBlockCount; ++b) {
        const Block blk = Block(b);
        out.append(reinterpret_cast<const char*>(store.block(blk)), SettingsStore::blockSize(blk));
    }
    return out;
}

bool writeSettingsFile(const SettingsStore& store, const QString& path, QString* error)
{
    return writeFileWhole(path, settingsFileImage(store), error);
}

int requiredSettingsFileSize(int version)
{
    // Version 4 files end after the window records at 4212 bytes, without either grid-level block.
    // Older files are 64 bytes shorter again, 4148, because their curve block held 128 bytes
    // instead of 192.
    if (version >= 5)
        return kSettingsFileSize;
    if (version == 4)
        return kSettingsFileSize - 4 - 1920;         // ends after WindowSettings
    return kSettingsFileSize - 4 - 1920 - 64;        // and the curve has eight points
}

SettingsFileRead readSettingsFile(const QString& path, QByteArray* data, QString* error, QString* reason)
{
    // Asks for at most kSettingsFileSize bytes from a file no larger than kSettingsFileSizeLimit.
    // A missing or unreadable file puts the path and the cause in error. A non-regular or
    // oversized file falls through to NotCorrect, with its cause only in reason. data is written
    // only on Ok.
    const BoundedRead r = readBoundedFile(path, kSettingsFileSizeLimit, kSettingsFileSize);
    switch (r.status) {
    case BoundedRead::Ok:
        *data = r.data;
        return SettingsFileRead::Ok;
    case BoundedRead::Missing:
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, r.reason);
        return SettingsFileRead::Missing;
    case BoundedRead::Unreadable:
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, r.reason);
        return SettingsFileRead::Unreadable;
    case BoundedRead::NotRegular:
        if (reason)
            *reason = QStringLiteral("not a regular file");
        break;
    case BoundedRead::TooLarge:
        if (reason)
            *reason = QStringLiteral("%1 bytes, more than a settings file can hold").arg(r.size);
        break;
    }
    if (error)
        *error = QStringLiteral("File is not correct!!");
    return SettingsFileRead::NotCorrect;
}

bool parseSettingsFile(const QByteArray& data, SettingsFileHeader* header, QString* error, QString* reason)
{
    const QString notCorrect = QStringLiteral("File is not correct!!");
    // A file under 16 bytes, or one without the three signature bytes, is rejected before its
    // version is read.
    if (data.size() < kHeaderSize || std::memcmp(data.constData(), kSignature, 3) != 0) {
        if (error)
            *error = notCorrect;
        if (reason)
            *reason = data.isEmpty() ? QStringLiteral("the file is empty")
                                     : QStringLiteral("not a settings file (it does not begin as one)");
        return false;
    }
    SettingsFileHeader h;
    h.modelFlags = uint8_t(data[3]);
    // Bytes 4 and 5 form the version, high byte first: 0x00 and 0x07 give 7.
    h.version = (uint8_t(data[4]) << 8) | uint8_t(data[5]);
    // A short file would mix old and new bytes and then be uploaded: refuse it.
    if (data.size() < requiredSettingsFileSize(h.version)) {
        if (error)
            *error = notCorrect;
        if (reason)
            *reason = QStringLiteral("cut short: %1 bytes where version %2 has %3")
                          .arg(data.size())
                          .arg(h.version)
                          .arg(requiredSettingsFileSize(h.version));
        return false;
    }
    // header is filled only on success and may be null.
    if (header)
        *header = h;
    return true;
}

void applySettingsFile(SettingsStore& store, const QByteArray& data, const SettingsFileHeader& header)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.constData()) + kHeaderSize;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(data.constData()) + data.size();
    // take always advances p by n, even when fewer bytes remain, so every later block still lines
    // up with its place in the file.
    auto take = [&](void* dst, int n) {
        // Never reads past the end (the caller checked the size already).
        const int avail = int(end - p);
        const int k = n < avail ? n : (avail > 0 ? avail : 0);
        if (k > 0)
            std::memcpy(dst, p, size_t(k));
        p += n;
    };
    auto takeBlock = [&](Block b) { take(store.block(b), SettingsStore::blockSize(b)); };

    // Blocks are read in the order settingsFileImage writes them; the curve and the grid levels
    // are the only steps that depend on the version.
    takeBlock(Block::WarpGridType);
    takeBlock(Block::WarpGrid);
    takeBlock(Block::WarpCorners);
    if (header.version >= 4) {
        takeBlock(Block::WarpCurve);
    } else {
        // Older files hold 8 curve points per window as 4-byte points, 32 bytes per window. These
        // go to points 0, 2, 4, 5, 6, 7, 9 and 11 of the new curve, and the remaining points keep
        // what the store held.
        uint8_t old[kOldCurveBytes];
        std::memset(old, 0, sizeof old);
        take(old, kOldCurveBytes);
        static const int kNewIndex[8] = {0, 2, 4, 5, 6, 7, 9, 11};
        for (int w = 0; w < kWindows; ++w)
            for (int i = 0; i < 8; ++i)
                std::memcpy(&store.warpCurve[w][kNewIndex[i]], old + 32 * w + 4 * i, 4);
    }
    for (Block b : {Block::BlendEdges, Block::BlendColour, Block::BlendOffset, Block::BlendCorners,
                    Block::EdgeMask, Block::Picture, Block::Wall, Block::Pip, Block::SubColour, Block::Edid,
                    Block::Window})
        takeBlock(b);
    if (header.version >= 5) {
        takeBlock(Block::GridLevelFlag);
        takeBlock(Block::GridLevels);
    } else {
        // Files before version 5 end at the window records, so the grid levels get defaults, and
        // volume, just read with the window block, is set to 100.
        for (int w = 0; w < kWindows; ++w) {
            store.gridLevelFlag[w] = 0;
            for (GridLevelEntry& e : store.gridLevels[w])
                e = {255, 255, 50, 50};
            store.window[w].volume = 100;
        }
    }
    // These fix-ups run for every version: grid type 0 becomes 1, and EDID refresh is set to 60
    // before version 7. Sub-window colours are reset when the store's model flags, not the
    // header's, have 0x20 set. Scaling code 2 is stored as 5, the code that describeSettings names
    // as choice 2.
    for (int w = 0; w < kWindows; ++w) {
        if (store.warpGridType[w] == 0)
            store.warpGridType[w] = 1;
        if (header.version < 7)
            for (EdidEntry& e : store.edid[w].entry)
                e.refresh = 60;
        if (store.modelFlags & 0x20)
            for (SubWindowColourEntry& c : store.subColour[w].entry) {
                c.brightness = 50;
                c.contrast = 75;
                c.red = c.green = c.blue = 255;
            }
        if (store.picture[w].scaling == 2)
            store.picture[w].scaling = 5;
    }
}

void foldPairedWindows(SettingsStore& store)
{
    for (int e : {0, 2}) {
        const int o = e + 1;
        const PictureSettingsRec& pic = store.picture[o];
        const WallSettingsRec& wall = store.wall[o];
        uint8_t* col = reinterpret_cast<uint8_t*>(&store.subColour[e]);
        const uint8_t fromPicture[8] = {pic.brightness, pic.contrast, pic.gain[0], pic.gain[1],
                                        pic.gain[2],    pic.sharpness, pic.hue,   pic.saturation};
        std::memcpy(col, fromPicture, 8);
        col[8] = wall.hZoom;
        col[9] = wall.vZoom;
        col[10] = wall.hPan;
        col[11] = wall.vPan;
        col[13] = pic.colourMode;

        PipSettingsRec& pip = store.pip[e];
        uint8_t* pp = reinterpret_cast<uint8_t*>(&pip);
        pp[6] = store.window[o].input;
        pp[7] = pic.rotation;
        pp[8] = pic.scaling;
        for (int i = 0; i < 4; ++i)
            wr16(pp + 10 + 2 * i, wall.overlap[i]);
        wr16(pp + 42, wall.sourceWidth);
        wr16(pp + 44, wall.sourceHeight);

        // The odd window's 3D input, 3D output and custom rate are kept in the even window's
        // HDCP-active, 3D-active and output-depth bytes.
        store.window[e].hdcpActive = store.window[o].input3d;
        store.window[e].active3d = store.window[o].output3d;
        store.window[e].outputDepth = store.window[o].customRate;
    }
}

} // namespace mx
