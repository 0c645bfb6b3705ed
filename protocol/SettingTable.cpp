/*
 * Builds the table of every setting mnemonic from the compact row list below and answers lookups
 * against it. A row whose letters are not empty becomes one entry per letter. findSetting matches
 * a mnemonic in any letter case and prefers the entry carried by the asked command code.
 * closeSettings ranks known mnemonics by a letter-likeness score to suggest replacements for an
 * unknown one. The table is a function-local static, built on first use and shared by every
 * caller, so the pointers findSetting returns point into it and stay valid for the program's life.
 */
#include "protocol/SettingTable.h"

#include "protocol/Codes.h"

#include <algorithm>

namespace mx {

namespace {

using S = SettingScope;

// One line of the source list; build copies every field but the selector letters into each
// SettingInfo it expands the row into.
struct Row {
    const char* mnemonic;   // a '?' is the selector letter, replaced by each of `letters`
    // Empty: the row is a single setting whose mnemonic is used as written. Otherwise each
    // character gives one entry, in the order written.
    const char* letters;
    int minimum, maximum;
    S scope;
    const char* what;
    uint32_t code;
    // Empty when `set` may send the mnemonic itself; otherwise the command-line word to use
    // instead, copied into SettingInfo::useInstead.
    const char* useInstead;
};

// The values are those the window's controls can produce on any model.
const Row kRows[] = {
    // Picture
    {"BRI", "", 0, 100, S::Window, "brightness", cmd::Setting, ""},
    {"CON", "", 0, 100, S::Window, "contrast", cmd::Setting, ""},
    {"XHA", "", 0, 100, S::Window, "sharpness", cmd::Setting, ""},
    {"HUE", "", 0, 100, S::Window, "hue", cmd::Setting, ""},
    {"XAT", "", 0, 100, S::Window, "saturation", cmd::Setting, ""},
    {"CLR", "", 0, 3, S::Window, "colour mode", cmd::Setting, ""},
    {"?GN", "RGB", 0, 255, S::Window, "gain of one colour (R, G, B)", cmd::Setting, ""},
    {"ORI", "", 0, 5, S::Window, "rotation", cmd::Setting, ""},
    {"XCL", "", 0, 2, S::Window, "scaling", cmd::Setting, ""},
    {"INP", "", 0, 4, S::Window, "input source", cmd::Setting, ""},
    {"MUT", "", 0, 2, S::Window, "audio", cmd::Setting, ""},
    {"VOL", "", 0, 100, S::Window, "volume", cmd::Setting, ""},
    {"3DI", "", 0, 4, S::Window, "3D input format", cmd::Setting, ""},
    // Output
    {"OPM", "", 0, 36, S::Window, "output timing", cmd::Setting, ""},
    {"DCM", "", 0, 1, S::Window, "deep colour", cmd::Setting, ""},
    {"HDO", "", 0, 2, S::Window, "HDCP on the output", cmd::Setting, ""},
    {"3DO", "", 0, 4, S::Window, "3D output format", cmd::Setting, ""},
    {"CMW", "", 800, 7680, S::Window, "custom output width", cmd::Setting, ""},
    {"CMH", "", 600, 3840, S::Window, "custom output height", cmd::Setting, ""},
    {"CMR", "", 24, 120, S::Window, "custom output refresh in Hz", cmd::Setting, ""},
    // Video wall
    {"HZM", "", 0, 14, S::Window, "horizontal zoom", cmd::Setting, ""},
    {"VZM", "", 0, 14, S::Window, "vertical zoom", cmd::Setting, ""},
    {"HPN", "", 0, 14, S::Window, "horizontal pan", cmd::Setting, ""},
    {"VPN", "", 0, 14, S::Window, "vertical pan", cmd::Setting, ""},
    {"RXT", "", 2, 2, S::Window, "reset of the video-wall settings (2)", cmd::Setting, ""},
    // Windows
    {"PIO", "", 0, 10, S::Window, "multi-window mode", cmd::Setting, ""},
    {"SBW", "", 0, 3, S::Window, "selected sub window", cmd::Setting, ""},
    {"PIR", "", 0, 3, S::Window, "sub-window aspect ratio", cmd::Setting, ""},
    {"PIT", "", 0, 4, S::Window, "sub-window source", cmd::Setting, ""},
    {"POR", "", 0, 5, S::Window, "sub-window rotation", cmd::Setting, ""},
    {"PIZ", "", 0, 100, S::Window, "sub-window size", cmd::Setting, ""},
    {"PIH", "", 0, 100, S::Window, "sub-window horizontal position", cmd::Setting, ""},
    {"PIV", "", 0, 100, S::Window, "sub-window vertical position", cmd::Setting, ""},
    // Warp and blend
    {"GRD", "", 0, 255, S::Window, "grid spacing", cmd::Setting, ""},
    {"WPM", "", 0, 8, S::Window, "warp mode", cmd::Setting, ""},
    {"?EB", "LRTB", 0, 5120, S::Window, "blend width of one edge (L, R, T, B)", cmd::Setting, ""},
    {"EF?", "LRTB", -100, 500, S::Window, "blend shift of one edge (L, R, T, B)", cmd::Setting, ""},
    {"EB?", "RGB", 90, 300, S::Window, "blend gamma transfer of one colour (R, G, B)", cmd::Setting, ""},
    {"GG?", "RGB", 0, 100, S::Window, "blend gamma gain of one colour (R, G, B)", cmd::Setting, ""},
    {"EBL", "", 90, 250, S::Window, "blend bias", cmd::Setting, ""},
    {"EG?", "RGB", 0, 100, S::Window, "blend colour gain of one colour (R, G, B)", cmd::Setting, ""},
    {"EO?", "RGB", 0, 100, S::Window, "blend colour offset of one colour (R, G, B)", cmd::Setting, ""},
    {"EBC", "", 0, 1, S::Box, "edge blending off (0) or on (1)", cmd::Setting, ""},
    // EDID of the inputs
    {"H1E", "", 0, 20, S::Box, "EDID of HDMI 1", cmd::Setting, ""},
    {"H2E", "", 0, 20, S::Box, "EDID of HDMI 2", cmd::Setting, ""},
    {"H3E", "", 0, 20, S::Box, "EDID of HDMI 3", cmd::Setting, ""},
    {"DPE", "", 0, 20, S::Box, "EDID of DP 1", cmd::Setting, ""},
    {"D2E", "", 0, 20, S::Box, "EDID of DP 2", cmd::Setting, ""},
    {"V1E", "", 0, 20, S::Box, "EDID of VGA 1", cmd::Setting, ""},
    {"VGE", "", 0, 20, S::Box, "EDID preset of VGA 1", cmd::Setting, ""},
    {"H1W", "", 1024, 4080, S::Box, "custom EDID width of HDMI 1", cmd::Setting, ""},
    {"H2W", "", 1024, 4080, S::Box, "custom EDID width of HDMI 2", cmd::Setting, ""},
    {"H3W", "", 1024, 4080, S::Box, "custom EDID width of HDMI 3", cmd::Setting, ""},
    {"DPW", "", 1024, 4080, S::Box, "custom EDID width of DP 1", cmd::Setting, ""},
    {"D2W", "", 1024, 4080, S::Box, "custom EDID width of DP 2", cmd::Setting, ""},
    {"V1W", "", 1024, 3840, S::Box, "custom EDID width of VGA 1", cmd::Setting, ""},
    {"V1V", "", 720, 2400, S::Box, "custom EDID height of VGA 1", cmd::Setting, ""},
    {"H1V", "", 720, 3840, S::Box, "custom EDID height of HDMI 1", cmd::Setting, ""},
    {"H2V", "", 720, 3840, S::Box, "custom EDID height of HDMI 2", cmd::Setting, ""},
    {"H3V", "", 720, 3840, S::Box, "custom EDID height of HDMI 3", cmd::Setting, ""},
    {"DPV", "", 720, 3840, S::Box, "custom EDID height of DP 1", cmd::Setting, ""},
    {"D2V", "", 720, 3840, S::Box, "custom EDID height of DP 2", cmd::Setting, ""},
    {"H1R", "", 24, 120, S::Box, "custom EDID refresh in Hz of HDMI 1", cmd::Setting, ""},
    {"H2R", "", 24, 120, S::Box, "custom EDID refresh in Hz of HDMI 2", cmd::Setting, ""},
    {"H3R", "", 24, 120, S::Box, "custom EDID refresh in Hz of HDMI 3", cmd::Setting, ""},
    {"DPR", "", 24, 120, S::Box, "custom EDID refresh in Hz of DP 1", cmd::Setting, ""},
    {"D2R", "", 24, 120, S::Box, "custom EDID refresh in Hz of DP 2", cmd::Setting, ""},
    // K306 panel
    {"CEW", "", 1024, 4080, S::Box, "K306 custom EDID width", cmd::Setting, ""},
    {"CEV", "", 720, 3840, S::Box, "K306 custom EDID height", cmd::Setting, ""},
    {"TX?", "1234", 0, 1, S::Box, "K306 output enable (TX1..TX4)", cmd::Setting, ""},
    {"EDI", "", 0, 16, S::Box, "K306 EDID choice (16 = the custom size)", cmd::Setting, ""},
    {"PWR", "", 0, 1, S::Box, "K306 power off (0) or on (1)", cmd::Setting, ""},
    // System
    {"BID", "", 0, 99, S::Box, "box ID", cmd::Setting, ""},
    {"PFA", "", 0, 9, S::Box, "load profile (0 = profile 1)", cmd::LoadProfile, "profile load N"},
    {"PFV", "", 0, 9, S::Box, "save profile (0 = profile 1)", cmd::Setting, "profile save N"},
    {"RXT", "", 1, 1, S::Box, "reset of all settings", cmd::ResetAll, "the window's System page"},
    {"VKY", "", 250, 250, S::Box, "factory reset", cmd::FactoryReset, "the window's System page"},
};

// Expands kRows in order, so entries keep the list's order and a family's members sit together.
// That order decides which entry findSetting finds first and how closeSettings breaks ties.
std::vector<SettingInfo> build()
{
    std::vector<SettingInfo> out;
    for (const Row& r : kRows) {
        const QByteArray pattern(r.mnemonic);
        const QByteArray letters(r.letters);
        // A plain row runs the loop once. "?GN" with "RGB" runs it three times, giving RGN, GGN
        // and BGN; "EB?" with "RGB" gives EBR, EBG and EBB.
        const int n = letters.isEmpty() ? 1 : int(letters.size());
        for (int i = 0; i < n; ++i) {
            SettingInfo s;
            s.mnemonic = pattern;
            // Only family patterns carry a '?', so plain mnemonics are copied untouched.
            if (!letters.isEmpty())
                s.mnemonic.replace('?', QByteArray(1, letters[i]));
            s.minimum = r.minimum;
            s.maximum = r.maximum;
            s.scope = r.scope;
            // The row texts are plain ASCII, so Latin-1 conversion keeps them exactly.
            s.what = QString::fromLatin1(r.what);
            s.code = r.code;
            s.useInstead = QString::fromLatin1(r.useInstead);
            out.push_back(s);
        }
    }
    return out;
}

// The same letters in another order count most (a typing slip), then
// letters in the same places, then the same letters elsewhere.
int closeness(const QByteArray& a, const QByteArray& b)
{
    // Sorting copies compares the letter sets regardless of order, so "BIR" against "BRI" scores 7
    // at once, as does an identical mnemonic.
    QByteArray sa = a, sb = b;
    std::sort(sa.begin(), sa.end());
    std::sort(sb.begin(), sb.end());
    if (sa == sb)
        return 7;
    // Per position: 3 when the letter matches in place, else 1 when it occurs anywhere in b. For
    // example, "BRX" against "BRI" gives 3 + 3 + 0 = 6.
    int score = 0;
    // At most three positions count, because closeSettings cuts the typed text to three letters
    // and table mnemonics have three.
    for (int i = 0; i < 3; ++i) {
        if (i < a.size() && a[i] == b[i])
            score += 3;
        else if (i < a.size() && b.contains(a[i]))
            score += 1;
    }
    return score;
}

} // namespace

const std::vector<SettingInfo>& settingTable()
{
    // Built on the first call only; C++ makes this initialisation happen once even when the first
    // calls come from several threads.
    static const std::vector<SettingInfo> table = build();
    return table;
}

// Two entries can share a mnemonic: "RXT" is both the window-scope video-wall reset (2..2,
// cmd::Setting) and the box reset (1..1, cmd::ResetAll). The code therefore picks between them.
// Asking for "rxt" with cmd::ResetAll returns the box row; asking with cmd::Setting returns the
// window row.
const SettingInfo* findSetting(const QByteArray& mnemonic, uint32_t code)
{
    const QByteArray m = mnemonic.toUpper();
    // The first entry with this mnemonic under a different code. It is returned only when no entry
    // matches the code too, so an unknown code still finds the setting.
    const SettingInfo* other = nullptr;
    for (const SettingInfo& s : settingTable())
        if (s.mnemonic == m) {
            if (s.code == code)
                return &s;
            if (!other)
                other = &s;
        }
    // Null only when no entry has the mnemonic at all.
    return other;
}

QStringList closeSettings(const QByteArray& mnemonic, int count)
{
    // Cut to three letters so closeness compares like with like; an empty input scores 0
    // everywhere and yields an empty list.
    const QByteArray m = mnemonic.toUpper().left(3);
    std::vector<std::pair<int, QByteArray>> scored;
    for (const SettingInfo& s : settingTable()) {
        const int c = closeness(m, s.mnemonic);
        // One letter in its place alone is no likeness.
        if (c >= 5)
            scored.push_back({c, s.mnemonic});
    }
    // Highest score first; stable_sort keeps table order among equal scores, so suggestions come
    // out in the same order on every run.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    // The contains check keeps a mnemonic listed twice in the table, such as RXT, from appearing
    // twice; the list stops growing at `count`.
    for (const auto& [score, name] : scored)
        if (out.size() < count && !out.contains(QString::fromLatin1(name)))
            out << QString::fromLatin1(name);
    return out;
}

} // namespace mx
