// get MNEMONIC [--window N] [--json]: one setting of the box, read as info
// reads it, in the word info prints and the number set takes for it.
#include "tools/cli/CliRunner.h"
#include "tools/cli/SettingsPrint.h"

#include "model/InputNames.h"
#include "model/SettingsStore.h"
#include "model/Timing.h"
#include "model/ValueNames.h"
#include "protocol/SettingTable.h"

namespace mx::cli {

namespace {

// One row per mnemonic that get accepts. The lookup, the list readableSettings returns and the
// number printed beside info's word all come from the same row in kReadable.
struct Readable {
    const char* mnemonic;
    const char* field;  // the field info shows it under; null where info shows it only as part of a pair
    // The number set takes for the box's value; -1 when the box holds one the window cannot send.
    int (*number)(const SettingsStore&, int window);
};

// Returns the gain of channel c (0 red, 1 green, 2 blue, as the table calls it). When modelFlags
// has either bit of 0xA0 set, the stored gain is turned into a position by gainToPosition.
// Otherwise the stored value is returned unchanged.
int gain(const SettingsStore& st, int w, int c)
{
    const int g = st.picture[w].gain[c];
    return st.modelFlags & 0xA0 ? gainToPosition(g) : g;
}

constexpr int kScalingOneToOne = 5;  // stored code of the third scaling choice

// Rows are found by a linear search, and readableSettings lists them in this order. XHA reports
// ten times the stored sharpness, so a stored 3 becomes 30. BID ignores the window and always
// reads window 0.
const Readable kReadable[] = {
    {"BRI", "brightness", [](const SettingsStore& st, int w) { return int(st.picture[w].brightness); }},
    {"CON", "contrast", [](const SettingsStore& st, int w) { return int(st.picture[w].contrast); }},
    {"XHA", "sharpness", [](const SettingsStore& st, int w) { return st.picture[w].sharpness * 10; }},
    {"HUE", "hue", [](const SettingsStore& st, int w) { return int(st.picture[w].hue); }},
    {"XAT", "saturation", [](const SettingsStore& st, int w) { return int(st.picture[w].saturation); }},
    {"CLR", "colour mode", [](const SettingsStore& st, int w) { return int(st.picture[w].colourMode); }},
    {"RGN", "red gain", [](const SettingsStore& st, int w) { return gain(st, w, 0); }},
    {"GGN", "green gain", [](const SettingsStore& st, int w) { return gain(st, w, 1); }},
    {"BGN", "blue gain", [](const SettingsStore& st, int w) { return gain(st, w, 2); }},
    {"ORI", "rotation", [](const SettingsStore& st, int w) { return int(st.picture[w].rotation); }},
    {"XCL", "scaling", [](const SettingsStore& st, int w) {
         // Only code 5 is renumbered, to 2. Every other stored code passes through as it is: a
         // stored 0 stays 0.
         const int s = st.picture[w].scaling;
         return s == kScalingOneToOne ? 2 : s;
     }},
    {"INP", "input", [](const SettingsStore& st, int w) { return inputCodeMap(st.modelFlags, st.window[w].input); }},
    {"MUT", "audio", [](const SettingsStore& st, int w) {
         // A source beyond the window's two has no number set could send.
         return st.window[w].audioMuted ? 2 : (st.window[w].audioSource < 2 ? int(st.window[w].audioSource) : -1);
     }},
    {"VOL", "volume", [](const SettingsStore& st, int w) { return int(st.window[w].volume); }},
    {"3DI", "3D input", [](const SettingsStore& st, int w) { return int(st.window[w].input3d); }},
    {"OPM", "output timing", [](const SettingsStore& st, int w) { return timingIndexOf(st.modelFlags, st.window[w].outputTiming); }},
    {"CMW", nullptr, [](const SettingsStore& st, int w) { return int(st.window[w].customWidth); }},
    {"CMH", nullptr, [](const SettingsStore& st, int w) { return int(st.window[w].customHeight); }},
    {"CMR", nullptr, [](const SettingsStore& st, int w) { return int(st.window[w].customRate); }},
    {"HZM", nullptr, [](const SettingsStore& st, int w) { return int(st.wall[w].hZoom); }},
    {"VZM", nullptr, [](const SettingsStore& st, int w) { return int(st.wall[w].vZoom); }},
    {"HPN", nullptr, [](const SettingsStore& st, int w) { return int(st.wall[w].hPan); }},
    {"VPN", nullptr, [](const SettingsStore& st, int w) { return int(st.wall[w].vPan); }},
    {"PIO", "multi-window mode", [](const SettingsStore& st, int w) { return int(st.pip[w].mode); }},
    {"BID", "box ID", [](const SettingsStore& st, int) { return int(st.window[0].boxId); }},
};

// The input is upper-cased before the comparison, so "bri" finds the BRI row. An unknown mnemonic
// gives null.
const Readable* findReadable(const QByteArray& mnemonic)
{
    for (const Readable& r : kReadable)
        if (mnemonic.toUpper() == r.mnemonic)
            return &r;
    return nullptr;
}

} // namespace

// The mnemonics in table order, as plain text.
QStringList readableSettings()
{
    QStringList out;
    for (const Readable& r : kReadable)
        out << QLatin1String(r.mnemonic);
    return out;
}

// True exactly when findReadable finds a row for the mnemonic, in any letter case.
bool readableSetting(const QByteArray& mnemonic) { return findReadable(mnemonic) != nullptr; }

// Both lookups are dereferenced without a check. The mnemonic must therefore already be one that
// both readableSetting and findSetting accept.
int cmdGet(Runner& r)
{
    const QByteArray mn = r.o.words[0].toLatin1();
    const Readable& readable = *findReadable(mn);
    const SettingInfo& info = *findSetting(mn);
    // The store is read only after open succeeds; a failed open exits with kBoxError.
    if (!r.open())
        return r.finish(kBoxError);
    const SettingsStore& st = r.s.store;
    // A K306 (deviceKind 3), or a --window beyond the box's count, ends the command as a usage
    // error. The message names whichever of the two cases applies.
    if (r.s.deviceKind == 3 || r.o.window >= st.windows()) {
        fail(r.err, r.s.deviceKind == 3 ? QStringLiteral("a K306 has no %1 (%2)").arg(QString::fromLatin1(mn), info.what)
                                        : QStringLiteral("the box has %1 window(s)").arg(st.windows()));
        r.ui.reported = true;
        return r.finish(kUsage);
    }
    // Box-scoped settings carry window -1. Otherwise an explicit --window is used, or else the
    // box's active window. For example, no --window with active window 1 reads window 1 and prints
    // "window 2".
    const bool box = info.scope == SettingScope::Box;
    const int window = box ? -1 : (r.o.window >= 0 ? r.o.window : st.active());
    // qMax gives the number function window 0 for box-scoped settings, never -1.
    const int number = readable.number(st, qMax(window, 0));
    // The word as info prints it; a setting info shows only inside a pair is its number.
    QString field = info.what;
    // The value falls back to the number. If no described field matches both window and field
    // name, that number is what gets shown.
    QVariant value = number;
    if (readable.field) {
        field = QLatin1String(readable.field);
        // Matching compares window as well. A box-scoped row (-1) therefore only matches entries
        // that describeSettings gives window -1. If several entries match, the last one wins.
        for (const DescribedField& f : describeSettings(st))
            if (f.window == window && f.field == field)
                value = f.value;
    }
    // In JSON, window is 1-based, or null for a box-scoped setting, and number is null when it is
    // -1.
    if (r.o.json) {
        printJson(r.out, QJsonObject{{QStringLiteral("mnemonic"), QString::fromLatin1(mn)},
                                     {QStringLiteral("field"), jsonKey(field)},
                                     {QStringLiteral("window"), box ? QJsonValue() : QJsonValue(window + 1)},
                                     {QStringLiteral("value"), jsonValue(value)},
                                     {QStringLiteral("number"), number < 0 ? QJsonValue() : QJsonValue(number)}});
    } else {
        const QString shown = value.toString();
        // The number is printed in parentheses only when it is non-negative and differs from the
        // shown text. A shown "50" with number 50 prints just "50". A word W with number 2 prints
        // "W (2)".
        const bool same = shown == QString::number(number);
        r.out << (box ? QStringLiteral("box") : QStringLiteral("window %1").arg(window + 1)) << ", " << field << ": "
              << shown << (same || number < 0 ? QString() : QStringLiteral(" (%1)").arg(number)) << '\n';
        r.out.flush();
    }
    return r.finish(kOk);
}

} // namespace mx::cli
