#include "protocol/WarpDrag.h"

#include "protocol/Session.h"

#include <QScopedValueRollback>

namespace mx {

using namespace warp;

namespace {
bool same(const Point16& a, const Point16& b) { return a.x == b.x && a.y == b.y; }
} // namespace

WarpDrag::WarpDrag(Session& s, QObject* parent) : QObject(parent), m_s(s)
{
    // The next position goes out as soon as the reply before it has been
    // handled, before any other event can put a command in between.
    connect(&m_s, &Session::replyHandled, this, &WarpDrag::pump);
    // A wait that ran out, a chain of the engine that ended, a link that
    // closed: looked at once the engine has returned.
    connect(&m_s, &Session::stateChanged, this, &WarpDrag::pump, Qt::QueuedConnection);
}

Point16 WarpDrag::current()
{
    if (m_kind == Kind::Cursor) {
        const ToolWindowState& t = m_s.store.tool[m_window & 3];
        return {t.gridCursorX, t.gridCursorY};
    }
    return m_s.warp().valueOf(m_point);
}

void WarpDrag::startPoint(const WarpChains::PointRef& p, WarpChains::Adjust adjust)
{
    if (active())
        end();
    m_point = p;
    m_window = p.window;
    m_adjust = p.target == Target::Grid ? adjust : WarpChains::Adjust::Point;
    m_kind = m_adjust == WarpChains::Adjust::Point ? Kind::Point : Kind::Line;
    m_from = m_aim = m_asked = m_pair = current();
    m_yDue = false;
    m_state = State::Held;
}

void WarpDrag::startCursor()
{
    if (active())
        end();
    m_window = m_s.store.active();
    m_kind = Kind::Cursor;
    m_adjust = WarpChains::Adjust::Point;
    m_from = m_aim = m_asked = m_pair = current();
    m_yDue = false;
    m_state = State::Held;
}

void WarpDrag::aim(const Point16& value)
{
    if (!active())
        return;
    m_aim = value;
    pump();
}

void WarpDrag::finish()
{
    if (m_state != State::Held)
        return;
    m_state = State::Settling;
    m_s.setHandMoving(true);
    pump();
}

void WarpDrag::cancel()
{
    if (m_state != State::Held)
        return;
    m_aim = m_from;
    finish();
}

bool WarpDrag::mayStartSending() const
{
    // Without a link nothing waits: the store takes every position at once.
    if (!m_s.linkUp())
        return true;
    // One command on the wire at a time, and never inside another chain:
    // the reply to anything sent before must have come back first, or it
    // would be taken for this move's echo.
    return !m_s.busy() && m_s.repliesOwed() == 0 && !m_s.disconnecting() && !(m_s.linkFlags & lf::Refresh);
}

void WarpDrag::pump()
{
    if (m_state == State::Idle || m_pumping)
        return;
    const QScopedValueRollback<bool> guard(m_pumping, true);
    if (m_s.linkUp()) {
        // The commands act on the box's selected window: once another one is
        // chosen they would move the wrong point. A box that stopped
        // answering gets nothing more; the store keeps what it echoed.
        if (m_s.store.active() != m_window || (m_s.boxSilent() && !m_s.busy())) {
            end();
            return;
        }
    }
    while (mayStartSending()) {
        bool y;
        int value;
        if (m_yDue) {
            m_yDue = false;
            if (m_pair.y == m_asked.y)
                continue;
            y = true;
            value = m_pair.y;
        } else {
            m_pair = m_aim;
            if (m_kind == Kind::Cursor ? !same(m_pair, m_asked) : m_pair.x != m_asked.x) {
                y = false;
                value = m_pair.x;
                m_yDue = m_kind != Kind::Cursor;
            } else if (m_pair.y != m_asked.y) {
                y = true;
                value = m_pair.y;
            } else {
                if (m_state == State::Settling)
                    end();
                return;
            }
        }
        if (send(y, value))
            return;  // the echo sends the next one
    }
}

bool WarpDrag::send(bool y, int value)
{
    WarpChains& chains = m_s.warp();
    switch (m_kind) {
    case Kind::Cursor:
        m_asked = m_pair;
        return chains.rawCursorTo(m_pair.x, m_pair.y);
    case Kind::Point: {
        (y ? m_asked.y : m_asked.x) = uint16_t(value);
        Point16 v = chains.valueOf(m_point);
        (y ? v.y : v.x) = uint16_t(value);
        return chains.sendPoint(m_point, v, y);
    }
    case Kind::Line: {
        // A line moves by steps in the box; a long way takes several.
        uint16_t& asked = y ? m_asked.y : m_asked.x;
        const int delta = qBound(-kMaxLineStep, value - int(asked), kMaxLineStep);
        asked = uint16_t(int(asked) + delta);
        using Dir = WarpChains::Dir;
        const Dir d = y ? (delta > 0 ? Dir::Down : Dir::Up) : (delta > 0 ? Dir::Right : Dir::Left);
        return chains.moveLine(d, qAbs(delta), m_adjust == WarpChains::Adjust::HLine);
    }
    }
    return false;
}

void WarpDrag::end()
{
    m_state = State::Idle;
    m_s.setHandMoving(false);
    if (m_kind != Kind::Cursor) {
        const WarpChange change{m_point, m_adjust, m_from, current()};
        if (!same(change.from, change.to))
            emit changed(change);
    }
    emit ended();
}

} // namespace mx
