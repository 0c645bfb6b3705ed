#pragma once
// A warp point (or its row or column, or the raw-grid cursor) moved by hand
// at the box's pace. The hand says where the point should be as often as it
// likes; the box gets the newest position as soon as it has answered the
// last one, one command on the wire at a time: x, its echo, y, its echo, as
// a move by key sends them. Positions passed while the box was busy are
// skipped, the last one always goes out, and what the box echoes stays in
// the store. A drag never starts or sends while another chain runs.
#include "protocol/WarpChains.h"

#include <QObject>

namespace mx {

class Session;

// What one drag did to one warp point: point P of window W went from
// `from` to `to` (for a line, the point the hand held; its row or column
// moved with it). A history of changes takes it from here.
struct WarpChange {
    WarpChains::PointRef point;
    WarpChains::Adjust adjust = WarpChains::Adjust::Point;
    Point16 from{};
    Point16 to{};
};

class WarpDrag : public QObject {
    Q_OBJECT
public:
    enum class Kind { Point, Line, Cursor };

    explicit WarpDrag(Session& s, QObject* parent = nullptr);

    // Starts moving a point (Adjust::Point) or its row (HLine) or column
    // (VLine) from the point's stored value. A drag still under way ends first.
    void startPoint(const WarpChains::PointRef& p, WarpChains::Adjust adjust);
    // Starts moving the raw-grid cursor of the active window from where it is.
    void startCursor();
    // Where the point should be (a cursor: column and row).
    void aim(const Point16& value);
    // The hand let go: what is aimed at still goes out, then the drag ends.
    void finish();
    // Back to where the drag started (sent to the box), then the drag ends.
    void cancel();

    // From start to the box holding the last position.
    bool active() const { return m_state != State::Idle; }
    // From start until finish() or cancel().
    bool held() const { return m_state == State::Held; }
    Kind kind() const { return m_kind; }
    WarpChains::Adjust adjust() const { return m_adjust; }
    const WarpChains::PointRef& point() const { return m_point; }
    Point16 startValue() const { return m_from; }
    Point16 aimed() const { return m_aim; }

    // Commands a line drag sends at most per move (the step bar's range).
    static constexpr int kMaxLineStep = 64;

signals:
    // The drag is over: the box holds the last position, or will not get it
    // (the link went, the box fell silent, another window was chosen).
    void ended();
    // A drag of a point or a line that left it elsewhere than it started.
    void changed(const mx::WarpChange& change);

private:
    enum class State { Idle, Held, Settling };

    // Sends what is due when nothing else is on the wire.
    void pump();
    bool mayStartSending() const;
    // Sends one axis (a cursor: both); true when its answer is awaited.
    bool send(bool y, int value);
    void end();
    Point16 current();

    Session& m_s;
    State m_state = State::Idle;
    Kind m_kind = Kind::Point;
    WarpChains::Adjust m_adjust = WarpChains::Adjust::Point;
    WarpChains::PointRef m_point;
    int m_window = 0;
    Point16 m_from{};   // the value when the drag started
    Point16 m_aim{};    // the newest position of the hand
    Point16 m_asked{};  // what the box was last asked for, per axis
    Point16 m_pair{};   // the position whose x and y are being sent
    bool m_yDue = false;  // the pair's x went out; its y is next
    bool m_pumping = false;
};

} // namespace mx
