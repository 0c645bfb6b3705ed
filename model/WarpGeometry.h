#pragma once
// Where the warp points are and which of them a grid mode lets the user
// pick: the point tables, the walk from one selectable point to the next,
// the corner and WALL-frame indices of a grid position, and the limits and
// level search of the raw grid. Pure functions of the store; no widgets.
#include "model/SettingsStore.h"

namespace mx::warp {

constexpr int kColumns = 17;   // grid columns 0..16
constexpr int kRows = 9;       // grid rows 0..8
constexpr int kGridPoints = kColumns * kRows;  // 153 used points of the 170 stored
constexpr int kMaxTableType = 8;
constexpr int kMaxLevelEntries = 100;          // entries the box reports and uploads carry
constexpr int kRawGridSpacing = 16;            // output pixels between raw-grid crossings
constexpr int kMaxRawLimit = 255;              // the cursor is a byte

constexpr uint16_t kPointCentre = 600;   // grid points and corners: raw 0..1200
constexpr uint16_t kPointLimit = 1200;
constexpr uint16_t kCurveCentre = 1200;  // WALL frame: raw 0..2400
constexpr uint16_t kCurveLimit = 2400;

// Grid types as the box knows them.
enum GridType : uint8_t { Type2x2 = 1, Type3x3 = 2, Type5x3 = 3, Type9x5 = 4, Type17x9 = 5, TypeWall = 7 };

// A stored grid type as a table index: values past the last table read the last one.
inline int tableType(uint8_t raw) { return raw > kMaxTableType ? kMaxTableType : raw; }

bool columnSelectable(int type, int column);
bool rowSelectable(int type, int row);

// The table the walks use for window w: 1 in corner mode, else the window's type.
int navigationType(const SettingsStore& st, int w);

// Whether (column, row) is a point the user can select with table `type`
// (WALL: only the frame).
bool selectable(int type, int column, int row);

// One step of the selection through the tables: a column move (d = -1 or +1)
// at the given row, or a row move at the given column. Leaving the grid on
// one side comes back on the other. A walk that finds no selectable index
// before the edge (only the tables the box may report, never the ones the
// tool chooses) carries on from the other edge, so the result is always a
// selectable index inside the grid.
int stepColumn(int type, int column, int row, int d);
int stepRow(int type, int column, int row, int d);

// What a move of window w acts on.
enum class Target { Corner, Curve, Grid };
Target targetOf(const SettingsStore& st, int w);

// Corner 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
inline int cornerIndex(int column, int row) { return (column > 0 ? 1 : 0) + (row > 0 ? 2 : 0); }
// The WALL frame point of a grid position: top row 0..4, middle left 5,
// middle right 6, bottom row 7..11 (always 0..11).
int curveIndex(int column, int row);
// The grid position of WALL frame point i.
void curvePosition(int i, int* column, int* row);
// Index of a grid point in the stored grid (0..152 for a position in the grid).
inline int gridIndex(int column, int row) { return row * kColumns + column; }

// The stored value of window w's current target, and its displayed offset.
Point16& targetValue(SettingsStore& st, int w);
int targetCentre(const SettingsStore& st, int w);
int targetLimit(const SettingsStore& st, int w);

// The active output size of window w (0 x 0 when its timing code is not one
// of the model's presets).
void outputSize(const SettingsStore& st, int w, int* width, int* height);
// Largest raw-grid column and row of window w: ((size - 1) >> 4) + 1, 1
// for a size of 0, at most 255.
int rawGridColumnLimit(const SettingsStore& st, int w);
int rawGridRowLimit(const SettingsStore& st, int w);

// The entries of window w's level list that count: GridLevelFlag, at most 100.
int levelCount(const SettingsStore& st, int w);
// X and Y levels (0..100, 50 = unchanged) of a crossing: the last entry
// for it wins.
void levelsAt(const SettingsStore& st, int w, int column, int row, int* xLevel, int* yLevel);

} // namespace mx::warp
