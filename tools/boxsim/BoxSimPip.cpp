// The box's multi-window side: the PIP mode, size and position, and each sub
// window's input, ratio, rotation, overlap and colour.
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/SimUtil.h"

#include <algorithm>

namespace mx {

using namespace sim;

namespace {
// Sub windows a PIP mode shows (the tool offers tabs for them).
int subWindowsOfMode(int mode)
{
    return mode < 5 ? 1 : (mode < 9 ? 2 : 3);
}
} // namespace

uint8_t BoxSim::inputCodeOfItem(int32_t item) const
{
    // The input code kept for a chosen item is its preimage under the
    // class's item map (3, 1, 0, 2), so that the map shows the item again.
    static constexpr uint8_t kPre[4] = {2, 1, 3, 0};
    const bool classM8 = m_store.modelFlags & 0xA0;
    return classM8 && item >= 0 && item < 4 ? kPre[item] : uint8_t(clampInt(item, 0, 255));
}

bool BoxSim::pipSetting(const QByteArray& m, int32_t v)
{
    const int a = activeWindow();
    PipSettingsRec& pip = m_store.pip[a];
    WindowSettingsRec& ws = m_store.window[a];
    SubWindowRec& sub = pip.sub[std::min<int>(ws.subWindow, 2)];
    if (m == "PIO") {
        if (v < 0 || v > 10) {
            malformed(QStringLiteral("PIP mode %1").arg(v));
            return true;
        }
        pip.mode = uint8_t(v);
        // A layout with fewer sub windows leaves the first one selected.
        if (ws.subWindow >= subWindowsOfMode(v))
            ws.subWindow = 0;
    } else if (m == "PIZ") {
        pip.size = uint8_t(clampInt(v, 0, 100));
    } else if (m == "PIH") {
        pip.x = uint16_t(clampInt(v, 0, 100));
    } else if (m == "PIV") {
        pip.y = uint16_t(clampInt(v, 0, 100));
    } else if (m == "SBW") {
        if (v < 0 || v >= subWindowsOfMode(pip.mode))
            malformed(QStringLiteral("sub window %1 in PIP mode %2").arg(v).arg(pip.mode));
        else
            ws.subWindow = uint8_t(v);
    } else if (m == "PIR") {
        sub.ratio = uint8_t(clampInt(v, 0, 1));
    } else if (m == "POR") {
        sub.rotation = uint8_t(clampInt(v, 0, 5));
    } else if (m == "PIT") {
        sub.input = inputCodeOfItem(v);
    } else {
        return false;
    }
    return true;
}

void BoxSim::pipWindowParam(const uint8_t* c)
{
    const int w = c[8];
    if (c[12] == 0x35) {  // overlap of the window (0) or of sub window 1..3
        const int k = c[13];
        if (k > 3)
            return malformed(QStringLiteral("overlap of sub window %1").arg(k));
        uint16_t* overlap = k == 0 ? m_store.wall[w].overlap : m_store.pip[w].sub[k - 1].overlap;
        for (int i = 0; i < 4; ++i)
            overlap[i] = rd16(c + 18 + 2 * i);
        return;
    }
    // 0x34, sub-window colour: item, sub window 1..3, value.
    const int item = c[13], k = c[14];
    if (item > 4 || k < 1 || k > 3)
        return malformed(QStringLiteral("sub-window colour item %1 of sub window %2").arg(item).arg(k));
    reinterpret_cast<uint8_t*>(&m_store.subColour[w].entry[k - 1])[item] = c[15];
}

} // namespace mx
