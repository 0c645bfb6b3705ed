/*
 * Works out which values a setting accepts. allowedValues(info) takes the table's range and adds
 * the bar's step from kSteps. The overload with a store narrows that range for the connected model
 * and the window, and can set a refusal. AllowedValues then says whether a value is accepted,
 * gives the nearest accepted values and words the rule.
 */
#include "protocol/SettingRules.h"

#include "model/SettingsStore.h"
#include "model/ValueNames.h"
#include "protocol/Session.h"
#include "protocol/SettingTable.h"


namespace mx {

namespace {

// The bars that move in steps: their values are multiples of the step.
struct Step {
    const char* mnemonic;
    int step;
};
const Step kSteps[] = {
    {"XHA", 10},                                      // the sharpness bar carries tenths
    {"CMW", 8},                                       // the box's output width runs in steps of 8 pixels
    {"EBR", 10}, {"EBG", 10}, {"EBB", 10},            // blend gamma transfer
    {"H1W", 8}, {"H2W", 8}, {"H3W", 8}, {"DPW", 8},   // custom EDID widths
    {"D2W", 8}, {"V1W", 8}, {"CEW", 8},
};

bool fullModel(uint8_t flags)
{
    const int cls = Session::modelClass(flags);
    return cls == 0x10 || cls == 0x40;
}

} // namespace

// Any refusal rejects every value. The step is counted from the minimum, so with minimum 4 and
// step 8, 12 is accepted and 16 is not.
bool AllowedValues::contains(int v) const
{
    return refusal.isEmpty() && v >= minimum && v <= maximum && (v - minimum) % step == 0;
}

QList<int> AllowedValues::nearest(int v) const
{
    if (v <= minimum)
        return {minimum};
    if (v >= maximum)
        return {maximum};
    // Rounds down onto the step grid. With minimum 0, step 8 and v 13 this gives 8, then {8, 16}
    // when 16 is within the maximum, else {8} alone.
    const int below = minimum + (v - minimum) / step * step;
    if (below == v)
        return {v};
    return below + step <= maximum ? QList<int>{below, below + step} : QList<int>{below};
}

QString AllowedValues::described() const
{
    return step > 1 ? QStringLiteral("a multiple of %1 from %2 to %3").arg(step).arg(minimum).arg(maximum)
                    : QStringLiteral("a whole number from %1 to %2").arg(minimum).arg(maximum);
}

AllowedValues allowedValues(const SettingInfo& info)
{
    AllowedValues a;
    a.minimum = info.minimum;
    a.maximum = info.maximum;
    // A mnemonic missing from kSteps keeps the step AllowedValues starts with.
    for (const Step& s : kSteps)
        if (info.mnemonic == s.mnemonic)
            a.step = s.step;
    return a;
}

bool hasVolumeControl(const SettingsStore& st)
{
    const uint8_t* code = st.modelCode;
    return Session::modelClass(st.modelFlags) == 0x40 && (st.modelFlags & 0x40) && code[3] == 'S' && code[5] == 'B' &&
           code[7] > '0';
}

AllowedValues allowedValues(const SettingInfo& info, const SettingsStore& st, int window)
{
    AllowedValues a = allowedValues(info);
    const QByteArray& m = info.mnemonic;
    const uint8_t flags = st.modelFlags;
    const bool full = fullModel(flags);
    const bool cls20 = Session::modelClass(flags) == 0x20;
    // The window is clamped to 0..3 before it indexes st.picture.
    window = window < 0 ? 0 : (window > 3 ? 3 : window);
    // The refusal leaves the range as it is and only makes contains reject. Its text names the
    // colour mode the window has, or "?" for a mode of 4 or more.
    if (m == "RGN" || m == "GGN" || m == "BGN") {
        a.maximum = full ? 255 : 100;
        const int mode = st.picture[window].colourMode;
        if (mode != 3)
            a.refusal = QStringLiteral("the gains are set only with the colour mode \"%1\" (window %2 has \"%3\")")
                            .arg(QLatin1String(names::kColourMode[3]))
                            .arg(window + 1)
                            .arg(mode < 4 ? QLatin1String(names::kColourMode[mode]) : QLatin1String("?"));
    } else if (m == "XCL") {
        a.maximum = full ? 2 : 1;
    } else if (m == "3DI" || m == "3DO") {
        // Full models allow up to 4; other models allow 2 for 3DI and 1 for 3DO. Class 0x20
        // refuses both whatever the range.
        a.maximum = full ? 4 : (m == "3DI" ? 2 : 1);
        if (cls20)
            a.refusal = QStringLiteral("the window has no %1 on this model").arg(info.what);
    } else if (m == "MUT") {
        if (!full)
            a.refusal = QStringLiteral("the window has no audio choice on this model");
    } else if (m == "VOL") {
        if (!hasVolumeControl(st))
            a.refusal = QStringLiteral("the window has no volume control on this model");
    }
    return a;
}

} // namespace mx
