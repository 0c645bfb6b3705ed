// Warp adjustment and raw-grid levels: the commands of the warp page and
// the reply steps 1027..1045, 2014..2016 and 2047..2050.
#include "protocol/WarpChains.h"

#include "protocol/Session.h"

#include <cstring>

namespace mx {

using namespace warp;

namespace {
// Each pair is indexed by the axis flag: 0 for x, 1 for y.
constexpr uint8_t kGroupGridPoint[2] = {0xA1, 0xA2};
constexpr uint8_t kGroupCorner[2] = {0xA6, 0xA7};
constexpr uint8_t kGroupCurve[2] = {0xAA, 0xAB};
constexpr uint8_t kGroupRawCursor = 0xB4;
constexpr uint8_t kGroupRawLevel = 0xB5;
constexpr uint8_t kModelNoBlend = 0x19;  // no blend marker or edge blending on the warp page
// The grid is read in two halves of 85 points. At 4 bytes per point, each half is 340 bytes.
constexpr int kHalfPoints = 85;
constexpr int kHalfBytes = kHalfPoints * 4;
} // namespace

void Session::registerWarpSteps()
{
    // The constructor registers all the warp reply steps at once.
    m_warp = std::make_shared<WarpChains>(*this);
}

WarpChains::WarpChains(Session& s) : m_s(s)
{
    registerSteps();
}

int WarpChains::active() const
{
    return m_s.store.active();
}

// A failed send ends the chain with step 0 rather than waiting for a reply that cannot come.
void WarpChains::then(bool sent, uint32_t next)
{
    m_s.setStep(sent ? next : 0);
}

// Ends a chain that disabled the main window: it restores the cursor, re-enables the window,
// clears the step and redraws the warp page.
void WarpChains::endWithWindow()
{
    m_s.setBusyCursor(false);
    m_s.setMainEnabled(true);
    m_s.setStep(0);
    m_s.ui().warpChanged();
}

// ---------------------------------------------------------------- point selection

void WarpChains::selectStep(Dir d)
{
    ToolWindowState& t = m_s.store.tool[active()];
    // navigationType decides how a column or row step moves for the window's grid type.
    const int type = navigationType(m_s.store, active());
    switch (d) {
    case Dir::Left: t.warpColumn = int16_t(stepColumn(type, t.warpColumn, t.warpRow, -1)); break;
    case Dir::Right: t.warpColumn = int16_t(stepColumn(type, t.warpColumn, t.warpRow, +1)); break;
    case Dir::Up: t.warpRow = int16_t(stepRow(type, t.warpColumn, t.warpRow, -1)); break;
    case Dir::Down: t.warpRow = int16_t(stepRow(type, t.warpColumn, t.warpRow, +1)); break;
    }
    m_s.showWarpCursor();
    m_s.ui().warpChanged();
}

void WarpChains::selectPoint(int column, int row)
{
    // A point outside the grid is ignored without any change.
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
        return;
    ToolWindowState& t = m_s.store.tool[active()];
    t.warpColumn = int16_t(column);
    t.warpRow = int16_t(row);
    m_s.showWarpCursor();
    m_s.ui().warpChanged();
}

// ---------------------------------------------------------------- moves

bool WarpChains::move(Dir d, int step, Adjust adjust)
{
    if (m_s.busy())
        return false;
    SettingsStore& st = m_s.store;
    const int w = active();
    const Target target = targetOf(st, w);
    const bool vertical = d == Dir::Up || d == Dir::Down;
    const bool plus = d == Dir::Down || d == Dir::Right;
    // On the grid target, a line adjust moves a whole row or column. The busy cursor stays until
    // the read-back in steps 1029..1031 ends.
    if (target == Target::Grid && adjust != Adjust::Point) {
        if (!moveLine(d, step, adjust == Adjust::HLine))
            return false;
        m_s.setBusyCursor(true);
        return true;
    }
    const PointRef p = selected();
    const Point16& pt = valueOf(p);
    const int limit = targetLimit(st, w);
    int v = vertical ? pt.y : pt.x;
    v += plus ? step : -step;
    // The new value is clamped to 0..limit. For example, x = 5 moved left by 10 gives -5, which is
    // stored as 0.
    v = v < 0 ? 0 : (v > limit ? limit : v);
    Point16 next = pt;
    (vertical ? next.y : next.x) = uint16_t(v);
    return sendPoint(p, next, vertical);
}

WarpChains::PointRef WarpChains::selected() const
{
    const SettingsStore& st = m_s.store;
    const int w = active();
    const ToolWindowState& t = st.tool[w];
    const Target target = targetOf(st, w);
    const int index = target == Target::Corner  ? cornerIndex(t.warpColumn, t.warpRow)
                      : target == Target::Curve ? curveIndex(t.warpColumn, t.warpRow)
                                                : gridIndex(t.warpColumn, t.warpRow);
    return {w, target, index};
}

Point16& WarpChains::valueOf(const PointRef& p)
{
    SettingsStore& st = m_s.store;
    // The masks keep every index inside its array: window & 3, corner & 3, curve % 12 and grid %
    // 170.
    const int w = p.window & 3;
    switch (p.target) {
    case Target::Corner: return st.warpCorners[w][p.index & 3];
    case Target::Curve: return st.warpCurve[w][unsigned(p.index) % 12];
    case Target::Grid: break;
    }
    return st.warpGrid[w][unsigned(p.index) % 170];
}

bool WarpChains::sendPoint(const PointRef& p, const Point16& value, bool y)
{
    // m_pending records the point in flight, so the echo steps store into it even if the selection
    // changes meanwhile.
    m_pending = p;
    // The value changes here already (offline too, where no echo comes);
    // the box's echo replaces it with what the box took.
    Point16& pt = valueOf(p);
    (y ? pt.y : pt.x) = y ? value.y : value.x;
    m_s.ui().warpChanged();
    if (!sendPointValue(value, y))
        return false;
    // The echo steps are 1027/1028 for the grid, 1042/1043 for corners and 1044/1045 for the
    // curve; the y axis adds 1.
    const uint32_t base = p.target == Target::Corner ? 1042 : p.target == Target::Curve ? 1044 : 1027;
    m_s.setStep(base + (y ? 1 : 0));
    return true;
}

bool WarpChains::moveLine(Dir d, int step, bool row)
{
    const bool vertical = d == Dir::Up || d == Dir::Down;
    const bool plus = d == Dir::Down || d == Dir::Right;
    // The whole row or column moves in the box; the grid is read back.
    if (!sendLine(vertical ? 1 : 0, plus ? 1 : 0, step, row))
        return false;
    // m_readWindow fixes the window that the read-back copies into.
    m_readWindow = active();
    m_s.setStep(1029);
    return true;
}

bool WarpChains::sendPointValue(const Point16& value, bool y)
{
    PacketBuffers& b = m_s.buf;
    const uint16_t v = y ? value.y : value.x;
    b.clearTx();
    switch (m_pending.target) {
    case Target::Corner:
        shape::paramGroup(b, y ? cmd::WarpCornerY : cmd::WarpCornerX, kGroupCorner[y], m_s.linkCode());
        // Only a corner names its point, in byte 10, with the value in bytes 12..13. Curve and
        // grid commands put the value in bytes 10..11.
        b.put8(10, uint8_t(m_pending.index));
        b.put16(12, v);
        break;
    case Target::Curve:
        shape::paramGroup(b, y ? cmd::WarpCurveY : cmd::WarpCurveX, kGroupCurve[y], m_s.linkCode());
        b.put16(10, v);
        break;
    case Target::Grid:
        shape::paramGroup(b, y ? cmd::WarpPointY : cmd::WarpPointX, kGroupGridPoint[y], m_s.linkCode());
        b.put16(10, v);
        break;
    }
    return m_s.sendPacket();
}

bool WarpChains::sendLine(int axis, int direction, int step, bool row)
{
    const ToolWindowState& t = m_s.store.tool[active()];
    // The line is named by its last point: the row's rightmost, the column's bottom one.
    const int selector = row ? kColumns * t.warpRow + 16 : 136 + t.warpColumn;
    PacketBuffers& b = m_s.buf;
    b.clearTx();
    shape::windowParam(b, uint8_t(active()), 6, 2, kLineParam);
    b.put8(13, uint8_t(axis));
    b.put8(14, uint8_t(selector));
    b.put8(15, uint8_t(direction));
    b.put8(16, uint8_t(step));
    b.put8(17, row ? 1 : 0);
    return m_s.sendPacket();
}

void WarpChains::storeEcho(bool y, uint16_t value)
{
    // The value the box took replaces the one sendPoint stored ahead of the echo.
    Point16& pt = valueOf(m_pending);
    (y ? pt.y : pt.x) = value;
}

// ---------------------------------------------------------------- modes and reset

bool WarpChains::chooseMode(uint8_t type)
{
    SettingsStore& st = m_s.store;
    const int w = active();
    ToolWindowState& t = st.tool[w];
    // The WALL type is accepted while busy or refreshing and keeps the selected point. Every other
    // type refuses then, or otherwise resets the selection to 0,0.
    if (type != TypeWall) {
        if ((m_s.linkFlags & lf::Refresh) || m_s.busy())
            return false;
        t.warpColumn = t.warpRow = 0;
    }
    // Offline it returns true after only the selection reset: neither the corner mode nor the grid
    // type is stored.
    if (!m_s.linkUp())
        return true;
    bool sent;
    uint32_t step;
    // For 2x2, the selected corner's y value is sent to start the chain at 1032. The other types
    // store the grid type, hide the cursor and continue at 1033, which sends the WPM setting.
    if (type == Type2x2) {
        t.cornerMode = 1;
        m_pending = {w, Target::Corner, cornerIndex(t.warpColumn, t.warpRow)};
        sent = sendPointValue(st.warpCorners[w][m_pending.index], true);
        step = 1032;
    } else {
        st.warpGridType[w] = type;
        t.cornerMode = 0;
        sent = m_s.hideWarpCursor();
        step = 1033;
    }
    // A failed send still returns true, but no step is set and the main window stays enabled.
    if (sent) {
        m_s.setStep(step);
        m_s.setBusyCursor(true);
        m_s.setMainEnabled(false);
    }
    return true;
}

bool WarpChains::reset()
{
    if (m_s.busy())
        return false;
    SettingsStore& st = m_s.store;
    const int w = active();
    // The target is 0 for corners, 2 for the WALL frame and 1 for the grid. Only the grid reset
    // continues at the grid read 1036; the other two go to 1039.
    const uint8_t target = st.tool[w].cornerMode ? 0 : st.warpGridType[w] == TypeWall ? 2 : 1;
    PacketBuffers& b = m_s.buf;
    b.clearTx();
    shape::windowParam(b, uint8_t(w), 3, 2, kResetParam);
    b.put8(13, m_s.linkCode());
    b.put8(14, target);
    m_readWindow = w;
    return m_s.sendThenStep(target == 1 ? 1036 : 1039);
}

bool WarpChains::startPageEntry()
{
    if (!m_s.linkUp())
        return false;
    // The comma expression sets step 2014 only when the cursor send succeeded.
    return m_s.showWarpCursor() && (m_s.setStep(2014), true);
}

bool WarpChains::sendWarpHalf(int window, int firstPoint)
{
    PacketBuffers& b = m_s.buf;
    b.clearTx();
    b.setCode(cmd::ReadWarpHalf);
    b.put16(8, uint16_t(window));
    b.put16(10, uint16_t(firstPoint));
    return m_s.sendPacket();
}

// ---------------------------------------------------------------- raw grid

bool WarpChains::enterRawGrid()
{
    if (m_s.busy())
        return false;
    m_s.ui().rawGridChanged();
    if (!m_s.linkUp())
        return true;
    const int w = active();
    ToolWindowState& t = m_s.store.tool[w];
    const int cols = rawGridColumnLimit(m_s.store, w), rows = rawGridRowLimit(m_s.store, w);
    // The cursor is clamped to the window's current limits before the page shows it.
    if (t.gridCursorX > cols)
        t.gridCursorX = uint8_t(cols);
    if (t.gridCursorY > rows)
        t.gridCursorY = uint8_t(rows);
    if (m_s.hideWarpCursor())
        m_s.setStep(2047);
    return true;
}

bool WarpChains::rawCursorStep(Dir d)
{
    const int w = active();
    const ToolWindowState& t = m_s.store.tool[w];
    int x = t.gridCursorX, y = t.gridCursorY;
    switch (d) {
    case Dir::Left: --x; break;
    case Dir::Right: ++x; break;
    case Dir::Up: --y; break;
    case Dir::Down: ++y; break;
    }
    return rawCursorTo(x, y);
}

bool WarpChains::rawCursorTo(int column, int row)
{
    // The cursor's own step may be overtaken; any other chain would lose
    // its read-back if this took its place.
    if (m_s.dialogueStep != 0 && m_s.dialogueStep != 2047 && m_s.dialogueStep != 2048)
        return false;
    const int w = active();
    ToolWindowState& t = m_s.store.tool[w];
    const int cols = rawGridColumnLimit(m_s.store, w), rows = rawGridRowLimit(m_s.store, w);
    t.gridCursorX = uint8_t(column < 0 ? 0 : (column > cols ? cols : column));
    t.gridCursorY = uint8_t(row < 0 ? 0 : (row > rows ? rows : row));
    // Offline the cursor moves in the store only and the page is redrawn.
    if (!m_s.linkUp()) {
        m_s.ui().rawGridChanged();
        return false;
    }
    if (sendRawCursor()) {
        m_s.setStep(2048);
        return true;
    }
    m_s.ui().rawGridChanged();
    return false;
}

bool WarpChains::sendRawCursor()
{
    const ToolWindowState& t = m_s.store.tool[active()];
    PacketBuffers& b = m_s.buf;
    b.clearTx();
    shape::paramGroup(b, cmd::Cursor, kGroupRawCursor, m_s.linkCode());
    b.put8(10, t.gridCursorX);
    b.put8(11, t.gridCursorY);
    return m_s.sendPacket();
}

bool WarpChains::setLevel(int axis, int level)
{
    PacketBuffers& b = m_s.buf;
    b.clearTx();
    shape::paramGroup(b, cmd::RawGridLevel, kGroupRawLevel, m_s.linkCode());
    b.put8(10, uint8_t(axis ? 1 : 0));
    // The axis is sent as 0 or 1, and resetLevels uses 2. The level is clamped to 0..100, so for
    // example 130 is sent as 100.
    b.put8(11, uint8_t(level < 0 ? 0 : (level > 100 ? 100 : level)));
    return m_s.sendThenStep(2049);
}

bool WarpChains::resetLevels()
{
    PacketBuffers& b = m_s.buf;
    b.clearTx();
    shape::paramGroup(b, cmd::RawGridLevel, kGroupRawLevel, m_s.linkCode());
    b.put8(10, 2);
    b.put8(11, 0);
    return m_s.sendThenStep(2049);
}

bool WarpChains::readLevels()
{
    PacketBuffers& b = m_s.buf;
    b.clearTx();
    b.setCode(cmd::ReadGridLevels);
    b.put32(8, uint32_t(active()));
    // Step 2050 copies the reply into m_readWindow's record.
    m_readWindow = active();
    return m_s.sendPacket();
}

// ---------------------------------------------------------------- reply steps

void WarpChains::registerGridRead(uint32_t first, std::function<void()> end)
{
    Session& s = m_s;
    // The first step asks for points 0..84. The next stores them from reply byte 12 and asks for
    // 85..169. The last stores the second half and runs end.
    s.registerStep(first, [this, first] { then(sendWarpHalf(m_readWindow, 0), first + 1); });
    s.registerStep(first + 1, [this, &s, first] {
        std::memcpy(&s.store.warpGrid[m_readWindow & 3][0], s.buf.rep() + 12, kHalfBytes);
        then(sendWarpHalf(m_readWindow, kHalfPoints), first + 2);
    }, true);
    s.registerStep(first + 2, [this, &s, end = std::move(end)] {
        std::memcpy(&s.store.warpGrid[m_readWindow & 3][kHalfPoints], s.buf.rep() + 12, kHalfBytes);
        end();
    }, true);
}

void WarpChains::registerSteps()
{
    Session& s = m_s;
    PacketBuffers& b = s.buf;

    // Echoed values of a point move.
    s.registerStep(1027, [this, &s, &b] {
        storeEcho(false, b.r16(8));
        s.setStep(0);
        s.ui().warpChanged();
    });
    s.registerStep(1028, [this, &s, &b] {
        storeEcho(true, b.r16(8));
        s.setStep(0);
        s.ui().warpChanged();
    });
    // A reply with any other code leaves the step unchanged, so the chain keeps waiting.
    for (uint32_t step : {1042u, 1043u}) {
        s.registerStep(step, [this, &s, &b, step] {
            const bool y = step == 1043;
            // Only the corner's own confirmation carries its value.
            if (b.replyCode() != (y ? reply::CornerY : reply::CornerX))
                return;
            storeEcho(y, b.r16(8));
            s.setStep(0);
            s.ui().warpChanged();
        });
    }
    for (uint32_t step : {1044u, 1045u}) {
        s.registerStep(step, [this, &s, &b] {
            // The box answers a curve move with the whole frame.
            std::memcpy(s.store.warpCurve[m_pending.window & 3], b.rep() + 8, sizeof(Point16) * 12);
            s.setStep(0);
            s.ui().warpChanged();
        });
    }

    // Line adjust: the grid read back in two halves.
    registerGridRead(1029, [this, &s] {
        s.setBusyCursor(false);
        s.setStep(0);
        s.ui().warpChanged();
    });

    // Grid modes: the cursor off and on again, the mode, then the grid.
    s.registerStep(1032, [this, &s] { then(s.hideWarpCursor(), 1034); });
    s.registerStep(1033, [this, &s] { then(s.sendSetting("WPM", s.store.warpGridType[active()]), 1034); });
    s.registerStep(1034, [this, &s] { then(s.showWarpCursor(), 1035); });
    s.registerStep(1035, [this, &s, &b] {
        const int w = active();
        // The WALL type and corner mode have no grid to read, so the chain ends here.
        if (s.store.warpGridType[w] == TypeWall || s.store.tool[w].cornerMode) {
            endWithWindow();
            return;
        }
        b.clearTx();
        b.setCode(cmd::PrepareWarpRead);
        b.put16(8, uint16_t(w));
        m_readWindow = w;
        const bool sent = s.sendPacket();
        s.ui().warpChanged();
        if (sent)
            s.setStep(1036);
        else
            endWithWindow();
    });
    registerGridRead(1036, [this] { endWithWindow(); });

    // Reset of corners or the WALL frame: everything but the grid read back.
    s.registerStep(1039, [this, &s, &b] {
        b.clearTx();
        b.setCode(cmd::ReadWarpTypes);
        then(s.sendPacket(), 1040);
    });
    s.registerStep(1040, [this, &s, &b] {
        // The reply holds 4 type bytes at byte 8, then 64 corner bytes at byte 12 (4 windows × 4
        // points × 4 bytes), then 192 curve bytes at byte 76 (4 windows × 12 points × 4 bytes).
        std::memcpy(s.store.warpGridType, b.rep() + 8, 4);
        std::memcpy(s.store.warpCorners, b.rep() + 12, 64);
        std::memcpy(s.store.warpCurve, b.rep() + 76, 192);
        ToolWindowState& t = s.store.tool[active()];
        t.warpColumn = t.warpRow = 0;
        then(s.showWarpCursor(), 1041);
        // If the cursor send failed, then() has already set step 0, and the window is re-enabled
        // here.
        if (s.dialogueStep == 0)
            endWithWindow();
    }, true);
    s.registerStep(1041, [this] { endWithWindow(); });

    // Page entry: the chosen pattern, then blend marker and edge blending off.
    s.registerStep(2014, [this, &s] { then(s.sendTestPattern(s.store.tool[active()].patternSel), 2015); });
    s.registerStep(2015, [this, &s] {
        // This is an exact match on the model value, not a bit test.
        if (s.store.modelFlags == kModelNoBlend) {
            s.setStep(0);  // nothing to switch off, so no reply to wait for
            return;
        }
        then(s.sendBlendMarker(0), 2016);
    });
    // The EBC setting is sent without waiting for its reply, because the step is cleared right
    // after.
    s.registerStep(2016, [&s] {
        if (s.store.modelFlags != kModelNoBlend) {
            QByteArray text = settingTemplate("EBC", "+002");
            text[9] = '0';
            putSetting(s.buf, text, cmd::Setting, Clear::FirstFour);
            s.sendPacket();
        }
        s.setStep(0);
    });

    // Raw grid: the cursor, then the level list.
    s.registerStep(2047, [this] { then(sendRawCursor(), 2048); });
    s.registerStep(2048, [&s] {
        s.setStep(0);
        s.ui().rawGridChanged();
    });
    s.registerStep(2049, [this] { then(readLevels(), 2050); });
    s.registerStep(2050, [this, &s, &b] {
        const int w = m_readWindow & 3;
        // The level flag is read from byte 8, and the level entries start at byte 12.
        s.store.gridLevelFlag[w] = b.r8(8);
        std::memcpy(s.store.gridLevels[w], b.rep() + 12, sizeof(GridLevelEntry) * kMaxLevelEntries);
        s.setStep(0);
        s.ui().rawGridChanged();
    }, true);
}

} // namespace mx
