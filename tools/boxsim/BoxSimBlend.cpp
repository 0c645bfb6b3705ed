// The box's blend side: black-level zones, blend corners and edge-mask points.
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/SimUtil.h"

#include "protocol/Codes.h"

#include <algorithm>
#include <cstring>

namespace mx {

using namespace sim;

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
    const int limit = code == cmd::BlendCorner && sel == 0 ? 2400 : 1800;
    (sel ? pt.y : pt.x) = uint16_t(clampInt(value, 0, limit));
}

} // namespace mx
