// The box's warp and grid side: warp read-outs, the cursor, raw-grid levels,
// echoed grid, corner and curve values (clamped to their ranges), line moves
// and resets.
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/SimUtil.h"

#include "protocol/Codes.h"

#include <algorithm>
#include <cstring>

namespace mx {

using namespace sim;

// Reads the window from bytes 8..9 and the first grid point from bytes 10..11, then copies up to
// 85 points of 4 bytes each into the reply from byte 12, so two reads starting at 0 and 85 cover
// all 170 points.
void BoxSim::readWarpHalf(const uint8_t* c, uint8_t* r)
{
    const int w = rd16(c + 8);
    const int first = rd16(c + 10);
    if (w >= kWindows || first >= 170) {
        malformed(QStringLiteral("warp read of window %1 from point %2").arg(w).arg(first));
        return;
    }
    // A read from point 100 copies min(85, 70) = 70 points, which is 280 bytes.
    const int n = std::min(85, 170 - first);
    std::memcpy(r + 12, &m_store.warpGrid[w][first], size_t(n) * 4);
}

// The three blocks sit back to back in the reply: 4 bytes at 8, 64 at 12, 192 at 76, ending at
// byte 268.
void BoxSim::readWarpTypes(uint8_t* r)
{
    std::memcpy(r + 8, m_store.warpGridType, 4);
    std::memcpy(r + 12, m_store.warpCorners, 64);
    std::memcpy(r + 76, m_store.warpCurve, 192);
}

void BoxSim::readGridLevels(const uint8_t* c, uint8_t* r)
{
    // Compared unsigned, so any 32-bit value from kWindows upward is refused.
    const uint32_t w = rd32(c + 8);
    if (w >= uint32_t(kWindows)) {
        malformed(QStringLiteral("grid level read of window %1").arg(w));
        return;
    }
    // The flag byte is the number of used entries; the 400 bytes hold 100 entries of 4 bytes.
    r[8] = m_store.gridLevelFlag[w];
    std::memcpy(r + 12, m_store.gridLevels[w], 400);
}

// ---------------------------------------------------------------- settings


void BoxSim::cursor(const uint8_t* c)
{
    const int a = activeWindow();
    // Sub-code 0xA0 sets the warp point cursor that warpValue uses; 0xB4 sets the grid cursor
    // column and row that rawGridLevel uses; any other sub-code is ignored.
    if (c[8] == 0xA0)
        m_cursor[size_t(a)] = rd16(c + 10);
    else if (c[8] == 0xB4) {
        m_store.tool[a].gridCursorX = c[10];
        m_store.tool[a].gridCursorY = c[11];
    }
}

void BoxSim::rawGridLevel(const uint8_t* c)
{
    const int a = activeWindow();
    // Mode 2 empties the list; mode 1 sets the x level and mode 0 the y level of the entry at the
    // grid cursor.
    const int mode = c[10];
    uint8_t& flag = m_store.gridLevelFlag[a];
    if (mode == 2) {
        flag = 0;
        return;
    }
    if (mode > 1)
        return malformed(QStringLiteral("raw grid mode %1").arg(mode));
    const uint8_t col = m_store.tool[a].gridCursorX, row = m_store.tool[a].gridCursorY;
    // The flag doubles as the count; capping it at 100 keeps the scan inside the array whatever
    // value the flag holds.
    const int n = std::min<int>(flag, 100);
    GridLevelEntry* hit = nullptr;
    for (int i = 0; i < n; ++i)
        if (m_store.gridLevels[a][i].column == col && m_store.gridLevels[a][i].row == row)
            hit = &m_store.gridLevels[a][i];
    // With no entry at the cursor one is appended with both levels at 50 and the count raised; a
    // full list of 100 refuses the move.
    if (!hit) {
        if (n >= 100)
            return malformed(QStringLiteral("raw grid list full"));
        hit = &m_store.gridLevels[a][n];
        *hit = {col, row, 50, 50};
        flag = uint8_t(n + 1);
    }
    (mode == 1 ? hit->xLevel : hit->yLevel) = uint8_t(clampInt(c[11], 0, 100));
}


void BoxSim::warpWindowParam(int w, const uint8_t* c)
{
    // The sub-code is at byte 12; codes other than 0xB2 and 0xB3 are ignored.
    switch (c[12]) {
    case 0xB2: {  // warp reset: 0 corners, 1 grid, 2 WALL curve
        const int target = c[14];
        if (target == 0)
            std::fill(std::begin(m_store.warpCorners[w]), std::end(m_store.warpCorners[w]), Point16{600, 600});
        else if (target == 1)
            std::fill(std::begin(m_store.warpGrid[w]), std::end(m_store.warpGrid[w]), Point16{600, 600});
        else if (target == 2)
            std::fill(std::begin(m_store.warpCurve[w]), std::end(m_store.warpCurve[w]), Point16{1200, 1200});
        else
            malformed(QStringLiteral("warp reset target %1").arg(target));
        break;
    }
    case 0xB3: {  // move a whole row or column of the grid
        const int axis = c[13], sel = c[14], plus = c[15], step = c[16], row = c[17];
        int first, stride, count;
        // A row selector is 16 + 17k for k in 0..8 and moves the 17 points from 17k; a column
        // selector 136..152 moves the 9 points from sel - 136, 17 apart. Selector 33 as a row
        // moves points 17..33; selector 140 as a column moves points 4, 21, ..., 140.
        if (row) {
            if (sel < 16 || (sel - 16) % 17 || (sel - 16) / 17 > 8)
                return malformed(QStringLiteral("line selector %1").arg(sel));
            first = sel - 16, stride = 1, count = 17;
        } else {
            if (sel < 136 || sel > 152)
                return malformed(QStringLiteral("line selector %1").arg(sel));
            first = sel - 136, stride = 17, count = 9;
        }
        for (int i = 0; i < count; ++i) {
            Point16& pt = m_store.warpGrid[w][first + i * stride];
            uint16_t& val = axis ? pt.y : pt.x;
            // Each moved coordinate is stepped up or down and clamped to 0..1200.
            val = uint16_t(clampInt(int(val) + (plus ? step : -step), 0, 1200));
        }
        break;
    }
    default:
        break;
    }
}

// Clamps to centre ± reach, where the reach is the centre unless a warp limit below it is set:
// centre 600 with limit 100 takes 500..700, without a limit 0..1200.
uint16_t BoxSim::warpTaken(int value, int centre) const
{
    // The range is twice the centre; a --warp-limit box takes less.
    const int reach = m_faults.warpLimit >= 0 ? std::min(m_faults.warpLimit, centre) : centre;
    return uint16_t(clampInt(value, centre - reach, centre + reach));
}

void BoxSim::warpValue(uint32_t code, const uint8_t* c, uint8_t* r)
{
    const int a = activeWindow();
    const bool isY = code == cmd::WarpPointY || code == cmd::WarpCornerY || code == cmd::WarpCurveY;
    // Corner moves pick the corner from the low two bits of byte 10 and take the value from bytes
    // 12..13; the reply is the taken value in the first of four zeroed bytes.
    if (code == cmd::WarpCornerX || code == cmd::WarpCornerY) {
        Point16& pt = m_store.warpCorners[a][c[10] & 3];
        const uint16_t v = warpTaken(rd16(c + 12), 600);
        (isY ? pt.y : pt.x) = v;
        std::memset(r + 8, 0, 4);
        wr16(r + 8, v);
        return;
    }
    const int point = m_cursor[size_t(a)];
    if (code == cmd::WarpCurveX || code == cmd::WarpCurveY) {
        // The WALL frame point under the cursor; the reply carries the whole curve.
        int i = (point / 17 / 4) * 5 + (point % 17) / 4;
        if (i > 5)
            i -= 3;
        if (point < 153 && i >= 0 && i < 12)
            (isY ? m_store.warpCurve[a][i].y : m_store.warpCurve[a][i].x) = warpTaken(rd16(c + 10), 1200);
        else
            malformed(QStringLiteral("curve move with the cursor at %1").arg(point));
        // All 12 curve points, 48 bytes, are returned even when the move was refused.
        std::memcpy(r + 8, m_store.warpCurve[a], 48);
        return;
    }
    const uint16_t v = warpTaken(rd16(c + 10), 600);
    // Points 170 and above stand for a hidden cursor; the clamped value is still echoed in the
    // reply.
    if (point < 170)
        (isY ? m_store.warpGrid[a][point].y : m_store.warpGrid[a][point].x) = v;
    else
        malformed(QStringLiteral("grid move with the cursor hidden"));
    std::memset(r + 8, 0, 4);
    wr16(r + 8, v);
}

} // namespace mx
