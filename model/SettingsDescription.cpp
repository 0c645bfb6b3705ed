/*
 * Turns a SettingsStore into a flat list of named per-window fields, each with display text and
 * raw value, and compares such lists or two whole stores. describeSettings builds the list in a
 * fixed order per window, then adds one box-wide entry. diffSettings matches entries by window and
 * field name and compares their text. diffStores runs diffSettings, then walks every block byte by
 * byte: fieldAt names a byte from its offset in a window's record, and shownInWords drops fields
 * whose change the word list already shows.
 */
#include "model/SettingsDescription.h"

#include "model/InputNames.h"
#include "model/SettingsStore.h"
#include "model/Timing.h"
#include "model/ValueNames.h"

#include <cstring>
#include <memory>

namespace mx {

namespace {

constexpr int kScalingOneToOne = 5;  // stored code of the third scaling choice

// Looks up index i in a name table through names::pick; when that yields no name, the text becomes
// "unknown (i)", e.g. "unknown (7)".
template <int N>
QVariant named(const char* const (&list)[N], int i)
{
    if (const char* c = names::pick(list, i))
        return QString::fromLatin1(c);
    return QStringLiteral("unknown (%1)").arg(i);
}

// Used by both timingName and timingRaw, so the custom entry is recognised the same way for the
// text and the raw value.
bool isCustomPlaceholder(const TimingEntry& e)
{
    return e.width == 1111 && e.height == 1111;  // the custom timing's placeholder size
}

// Finds the table entry whose code equals the window's stored timing and returns its trimmed
// caption. For the custom entry the window's own size and rate follow: caption C with 1280, 720
// and 50 gives "C 1280x720@50". A code not in the table gives "timing code N".
QString timingName(const SettingsStore& st, const WindowSettingsRec& ws)
{
    int count = 0;
    // The table is chosen from the model flags through timingGroupFor; count receives its length.
    const TimingEntry* table = timingTable(timingGroupFor(st.modelFlags), &count);
    for (int i = 0; i < count; ++i)
        if (table[i].code == ws.outputTiming) {
            const QString caption = QString::fromLatin1(table[i].caption).trimmed();
            if (isCustomPlaceholder(table[i]))
                return QStringLiteral("%1 %2x%3@%4").arg(caption).arg(ws.customWidth).arg(ws.customHeight).arg(ws.customRate);
            return caption;
        }
    return QStringLiteral("timing code %1").arg(ws.outputTiming);
}

// The timing code; for the custom timing also its width, height and rate.
QVariant timingRaw(const SettingsStore& st, const WindowSettingsRec& ws)
{
    int count = 0;
    const TimingEntry* table = timingTable(timingGroupFor(st.modelFlags), &count);
    // Only a code that matches the custom placeholder entry brings in the custom size and rate;
    // any other code, including one not in the table, is returned alone.
    for (int i = 0; i < count; ++i)
        if (table[i].code == ws.outputTiming && isCustomPlaceholder(table[i]))
            return QVariantList{ws.outputTiming, ws.customWidth, ws.customHeight, ws.customRate};
    return ws.outputTiming;
}

} // namespace

// Each window below st.windows() gets the same fields in the same order, and diffStores relies on
// that order when it compares two lists entry by entry.
QList<DescribedField> describeSettings(const SettingsStore& st)
{
    QList<DescribedField> out;
    // True when any of the 0xA0 bits is set in the model flags; the colour gains are then shown as
    // positions from gainToPosition instead of stored numbers.
    const bool mapped = st.modelFlags & 0xA0;
    for (int w = 0; w < st.windows(); ++w) {
        const WindowSettingsRec& ws = st.window[w];
        const PictureSettingsRec& p = st.picture[w];
        const WallSettingsRec& wall = st.wall[w];
        // add captures w and out by reference, so each entry it appends belongs to the window of
        // the current pass.
        auto add = [&](const char* field, const QVariant& v, const QVariant& raw) {
            out << DescribedField{w, QLatin1String(field), v, raw};
        };
        auto pair = [](int a, int b) { return QVariantList{a, b}; };
        add("input", inputName(st.modelFlags, w, ws.input), ws.input);
        add("output timing", timingName(st, ws), timingRaw(st, ws));
        add("brightness", p.brightness, p.brightness);
        add("contrast", p.contrast, p.contrast);
        // Sharpness is stored at a tenth of its shown value: a stored 5 is shown as 50.
        add("sharpness", p.sharpness * 10, p.sharpness);
        add("hue", p.hue, p.hue);
        add("saturation", p.saturation, p.saturation);
        add("colour mode", named(names::kColourMode, p.colourMode), p.colourMode);
        static const char* const kGain[3] = {"red", "green", "blue"};
        // Gains are appended directly because their field name is built at run time; the raw value
        // is always the stored byte.
        for (int c = 0; c < 3; ++c)
            out << DescribedField{w, QStringLiteral("%1 gain").arg(QLatin1String(kGain[c])),
                                  mapped ? gainToPosition(p.gain[c]) : int(p.gain[c]), int(p.gain[c])};
        add("rotation", named(names::kRotation, p.rotation), p.rotation);
        // A stored scaling code 5 is named as table entry 2 (applySettingsFile turns a stored 2
        // into 5); the raw value keeps the stored code.
        add("scaling", named(names::kScaling, p.scaling == kScalingOneToOne ? 2 : p.scaling), p.scaling);
        add("3D input", named(names::k3dInput, ws.input3d), ws.input3d);
        // Muted whatever the source; a source beyond the two the window offers is shown as a number.
        add("audio", ws.audioMuted || ws.audioSource < 2 ? named(names::kAudio, ws.audioMuted ? 2 : ws.audioSource)
                                                         : QVariant(QStringLiteral("unknown (%1)").arg(ws.audioSource)),
            pair(ws.audioMuted, ws.audioSource));
        add("volume", ws.volume, ws.volume);
        add("multi-window mode", named(names::kPipMode, st.pip[w].mode), st.pip[w].mode);
        // Zoom codes count from 0 and are shown from 1: hZoom 0 and vZoom 1 show as "1x2".
        add("zoom", QStringLiteral("%1x%2").arg(wall.hZoom + 1).arg(wall.vZoom + 1), pair(wall.hZoom, wall.vZoom));
        add("pan", QStringLiteral("%1, %2").arg(wall.hPan).arg(wall.vPan), pair(wall.hPan, wall.vPan));
        add("warp grid type", st.warpGridType[w], st.warpGridType[w]);
        add("grid levels", st.gridLevelFlag[w], st.gridLevelFlag[w]);
    }
    // The box ID is read only from window 0's record and is appended once, after all windows, with
    // window -1.
    out << DescribedField{-1, QStringLiteral("box ID"), st.window[0].boxId, st.window[0].boxId};
    return out;
}

// Matches entries by window and field name with a linear search, and a repeated key only ever
// finds its first entry in the other list. Entries of a whose text differs, or that b lacks, come
// first in a's order, with null after-values where b lacks them. Entries found only in b follow,
// with null before-values.
QList<FieldDifference> diffSettings(const QList<DescribedField>& a, const QList<DescribedField>& b)
{
    auto find = [](const QList<DescribedField>& list, const DescribedField& f) -> const DescribedField* {
        for (const DescribedField& g : list)
            if (g.window == f.window && g.field == f.field)
                return &g;
        return nullptr;
    };
    QList<FieldDifference> out;
    for (const DescribedField& f : a) {
        const DescribedField* g = find(b, f);
        // The comparison is on the shown text, so raw values that display the same text are not
        // listed.
        if (!g || g->text() != f.text())
            out << FieldDifference{f.window, f.field, f.value, g ? g->value : QVariant(), f.raw, g ? g->raw : QVariant()};
    }
    for (const DescribedField& g : b)
        if (!find(a, g))
            out << FieldDifference{g.window, g.field, QVariant(), g.value, QVariant(), g.raw};
    return out;
}

namespace {

// A field of one window's record: where it starts, how wide it is (1 or 2
// bytes; 0 for bytes the layout does not name) and its name.
struct RecordField {
    int start = 0;
    int size = 0;
    QString name;
};

// Names a coordinate inside a run of 4-byte points: offset / 4 picks the point, counted from 1,
// and the first two bytes of a point are x, the last two y. Offset 13 gives "point 4 x"; offset 14
// gives "point 4 y".
QString pointField(const char* what, int offset)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(offset / 4 + 1).arg(offset % 4 < 2 ? "x" : "y");
}

// Maps byte offset o in one window's record of a block to the field that holds it. Two-byte fields
// start at the even offset o & ~1, so both bytes of a word map to the same field: in Window,
// offsets 8 and 9 both give "custom width" starting at 8. Offsets that no case names come back
// with size 0 and an empty name.
RecordField fieldAt(Block block, int o)
{
    static const char* const kSide[4] = {"left", "right", "top", "bottom"};
    static const char* const kColour[3] = {"red", "green", "blue"};
    auto byte = [o](const QString& name) { return RecordField{o, 1, name}; };
    auto word = [o](int start, const QString& name) { return RecordField{start, 2, name}; };
    auto unnamed = [o] { return RecordField{o, 0, QString()}; };
    switch (block) {
    case Block::WarpGridType: return byte(QStringLiteral("type"));
    case Block::GridLevelFlag: return byte(QStringLiteral("flag"));
    case Block::WarpGrid: return word(o & ~1, pointField("point", o));
    case Block::WarpCorners: return word(o & ~1, pointField("corner", o));
    case Block::WarpCurve: return word(o & ~1, pointField("point", o));
    case Block::BlendCorners: return word(o & ~1, pointField("corner", o));
    case Block::EdgeMask: return word(o & ~1, pointField("point", o));
    case Block::BlendEdges:
        // Bytes 0..7 hold four widths and 8..15 hold four shifts, in left, right, top, bottom
        // order: offset 10 is "shift right".
        return word(o & ~1, QStringLiteral("%1 %2").arg(o < 8 ? "width" : "shift").arg(kSide[(o % 8) / 2]));
    case Block::BlendColour:
        // Three two-byte transitions fill 0..5, gamma gains 6..8, the bias 9, colour gains 10..12,
        // then colour offsets from 13. Offset 11 is "colour gain green".
        if (o < 6)
            return word(o & ~1, QStringLiteral("transition %1").arg(kColour[o / 2]));
        if (o < 9)
            return byte(QStringLiteral("gamma gain %1").arg(kColour[o - 6]));
        if (o == 9)
            return byte(QStringLiteral("bias"));
        if (o < 13)
            return byte(QStringLiteral("colour gain %1").arg(kColour[o - 10]));
        return byte(QStringLiteral("colour offset %1").arg(kColour[o - 13]));
    case Block::BlendOffset:
        // Nine zones of three colour bytes fill 0..26: offset 5 is zone 2 blue.
        if (o < 27)
            return byte(QStringLiteral("zone %1 %2").arg(o / 3 + 1).arg(kColour[o % 3]));
        return unnamed();
    case Block::Picture: {
        static const char* const kNames[11] = {"brightness", "contrast", "sharpness", "hue", "saturation", "colour mode",
                                               "gain red", "gain green", "gain blue", "rotation", "scaling"};
        return o < 11 ? byte(QLatin1String(kNames[o])) : unnamed();
    }
    case Block::Wall: {
        static const char* const kNames[4] = {"h zoom", "v zoom", "h pan", "v pan"};
        if (o < 4)
            return byte(QLatin1String(kNames[o]));
        // Four two-byte overlaps follow the zoom and pan bytes at 4..11, then source width at 12
        // and source height at 14. Offset 7 is "overlap right", starting at 6.
        if (o < 12)
            return word(o & ~1, QStringLiteral("overlap %1").arg(kSide[(o - 4) / 2]));
        return word(o & ~1, o < 14 ? QStringLiteral("source width") : QStringLiteral("source height"));
    }
    case Block::Pip: {
        if (o < 2)
            return byte(o == 0 ? QStringLiteral("mode") : QStringLiteral("size"));
        if (o < 6)
            return word(o & ~1, o < 4 ? QStringLiteral("x") : QStringLiteral("y"));
        // Three 12-byte sub-window records fill 6..41. In each, bytes 0..2 are input, rotation and
        // ratio, byte 3 has no name, and bytes 4..11 are four two-byte overlaps. Offset 22 gives
        // sub 1, at 4, so "sub window 2 overlap left".
        if (o < 42) {
            const int sub = (o - 6) / 12, at = (o - 6) % 12;
            static const char* const kNames[3] = {"input", "rotation", "ratio"};
            const QString prefix = QStringLiteral("sub window %1 ").arg(sub + 1);
            if (at < 3)
                return byte(prefix + QLatin1String(kNames[at]));
            if (at >= 4)
                return word(o & ~1, prefix + QStringLiteral("overlap %1").arg(kSide[(at - 4) / 2]));
        }
        return unnamed();
    }
    case Block::SubColour: {
        static const char* const kNames[5] = {"brightness", "contrast", "red", "green", "blue"};
        // Each sub window has an 8-byte slot whose first five bytes are named; offset 11 is "sub
        // window 2 green".
        const int at = o % 8;
        return at < 5 ? byte(QStringLiteral("sub window %1 %2").arg(o / 8 + 1).arg(kNames[at])) : unnamed();
    }
    case Block::Edid: {
        // Entries are 8 bytes: byte 0 has no name, byte 1 is the preset, then two-byte width,
        // height and refresh sit at 2, 4 and 6. Offset 13 is "entry 2 height", starting at 12.
        const int entry = o / 8, at = o % 8;
        const QString prefix = QStringLiteral("entry %1 ").arg(entry + 1);
        if (at == 1)
            return byte(prefix + QStringLiteral("preset"));
        if (at >= 2)
            return word(o & ~1, prefix + (at < 4 ? QStringLiteral("width") : at < 6 ? QStringLiteral("height")
                                                                                      : QStringLiteral("refresh")));
        return unnamed();
    }
    case Block::Window: {
        static const char* const kNames[23] = {
            "box ID", nullptr, nullptr, "input", "output enable", "output timing", "HDCP output", "deep colour",
            nullptr, nullptr, nullptr, nullptr, "custom rate", "sub window", "3D input", "3D output",
            "audio muted", "audio source", "HDCP active", "3D active", "output depth", "output synced", "volume"};
        // Bytes 8..11 hold the two-byte custom width and height; they are checked before the
        // table, whose entries there are null.
        if (o >= 8 && o < 12)
            return word(o & ~1, o < 10 ? QStringLiteral("custom width") : QStringLiteral("custom height"));
        if (o < 23 && kNames[o])
            return byte(QLatin1String(kNames[o]));
        return unnamed();
    }
    case Block::GridLevels: {
        static const char* const kNames[4] = {"column", "row", "x level", "y level"};
        // Four bytes per entry: offset 6 is "entry 2 x level".
        return byte(QStringLiteral("entry %1 %2").arg(o / 4 + 1).arg(kNames[o % 4]));
    }
    case Block::Count: break;
    }
    return unnamed();
}

// The block's name for people: "WarpGrid" -> "warp grid".
QString blockWords(Block b)
{
    const QString name = QLatin1String(SettingsStore::blockName(b));
    QString out;
    // A space goes before each capital except the first letter, so "PictureSettings" becomes
    // "picture settings".
    for (const QChar c : name) {
        if (c.isUpper() && !out.isEmpty())
            out += QLatin1Char(' ');
        out += c.toLower();
    }
    return out;
}

// The blocks describeSettings reads from.
bool describedBlock(Block b)
{
    // diffStores calls shownInWords only for these blocks; the changed bytes of any other block
    // are always listed by their field.
    return b == Block::Picture || b == Block::Window || b == Block::Wall || b == Block::Pip ||
           b == Block::WarpGridType || b == Block::GridLevelFlag;
}

QString hexBytes(const uint8_t* p, int n)
{
    // Gives two lowercase hex digits per byte, separated by spaces, e.g. "0a ff".
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p), n).toHex(' '));
}

} // namespace

