// The box's blend side: edge widths and shifts, the gamma and colour of the
// blend ramp, edge blending on/off, the marker, black-level zones, blend
// corners and edge-mask points.
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/SimUtil.h"

#include "protocol/Codes.h"

#include <algorithm>
#include <cstring>

namespace mx {

using namespace sim;

// Maps a three-character mnemonic onto the active window's blend records and returns false when
// none matches, so the caller can try other handlers. The edge letter picks L=0, R=1, T=2, B=3 and
// the colour letter picks R=0, G=1, B=2.
bool BoxSim::blendSetting(const QByteArray& m, int32_t v)
{
    const int a = activeWindow();
    BlendEdgesRec& edges = m_store.blendEdges[a];
    BlendColourRec& colour = m_store.blendColour[a];
    auto rgb = [](char ch) { return ch == 'R' ? 0 : ch == 'G' ? 1 : ch == 'B' ? 2 : -1; };
    auto edge = [](char ch) { return ch == 'L' ? 0 : ch == 'R' ? 1 : ch == 'T' ? 2 : ch == 'B' ? 3 : -1; };
    // Clamps v into [lo, hi] before narrowing, so 300 with (0, 255) stores 255 instead of
    // wrapping.
    auto u8 = [v](int lo, int hi) { return uint8_t(clampInt(v, lo, hi)); };

    // Shifts are kept offset by 300: v = -300 stores 0, v = 0 stores 300, and v of 65235 or more
    // stores 65535. Widths, transitions and the bias are clamped without an offset.
    if (m == "EBC")
        m_edgeBlending = v != 0;
    else if (m[1] == 'E' && m[2] == 'B' && edge(m[0]) >= 0)
        edges.width[edge(m[0])] = uint16_t(clampInt(v, 0, 0xFFFF));
    else if (m.startsWith("EF") && edge(m[2]) >= 0)
        edges.shift[edge(m[2])] = uint16_t(clampInt(v + 300, 0, 0xFFFF));
    else if (m == "EBL")
        colour.bias = u8(0, 255);
    else if (m.startsWith("EB") && rgb(m[2]) >= 0)
        colour.transition[rgb(m[2])] = uint16_t(clampInt(v, 0, 0xFFFF));
    else if (m.startsWith("GG") && rgb(m[2]) >= 0)
        colour.gammaGain[rgb(m[2])] = u8(0, 255);
    else if (m.startsWith("EG") && rgb(m[2]) >= 0)
        colour.colourGain[rgb(m[2])] = u8(0, 255);
    else if (m.startsWith("EO") && rgb(m[2]) >= 0)
        colour.colourOffset[rgb(m[2])] = u8(0, 255);
    else
        return false;
    return true;
}

void BoxSim::blendMarker(const uint8_t* c)
{
    // +13 LinkCode, +14 marker state.
    if (c[14] > 1)
        return malformed(QStringLiteral("blend marker state %1").arg(c[14]));
    // The low two bits of byte 8 pick one of four marker slots, so byte 8 = 5 writes slot 1; a
    // state above 1 is rejected before anything is stored.
    m_blendMarker[size_t(c[8] & 3)] = c[14];
}

// Black-level commands store a level clamped to 0..255 per zone and channel 0..2. Corner and
// edge-mask commands set x (sel 0) or y (sel 1) of the point whose code is in byte 10.
void BoxSim::blendPoint(uint32_t code, const uint8_t* c)
{
    const int a = activeWindow();
    const int sel = c[11];
    const int value = rd16(c + 12);
    if (code == cmd::BlackLevel) {
        const int tag = indexOf(kZoneCode, c[10]);
        if (tag < 0 || sel > 2)
            return malformed(QStringLiteral("black level zone %1 channel %2").arg(c[10]).arg(sel));
        m_store.blendOffset[a].zone[kZoneStored[tag]][sel] = uint8_t(clampInt(value, 0, 255));
        return;
    }
    const int tag = indexOf(kPointCode, c[10]);
    if (tag < 0 || sel > 1)
        return malformed(QStringLiteral("blend point %1 axis %2").arg(c[10]).arg(sel));
    Point16& pt = code == cmd::BlendCorner ? m_store.blendCorners[a][tag] : m_store.edgeMask[a][tag];
    // Only a corner's x may reach 2400; every other coordinate stops at 1800, so 3000 becomes 2400
    // for a corner x and 1800 for a corner y or any edge-mask coordinate.
    const int limit = code == cmd::BlendCorner && sel == 0 ? 2400 : 1800;
    (sel ? pt.y : pt.x) = uint16_t(clampInt(value, 0, limit));
}

} // namespace mx
