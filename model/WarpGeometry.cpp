/*
 * Decides which warp points a table type lets the user select, and moves the selection between
 * them using a column bit mask and a row bit mask per type. For WALL, the mask depends on the
 * other coordinate, so only the frame can be selected. A window's corner mode and stored grid type
 * decide whether a move edits a corner, a WALL frame point or a grid point, and targetValue
 * returns a reference into the store. The timing tables give the output size behind the raw-grid
 * limits.
 */
#include "model/WarpGeometry.h"

#include "model/Timing.h"

namespace mx::warp {

namespace {

// Selectable columns (bit c) and rows (bit r) per table type 0..8.
constexpr uint32_t kColumnMask[kMaxTableType + 1] = {
    0x10001,                                      // 0: 0, 16
    0x10001,                                      // 1: 2x2
    0x10101,                                      // 2: 3x3: 0, 8, 16
    0x11111,                                      // 3: 5x3: every fourth
    0x15555,                                      // 4: 9x5: every second
    0x1FFFF,                                      // 5: 17x9: all
    0x01010,                                      // 6: 4, 12
    0x11111,                                      // 7: WALL
    0x10001,                                      // 8: WALL middle row
};
// Bit r selects row r of 0..8, with the types in the same order as the column masks.
constexpr uint32_t kRowMask[kMaxTableType + 1] = {
    0x101, 0x101, 0x111, 0x111, 0x155, 0x1FF, 0x010, 0x111, 0x101,
};

int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool inMask(uint32_t mask, int i, int n) { return i >= 0 && i < n && (mask >> i) & 1u; }

// The walk of one index through a mask of n indices (see stepColumn).
int walk(uint32_t mask, int n, int pos, int d)
{
    // Leaving either edge wraps to the opposite edge without a scan; only inner steps scan on to
    // the next set bit.
    pos = clampTo(pos, 0, n - 1) + d;
    if (pos < 0)
        pos = n - 1;
    else if (pos > n - 1)
        pos = 0;
    else if (d > 0)
        while (pos < n && !inMask(mask, pos, n))
            ++pos;
    else
        while (pos > 0 && !inMask(mask, pos, n))
            --pos;
    // For example, with type 6 (columns 4 and 12), column 12 and d = +1, the scan runs past 16 to
    // 17 and finds nothing, so the loop below returns 4.
    if (inMask(mask, pos, n))
        return pos;
    // No selectable index before the edge: go on from the other side.
    for (int i = 0; i < n; ++i) {
        const int p = d > 0 ? i : n - 1 - i;
        if (inMask(mask, p, n))
            return p;
    }
    return clampTo(pos, 0, n - 1);
}

// WALL: the middle row has only its two ends, and the middle columns only their ends.
uint32_t columnMaskAt(int type, int row)
{
    type = tableType(uint8_t(clampTo(type, 0, kMaxTableType)));
    // Row 4 of WALL uses type 8's mask, which allows only columns 0 and 16.
    if (type == TypeWall && row == 4)
        type = kMaxTableType;
    return kColumnMask[type];
}

uint32_t rowMaskAt(int type, int column)
{
    type = tableType(uint8_t(clampTo(type, 0, kMaxTableType)));
    // Columns 4, 8 and 12 of WALL use type 8's rows, which allow only rows 0 and 8.
    if (type == TypeWall && (column == 4 || column == 8 || column == 12))
        type = kMaxTableType;
    return kRowMask[type];
}

} // namespace

bool columnSelectable(int type, int column)
{
    return inMask(kColumnMask[clampTo(type, 0, kMaxTableType)], column, kColumns);
}

bool rowSelectable(int type, int row)
{
    return inMask(kRowMask[clampTo(type, 0, kMaxTableType)], row, kRows);
}

bool selectable(int type, int column, int row)
{
    // For example, with WALL (7), (0, 4) is selectable but (4, 4) is not, since row 4 allows only
    // columns 0 and 16.
    return inMask(columnMaskAt(type, row), column, kColumns) && inMask(rowMaskAt(type, column), row, kRows);
}

int navigationType(const SettingsStore& st, int w)
{
    w &= 3;
    // Corner mode walks the 2x2 table, which has columns 0 and 16 and rows 0 and 8.
    return st.tool[w].cornerMode ? int(Type2x2) : tableType(st.warpGridType[w]);
}

int stepColumn(int type, int column, int row, int d)
{
    return walk(columnMaskAt(type, row), kColumns, column, d);
}

int stepRow(int type, int column, int row, int d)
{
    return walk(rowMaskAt(type, column), kRows, row, d);
}

Target targetOf(const SettingsStore& st, int w)
{
    w &= 3;
    // Type 0 edits only the four corners; types 8 and above edit the grid, as types 1 to 6 do.
    if (st.tool[w].cornerMode || st.warpGridType[w] == 0)
        return Target::Corner;
    if (st.warpGridType[w] == TypeWall)
        return Target::Curve;
    return Target::Grid;
}

int curveIndex(int column, int row)
{
    column = clampTo(column, 0, kColumns - 1);
    row = clampTo(row, 0, kRows - 1);
    // There are five points per band of four rows: (16, 0) gives 4, (0, 4) gives 5, (16, 4) gives
    // 9 and becomes 6, and (16, 8) gives 14 and becomes 11.
    int i = (row / 4) * 5 + column / 4;
    if (i > 5)
        i -= 3;
    return clampTo(i, 0, 11);
}

void curvePosition(int i, int* column, int* row)
{
    i = clampTo(i, 0, 11);
    if (i < 5) {
        *column = 4 * i;
        *row = 0;
    } else if (i < 7) {
        *column = i == 5 ? 0 : 16;
        *row = 4;
    } else {
        *column = 4 * (i - 7);
        *row = 8;
    }
}

Point16& targetValue(SettingsStore& st, int w)
{
    w &= 3;
    const ToolWindowState& t = st.tool[w];
    switch (targetOf(st, w)) {
    case Target::Corner:
        // cornerIndex treats any column or row above 0 as the far side.
        return st.warpCorners[w][cornerIndex(t.warpColumn, t.warpRow)];
    case Target::Curve:
        return st.warpCurve[w][curveIndex(t.warpColumn, t.warpRow)];
    case Target::Grid:
        break;
    }
    return st.warpGrid[w][gridIndex(clampTo(t.warpColumn, 0, kColumns - 1), clampTo(t.warpRow, 0, kRows - 1))];
}

int targetCentre(const SettingsStore& st, int w)
{
    return targetOf(st, w) == Target::Curve ? kCurveCentre : kPointCentre;
}

int targetLimit(const SettingsStore& st, int w)
{
    return targetOf(st, w) == Target::Curve ? kCurveLimit : kPointLimit;
}

void outputSize(const SettingsStore& st, int w, int* width, int* height)
{
    *width = *height = 0;
    // timingSize leaves the outputs untouched on a miss, so they are zeroed here.
    if (!timingSize(st.modelFlags, st.window[w & 3].outputTiming, width, height))
        *width = *height = 0;
}

namespace {
int rawLimit(int size)
{
    if (size <= 0)
        return 1;
    // For example, a size of 1920 gives 1919 >> 4 = 119, plus 1 makes 120; 4096 would give 256,
    // which is capped to 255.
    const int limit = ((size - 1) >> 4) + 1;
    return limit > kMaxRawLimit ? kMaxRawLimit : limit;
}
} // namespace

int rawGridColumnLimit(const SettingsStore& st, int w)
{
    int width, height;
    outputSize(st, w, &width, &height);
    return rawLimit(width);
}

int rawGridRowLimit(const SettingsStore& st, int w)
{
    int width, height;
    outputSize(st, w, &width, &height);
    return rawLimit(height);
}

int levelCount(const SettingsStore& st, int w)
{
    const int n = st.gridLevelFlag[w & 3];
    // The flag byte serves as the count and is capped at 100, below the 120 stored entries.
    return n > kMaxLevelEntries ? kMaxLevelEntries : n;
}

void levelsAt(const SettingsStore& st, int w, int column, int row, int* xLevel, int* yLevel)
{
    *xLevel = *yLevel = 50;
    const int n = levelCount(st, w);
    // There is no early exit, so a later duplicate overrides an earlier one; with no match, both
    // levels stay 50.
    for (int i = 0; i < n; ++i) {
        const GridLevelEntry& e = st.gridLevels[w & 3][i];
        if (e.column == column && e.row == row) {
            *xLevel = e.xLevel;
            *yLevel = e.yLevel;
        }
    }
}

} // namespace mx::warp
