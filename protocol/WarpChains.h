#pragma once
// The warp and raw-grid side of the dialogue: the commands the warp page
// sends (point moves, line moves, grid modes, the reset, the raw-grid
// cursor and levels) and the reply steps that store what the box answers.
// The page decides from its controls what to ask; this unit talks to the
// box and to the store, and tells the front end through SessionUi.
#include "model/WarpGeometry.h"

#include <cstdint>
#include <functional>

namespace mx {

class Session;

class WarpChains {
public:
    explicit WarpChains(Session& s);

    enum class Dir { Up, Down, Left, Right };
    enum class Adjust { Point, HLine, VLine };

    // ---- warp points
    // One step of the selected point through the point tables, then the cursor.
    void selectStep(Dir d);
    // Selects a point directly (the picture), then the cursor.
    void selectPoint(int column, int row);
    // A move of the selected target (or its line) by `step`; refused while a
    // dialogue runs. True when a command went out.
    bool move(Dir d, int step, Adjust adjust);

    // A warp point of one window: what a move or a drag acts on.
    struct PointRef {
        int window = 0;
        warp::Target target = warp::Target::Grid;
        int index = 0;  // corner 0..3, WALL point 0..11 or grid index
        bool operator==(const PointRef& o) const
        {
            return window == o.window && target == o.target && index == o.index;
        }
    };
    // The active window's current target: the selected point as the corner,
    // WALL point or grid point a move acts on.
    PointRef selected() const;
    // The stored value of a point.
    Point16& valueOf(const PointRef& p);
    // One axis of a point: the store takes the value at once and the box's
    // echo replaces it (the move's echo step). The box moves the grid and
    // WALL point under its cursor: `p` must be the selected point. True when
    // the command went out and its echo is awaited.
    bool sendPoint(const PointRef& p, const Point16& value, bool y);
    // The selected point's row or column moved by `step` in the box, the grid
    // read back (steps 1029..1031). True when the command went out.
    bool moveLine(Dir d, int step, bool row);
    // A grid-mode button: 1 "2x2", 2 "3x3", 3 "5x3", 4 "9x5", 5 "17x9", 7 "WALL".
    // False when the click is refused (refresh or a running dialogue; never for WALL).
    bool chooseMode(uint8_t type);
    // The warp reset of the active window's current target.
    bool reset();
    // The page entry's chain (the cursor, then steps 2014..2016).
    bool startPageEntry();

    // ---- raw grid
    // Entering the raw-grid mode: false when a dialogue runs (nothing more happens).
    bool enterRawGrid();
    // The raw-grid cursor one crossing further, within the output's limits.
    bool rawCursorStep(Dir d);
    // Moves the raw-grid cursor to a crossing (the picture), within the limits.
    bool rawCursorTo(int column, int row);
    // A level of the crossing under the cursor: axis 1 X, 0 Y; level 0..100.
    bool setLevel(int axis, int level);
    bool resetLevels();

    // The command bytes, for tests and the simulated box's own checks.
    static constexpr uint8_t kLineParam = 0xB3;
    static constexpr uint8_t kResetParam = 0xB2;

private:
    void registerSteps();
    // Three steps from `first`: both halves of the grid read back, then `end`.
    void registerGridRead(uint32_t first, std::function<void()> end);
    // Sets the next step when the packet went out, else ends the chain.
    void then(bool sent, uint32_t next);
    void endWithWindow();
    bool sendPointValue(const Point16& value, bool y);
    bool sendLine(int axis, int direction, int step, bool row);
    bool sendWarpHalf(int window, int firstPoint);
    bool sendRawCursor();
    bool readLevels();
    void storeEcho(bool y, uint16_t value);
    int active() const;

    Session& m_s;
    // The target of the move whose echo is awaited: the selection may move
    // on before the box answers, the echo still belongs to the moved point.
    PointRef m_pending;
    int m_readWindow = 0;  // window of the grid being read back
};

} // namespace mx