// Word-level differences come first, then each block is compared record by record over the first
// windows windows. Differing bytes outside any named field are grouped into runs and shown as hex.
// A named field is shown as its one- or two-byte number, unless it belongs to a described block
// and changing it alone already alters the word list.
QList<FieldDifference> diffStores(const SettingsStore& a, const SettingsStore& b, int windows)
{
    const QList<DescribedField> described = describeSettings(a);
    QList<FieldDifference> out = diffSettings(described, describeSettings(b));
    // A byte the words above already show (or that changes nothing they
    // show) is not listed twice: each field of b is tried alone on a copy of a.
    auto scratch = std::make_unique<SettingsStore>(a);
    // Copies size bytes at offset at of the block from b into the scratch copy, describes the copy
    // and compares the result with a's description entry by entry; an extra entry also counts as
    // shown. The bytes are restored from a before returning, so each trial starts from a again.
    auto shownInWords = [&](Block block, int at, int size) {
        uint8_t* s = scratch->block(block);
        const uint8_t* from = b.block(block);
        std::memcpy(s + at, from + at, size_t(size));
        bool shown = false;
        const QList<DescribedField> after = describeSettings(*scratch);
        for (int i = 0; i < after.size() && !shown; ++i)
            shown = i >= described.size() || after[i].text() != described[i].text();
        std::memcpy(s + at, a.block(block) + at, size_t(size));
        return shown;
    };
    for (int bi = 0; bi < SettingsStore::kBlockCount; ++bi) {
        const Block block = Block(bi);
        // Each block holds one record per window: with four windows, the 48-byte picture block
        // gives 12-byte records.
        const int recordSize = SettingsStore::blockSize(block) / kWindows;
        const uint8_t* pa = a.block(block);
        const uint8_t* pb = b.block(block);
        // windows is clamped to 1..kWindows, so 0 still compares window 0.
        for (int w = 0; w < qBound(1, windows, kWindows); ++w) {
            const int base = w * recordSize;
            for (int o = 0; o < recordSize;) {
                if (pa[base + o] == pb[base + o]) {
                    ++o;
                    continue;
                }
                RecordField f = fieldAt(block, o);
                if (f.size == 0) {
                    // Bytes the layout does not name: the run of them that differs.
                    int end = o + 1;
                    // The run stops at the record's end, at a byte that belongs to a named field,
                    // or at the first byte that is equal in both stores.
                    while (end < recordSize && fieldAt(block, end).size == 0 && pa[base + end] != pb[base + end])
                        ++end;
                    out << FieldDifference{w, QStringLiteral("%1, offset %2").arg(blockWords(block)).arg(o),
                                           hexBytes(pa + base + o, end - o), hexBytes(pb + base + o, end - o),
                                           QVariant(), QVariant()};
                    o = end;
                    continue;
                }
                const int at = base + f.start;
                // o jumps past the whole field. When only a word's second byte differs, o sits on
                // the odd byte and f.start steps back to the even one, so both bytes are compared
                // and shown together.
                o = f.start + f.size;
                if (describedBlock(block) && shownInWords(block, at, f.size))
                    continue;
                // Two-byte fields are read with rd16 from the field's start, so va and vb hold
                // whole-field values.
                const int va = f.size == 2 ? rd16(pa + at) : pa[at];
                const int vb = f.size == 2 ? rd16(pb + at) : pb[at];
                out << FieldDifference{w, QStringLiteral("%1, %2").arg(blockWords(block), f.name), QString::number(va),
                                       QString::number(vb), va, vb};
            }
        }
    }
    return out;
}

QString differenceLine(const FieldDifference& d)
{
    // Window -1 prints as "box" and other windows count from 1, so window 1 prints as "window 2";
    // a null value prints as "(none)".
    const QString where = d.window < 0 ? QStringLiteral("box") : QStringLiteral("window %1").arg(d.window + 1);
    auto shown = [](const QVariant& v) { return v.isNull() ? QStringLiteral("(none)") : v.toString(); };
    return QStringLiteral("%1, %2: %3 -> %4").arg(where, d.field, shown(d.before), shown(d.after));
}

} // namespace mx
