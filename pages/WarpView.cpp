/*
 * Draws the active window's warp as a picture and turns presses, drags and wheel turns on it into
 * signals. build() reads the store, lays any drag preview over copies of its values, and turns
 * them into a Scene: view positions of every point, a frame that fits the output's shape into the
 * widget, the selection, raw-grid level marks, the cursor and a caption. storeChanged() builds the
 * next scene, diff() finds the region that differs from the last one, and only that region is
 * repainted; the paint helpers skip whatever lies outside it. A left press picks the nearest
 * handle or the crossing under the pointer and starts a gesture with an application-wide event
 * filter. followPointer() then reports each new offset or crossing until release, the right
 * button, Esc, hiding or deactivation ends the gesture.
 */
#include "pages/WarpView.h"

#include "model/WarpGeometry.h"
#include "protocol/Session.h"
#include "ui/GreyReason.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mx {

using namespace warp;

namespace {

// Inset on every side of the widget in frameRect; the caption strip is taken off the bottom as
// well.
constexpr qreal kMargin = 10;
constexpr qreal kCaptionHeight = 18;
constexpr qreal kHandle = 3.5;      // handle radius, the same at every size
constexpr qreal kSelected = 6.5;    // ring of the selected point
// Half the side of the repaint box round a point: the selection ring plus 3 pixels, so pen width
// and antialiasing stay inside it.
constexpr qreal kPad = kSelected + 3;
constexpr qreal kPickRadius = 14;   // a click this near a handle picks it
// A level of 50 draws no line; for example, a level of 70 draws a line (70 - 50) * 0.5 = 10 pixels
// long.
constexpr qreal kLevelScale = 0.5;  // pixels per level step of a raw-grid mark
// Offsets are drawn as pixels of a 1920 x 1080 output scaled into the picture.
constexpr qreal kUnitsAcross = 1920;
// Together with kUnitsAcross this is also the fallback output size when the store has none.
constexpr qreal kUnitsDown = 1080;

// The WALL frame in drawing order (clockwise from the top-left point).
constexpr int kFrameOrder[12] = {0, 1, 2, 3, 4, 6, 11, 10, 9, 8, 7, 5};
// The corners in drawing order: top-left, top-right, bottom-right, bottom-left.
constexpr int kCornerOrder[4] = {0, 1, 3, 2};

const QColor kBackground(0x1E, 0x24, 0x2E);
const QColor kNominal(0x4A, 0x52, 0x60);
const QColor kMesh(0x6B, 0x76, 0x88);
const QColor kDot(0x9A, 0xA4, 0xB6);
const QColor kHandleFill(0xE3, 0xE8, 0xF0);
// The selected point: an amber ring (8:1 on the background) round a red
// core that stands out 3:1 from both the background and the other points'
// light handles, whatever the window's theme.
const QColor kSelectedRing(0xFF, 0xA6, 0x1A);
const QColor kSelectedCore(0xE0, 0x4A, 0x00);
const QColor kOutline(0x8F, 0xD3, 0xC8);
const QColor kLevelMark(0x4F, 0xC3, 0xF7);
// The raw-grid cursor: 3:1 from the dim warp lines it crosses, 6:1 from the background.
const QColor kCursor(0xF2, 0x7A, 0xFF);
const QColor kCaption(0xC8, 0xCE, 0xD8);

// Finds where index sits in the drawing order and returns the entry d steps on, wrapping at both
// ends. With kCornerOrder {0, 1, 3, 2}, index 3 and d = +1 gives 2, and index 0 and d = -1 also
// gives 2. An index missing from the order comes back unchanged.
int neighbourInCycle(const int* order, int n, int index, int d)
{
    for (int k = 0; k < n; ++k)
        if (order[k] == index)
            return order[(k + d + n) % n];
    return index;
}

// Shared by the constructor and by setRawGridMode when the view leaves raw-grid mode.
QString pointsTip()
{
    return QStringLiteral("Click a point to select it; drag it to move it (Shift: along one axis, Esc or the "
                          "right button: back). The wheel over the selected point moves it by the change step "
                          "(Shift+wheel: across).");
}

// The corner shape is always named 2x2 whatever the table; an unknown table is named "grid".
const char* modeName(int table, bool corners)
{
    if (corners)
        return "2x2";
    switch (table) {
    case Type3x3: return "3x3";
    case Type5x3: return "5x3";
    case Type9x5: return "9x5";
    case Type17x9: return "17x9";
    case TypeWall: return "WALL";
    default: return "grid";
    }
}

} // namespace

WarpView::WarpView(Session& session, QWidget* parent) : QWidget(parent), m_s(session)
{
    // paintEvent fills the whole rectangle with the background first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setToolTip(pointsTip());
}

void WarpView::setRawGridMode(bool on)
{
    // Nothing happens when the mode is unchanged; otherwise the rebuilt scene differs in raw, so
    // diff repaints the whole widget.
    if (m_raw == on)
        return;
    m_raw = on;
    setToolTip(on ? QStringLiteral("Click a crossing to move the raw-grid cursor there, or drag the cursor")
                  : pointsTip());
    storeChanged();
}

void WarpView::outputSize(int* w, int* h) const
{
    // When the store gives no positive size, 1920 x 1080 is used, so the aspect and crossing
    // divisions always have positive divisors.
    warp::outputSize(m_s.store, m_s.store.active(), w, h);
    if (*w <= 0 || *h <= 0) {
        *w = int(kUnitsAcross);
        *h = int(kUnitsDown);
    }
}

// The returned rectangle maps picture units to the view: left and top are where unit 0 falls,
// width and height are the length of one unit. For example, with the widget 420 x 238 the room is
// 400 x 200; with bounds 0..1 and a 1920 x 1080 output, fw = 400 would give fh = 225, too tall, so
// fw becomes 200 * 1.78 = 355.6 and fh = 200, centred at left 32.2.
QRectF WarpView::frameRect(const QRectF& bounds) const
{
    // `bounds` is what must be in view, in units of the output picture
    // (0..1 across and down); the picture keeps the output's shape.
    const QRectF room = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin - kCaptionHeight);
    int ow, oh;
    outputSize(&ow, &oh);
    const qreal aspect = qreal(ow) / qreal(oh);
    qreal fw = room.width() / bounds.width();
    // Fit the width first, and fall back to the height when the width-fitted picture would
    // overflow it.
    if (fw / aspect * bounds.height() > room.height())
        fw = room.height() / bounds.height() * aspect;
    const qreal fh = fw / aspect;
    return QRectF(room.left() + (room.width() - bounds.width() * fw) / 2 - bounds.left() * fw,
                  room.top() + (room.height() - bounds.height() * fh) / 2 - bounds.top() * fh, fw, fh);
}

QRectF WarpView::captionRect() const
{
    // A strip 4 pixels taller than kCaptionHeight across the bottom, used both to draw the caption
    // and to mark it dirty.
    return QRectF(0, height() - kCaptionHeight - 4, width(), kCaptionHeight + 4);
}

QRectF WarpView::currentFrame() const
{
    // Before the first build (window -1) the view falls back to the frame of the unit square.
    return m_scene.window >= 0 ? m_scene.frame : frameRect(QRectF(0, 0, 1, 1));
}

QPointF WarpView::pointPosition(int column, int row) const
{
    const QRectF f = currentFrame();
    // The nominal place of a grid point, without its offset: column kColumns - 1 lands on the
    // right edge of the frame.
    return QPointF(f.left() + f.width() * column / (kColumns - 1), f.top() + f.height() * row / (kRows - 1));
}

// Crossing c lies c * kRawGridSpacing output pixels in; divided by the output size that becomes a
// fraction of the frame. The frame is a parameter so build can place crossings in its new frame
// before m_scene is replaced.
QPointF WarpView::crossingAt(const QRectF& f, int column, int row) const
{
    int ow, oh;
    outputSize(&ow, &oh);
    return QPointF(f.left() + f.width() * kRawGridSpacing * column / ow, f.top() + f.height() * kRawGridSpacing * row / oh);
}

QPointF WarpView::crossingPosition(int column, int row) const
{
    return crossingAt(currentFrame(), column, row);
}

// Builds the whole scene from the store and the current preview; it changes no member, so diff can
// compare it with the old scene.
WarpView::Scene WarpView::build() const
{
    const SettingsStore& st = m_s.store;
    const int w = st.active();
    Scene sc;
    sc.window = w;
    sc.raw = m_raw;
    sc.table = navigationType(st, w);
    const Target target = targetOf(st, w);
    // A corner target draws the four corners, a curve target the 12-point frame, and every other
    // target the full grid.
    sc.shape = target == Target::Corner ? Shape::Corners : target == Target::Curve ? Shape::Frame : Shape::Grid;

    // Every point in units of the picture: its place in the grid plus its offset.
    auto unit = [](int column, int row, const Point16& v, int centre) {
        // Offsets are stored round a centre value; the excess over the centre, in output pixels,
        // becomes a fraction of the picture. For example, an x value 96 above the centre at column
        // 0 lands 96 / 1920 = 0.05 of the width right of the left edge.
        return QPointF(qreal(column) / (kColumns - 1) + (int(v.x) - centre) / kUnitsAcross,
                       qreal(row) / (kRows - 1) + (int(v.y) - centre) / kUnitsDown);
    };
    // The stored values, with what a drag moves where the drag shows it.
    std::array<Point16, kGridPoints> gridValues;
    std::array<Point16, 4> cornerValues;
    std::array<Point16, 12> curveValues;
    // Copies, so the preview is shown without touching the store.
    std::copy_n(st.warpGrid[w], kGridPoints, gridValues.begin());
    std::copy_n(st.warpCorners[w], 4, cornerValues.begin());
    std::copy_n(st.warpCurve[w], 12, curveValues.begin());
    applyPreview(&gridValues, &cornerValues, &curveValues);
    std::array<QPointF, 153> grid;
    std::array<QPointF, 4> corners;
    std::array<QPointF, 12> curve;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            grid[size_t(gridIndex(c, r))] = unit(c, r, gridValues[size_t(gridIndex(c, r))], kPointCentre);
    for (int i = 0; i < 4; ++i)
        corners[size_t(i)] = unit(i & 1 ? 16 : 0, i & 2 ? 8 : 0, cornerValues[size_t(i)], kPointCentre);
    for (int i = 0; i < 12; ++i) {
        int c, r;
        curvePosition(i, &c, &r);
        curve[size_t(i)] = unit(c, r, curveValues[size_t(i)], kCurveCentre);
    }
    // The view takes in whatever the drawn shape reaches, with room to
    // spare and in steps of a sixteenth, so that moves rarely change the scale.
    constexpr qreal kRoom = 1.0 / 16, kSpare = 1.0 / 32;
    qreal x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    auto reach = [&](const QPointF& p) {
        x0 = qMin(x0, p.x());
        y0 = qMin(y0, p.y());
        x1 = qMax(x1, p.x());
        y1 = qMax(y1, p.y());
    };
    switch (sc.shape) {
    case Shape::Grid: for (const QPointF& p : grid) reach(p); break;
    case Shape::Corners: for (const QPointF& p : corners) reach(p); break;
    case Shape::Frame: for (const QPointF& p : curve) reach(p); break;
    }
    // Bounds are rounded outward to sixteenths after kSpare of slack, and always reach at least
    // one sixteenth beyond the unit square. For example, x1 = 1.02 gives ceil(1.05125 / 0.0625) =
    // 17 sixteenths, 1.0625, the same as x1 = 1, so a small move keeps the scale.
    auto down = [&](qreal v) { return qMin(-kRoom, std::floor((v - kSpare) / kRoom) * kRoom); };
    auto up = [&](qreal v) { return qMax(1 + kRoom, std::ceil((v + kSpare) / kRoom) * kRoom); };
    // While a drag runs the scale stays: the pointer keeps its place on the warp.
    const bool keepFrame = (m_gesture.active || m_preview.kind != Preview::Kind::None) && m_scene.window == w &&
                           m_scene.shape == sc.shape && m_scene.raw == sc.raw;
    sc.frame = keepFrame ? m_scene.frame : frameRect(QRectF(QPointF(down(x0), down(y0)), QPointF(up(x1), up(y1))));
    const QRectF& f = sc.frame;
    auto toView = [&f](const QPointF& u) { return QPointF(f.left() + u.x() * f.width(), f.top() + u.y() * f.height()); };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const size_t i = size_t(gridIndex(c, r));
            sc.grid[i] = toView(grid[i]);
            // Only the grid shape has per-point handles, chosen by the table; the corner and frame
            // shapes draw a handle on every point in their paint helpers.
            sc.handle[i] = sc.shape == Shape::Grid && selectable(sc.table, c, r);
        }
    for (size_t i = 0; i < 4; ++i)
        sc.corners[i] = toView(corners[i]);
    for (size_t i = 0; i < 12; ++i)
        sc.curve[i] = toView(curve[i]);
    const ToolWindowState& t = st.tool[w];
    // The tool's selection is clamped into the grid so the lookups below stay in range.
    sc.selColumn = qBound(0, int(t.warpColumn), kColumns - 1);
    sc.selRow = qBound(0, int(t.warpRow), kRows - 1);
    switch (sc.shape) {
    case Shape::Grid: sc.selected = sc.grid[size_t(gridIndex(sc.selColumn, sc.selRow))]; break;
    case Shape::Corners: sc.selected = sc.corners[size_t(cornerIndex(sc.selColumn, sc.selRow))]; break;
    case Shape::Frame: sc.selected = sc.curve[size_t(curveIndex(sc.selColumn, sc.selRow))]; break;
    }
    const int n = levelCount(st, w);
    sc.marks.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const GridLevelEntry& e = st.gridLevels[w][i];
        // Each mark sits on its crossing; its line points by how far each level is from 50, scaled
        // by kLevelScale.
        sc.marks.push_back({crossingAt(f, e.column, e.row),
                            QPointF((int(e.xLevel) - 50) * kLevelScale, (int(e.yLevel) - 50) * kLevelScale)});
    }
    QPoint cursor(t.gridCursorX, t.gridCursorY);
    // While the cursor is dragged, the preview's crossing is shown instead of the stored one.
    if (m_preview.kind == Preview::Kind::Cursor)
        cursor = QPoint(m_preview.value.x, m_preview.value.y);
    sc.cursor = crossingAt(f, cursor.x(), cursor.y());
    if (m_raw)
        sc.caption = QStringLiteral("Window %1   Raw Grid   crossing %2, %3   %4 entries")
                         .arg(w + 1).arg(cursor.x()).arg(cursor.y()).arg(n);
    else {
        // The caption names the point that moves (the one the ring marks):
        // a selection off the WALL frame or between the corners moves a
        // frame point or a corner.
        int column = sc.selColumn, row = sc.selRow;
        if (sc.shape == Shape::Frame) {
            // On the frame shape the selection moves the nearest frame point, so the caption names
            // that point's own grid place.
            curvePosition(curveIndex(column, row), &column, &row);
        } else if (sc.shape == Shape::Corners) {
            // On the corner shape the caption names the corner's grid place, the first or last
            // column and row.
            const int i = cornerIndex(column, row);
            column = i & 1 ? kColumns - 1 : 0;
            row = i & 2 ? kRows - 1 : 0;
        }
        sc.caption = QStringLiteral("Window %1   %2   point %3, %4")
                         .arg(w + 1)
                         .arg(QLatin1String(modeName(sc.table, sc.shape == Shape::Corners)))
                         .arg(column)
                         .arg(row);
    }
    return sc;
}

// Lays what the drag aims at over the copied values: a point of the target's shape, or a whole row
// or column of the grid. A cursor preview leaves all values alone.
void WarpView::applyPreview(std::array<Point16, kGridPoints>* grid, std::array<Point16, 4>* corners,
                            std::array<Point16, 12>* curve) const
{
    const Preview& p = m_preview;
    switch (p.kind) {
    case Preview::Kind::None:
    case Preview::Kind::Cursor:
        return;
    case Preview::Kind::Point:
        // A corner index is masked to 0..3 and a frame index taken modulo 12, so any index stays
        // in range; a grid index out of range is ignored.
        if (p.target == Target::Corner)
            (*corners)[size_t(p.index & 3)] = p.value;
        else if (p.target == Target::Curve)
            (*curve)[size_t(unsigned(p.index) % 12)] = p.value;
        else if (p.index >= 0 && p.index < kGridPoints)
            (*grid)[size_t(p.index)] = p.value;
        return;
    case Preview::Kind::Row:
    case Preview::Kind::Column:
        break;
    }
    if (p.index < 0 || p.index >= kGridPoints)
        return;
    // The line moves by what the held point moved; each point stops at the
    // ends of its range, as in the box.
    const Point16 held = (*grid)[size_t(p.index)];
    const int dx = int(p.value.x) - held.x, dy = int(p.value.y) - held.y;
    const bool row = p.kind == Preview::Kind::Row;
    const int n = row ? kColumns : kRows;
    for (int k = 0; k < n; ++k) {
        // A row preview walks the columns of the held point's row (index / kColumns); a column
        // preview walks the rows of its column (index % kColumns).
        Point16& v = (*grid)[size_t(row ? gridIndex(k, p.index / kColumns) : gridIndex(p.index % kColumns, k))];
        v.x = uint16_t(qBound(0, v.x + dx, int(kPointLimit)));
        v.y = uint16_t(qBound(0, v.y + dy, int(kPointLimit)));
    }
}

// Setting a preview of kind None puts the stored values back on screen.
void WarpView::setPreview(const Preview& preview)
{
    m_preview = preview;
    storeChanged();
}

// The union of a pad box round each point; an empty list gives a null rectangle.
QRectF WarpView::around(std::initializer_list<QPointF> pts) const
{
    QRectF r;
    for (const QPointF& p : pts) {
        const QRectF box(p.x() - kPad, p.y() - kPad, 2 * kPad, 2 * kPad);
        r = r.isNull() ? box : r.united(box);
    }
    return r;
}

QRegion WarpView::diff(const Scene& a, const Scene& b) const
{
    // A change of window, shape, table, mode or frame moves everything, so the whole widget is
    // repainted.
    if (a.window != b.window || a.shape != b.shape || a.table != b.table || a.raw != b.raw || a.frame != b.frame)
        return QRegion(rect());
    QRegion dirty;
    auto add = [&dirty](const QRectF& r) { dirty += r.toAlignedRect(); };

    // A moved point drags the lines that meet in it: each line's strip is repainted.
    // A long slanted line is covered by a chain of small boxes, not by one big one.
    auto segment = [&](const QPointF& p, const QPointF& q) {
        const QPointF d = q - p;
        const int pieces = qBound(1, int((qAbs(d.x()) + qAbs(d.y())) / (16 * kPad)), 6);
        for (int k = 0; k < pieces; ++k)
            add(around({p + d * (qreal(k) / pieces), p + d * (qreal(k + 1) / pieces)}));
    };
    auto edge = [&](const QPointF& a1, const QPointF& b1, const QPointF& a2, const QPointF& b2) {
        segment(a1, a2);
        segment(b1, b2);
    };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const size_t i = size_t(gridIndex(c, r));
            if (a.grid[i] == b.grid[i] && a.handle[i] == b.handle[i])
                continue;
            // Both the old and the new place of the point are repainted.
            add(around({a.grid[i], b.grid[i]}));
            // The four grid neighbours; for each one that exists, the old and new lines to it are
            // repainted.
            const int nc[4] = {c - 1, c + 1, c, c};
            const int nr[4] = {r, r, r - 1, r + 1};
            for (int k = 0; k < 4; ++k) {
                if (nc[k] < 0 || nc[k] >= kColumns || nr[k] < 0 || nr[k] >= kRows)
                    continue;
                const size_t j = size_t(gridIndex(nc[k], nr[k]));
                edge(a.grid[i], b.grid[i], a.grid[j], b.grid[j]);
            }
        }
    // Corners and the frame are closed polygons, so a moved point repaints the edges to both its
    // neighbours in drawing order.
    auto cycle = [&](const auto& oldPts, const auto& newPts, const int* order, int n) {
        for (int i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            if (oldPts[k] == newPts[k])
                continue;
            for (int d : {-1, +1}) {
                const size_t j = size_t(neighbourInCycle(order, n, i, d));
                edge(oldPts[k], newPts[k], oldPts[j], newPts[j]);
            }
        }
    };
    cycle(a.corners, b.corners, kCornerOrder, 4);
    cycle(a.curve, b.curve, kFrameOrder, 12);
    // The ring is repainted at both its old and its new place when the selected position or the
    // selection changes.
    if (a.selected != b.selected || a.selColumn != b.selColumn || a.selRow != b.selRow) {
        add(around({a.selected}));
        add(around({b.selected}));
    }
    if (a.cursor != b.cursor) {
        for (const QPointF& c : {a.cursor, b.cursor}) {
            // The cursor's dotted lines cross the whole frame, so full-width and full-height
            // strips round the old and the new cursor are repainted.
            add(QRectF(a.frame.left() - kPad, c.y() - kPad, a.frame.width() + 2 * kPad, 2 * kPad));
            add(QRectF(c.x() - kPad, a.frame.top() - kPad, 2 * kPad, a.frame.height() + 2 * kPad));
        }
    }
    // Only marks found in one scene and not the other are repainted; unchanged marks are skipped.
    if (a.marks != b.marks) {
        auto markBox = [this](const Mark& m) { return around({m.at, m.at + m.level}); };
        for (const Mark& m : a.marks)
            if (std::find(b.marks.begin(), b.marks.end(), m) == b.marks.end())
                add(markBox(m));
        for (const Mark& m : b.marks)
            if (std::find(a.marks.begin(), a.marks.end(), m) == a.marks.end())
                add(markBox(m));
    }
    if (a.caption != b.caption)
        add(captionRect());
    return dirty;
}

// Called on every store change; when nothing visible differs the region is empty and no repaint is
// asked for.
void WarpView::storeChanged()
{
    Scene next = build();
    m_lastDirty = diff(m_scene, next);
    m_scene = std::move(next);
    if (!m_lastDirty.isEmpty())
        update(m_lastDirty);
}

void WarpView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The frame depends on the widget size, so the scene is rebuilt and the whole widget counts as
    // dirty.
    m_scene = build();
    m_lastDirty = QRegion(rect());
}

bool WarpView::inPaint(std::initializer_list<QPointF> pts) const
{
    // Compares against the region of the paint event being served, set in paintEvent.
    return m_paintRegion.intersects(around(pts).toAlignedRect());
}

void WarpView::paintEvent(QPaintEvent* e)
{
    // The first paint may come before any store change, so the scene is built here if it never
    // was.
    if (m_scene.window < 0)
        m_scene = build();
    m_paintRegion = e->region();
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kNominal, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // The dashed rectangle is the nominal output, the unit square, behind the warp.
    p.drawRect(m_scene.frame);

    switch (m_scene.shape) {
    case Shape::Grid: paintGrid(p); break;
    case Shape::Corners: paintCorners(p); break;
    case Shape::Frame: paintFrame(p); break;
    }
    // Level marks are drawn in point mode too, whenever the window has any.
    if (m_scene.raw || !m_scene.marks.empty())
        paintRaw(p);
    // The selection ring is drawn last so it lies over every line and handle.
    if (!m_scene.raw)
        paintHandle(p, m_scene.selected, true);

    p.setPen(kCaption);
    p.drawText(captionRect(), Qt::AlignCenter, m_scene.caption);
}

void WarpView::paintGrid(QPainter& p)
{
    // Only the mesh lines and points inside the area being repainted are
    // drawn: while a key is held that is a few of them.
    p.setPen(QPen(m_scene.raw ? kNominal : kMesh, 1));
    auto line = [&](size_t i, size_t j) {
        if (inPaint({m_scene.grid[i], m_scene.grid[j]}))
            p.drawLine(m_scene.grid[i], m_scene.grid[j]);
    };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            if (c + 1 < kColumns)
                line(size_t(gridIndex(c, r)), size_t(gridIndex(c + 1, r)));
            if (r + 1 < kRows)
                line(size_t(gridIndex(c, r)), size_t(gridIndex(c, r + 1)));
        }
    p.setPen(Qt::NoPen);
    p.setBrush(kDot);
    // In raw-grid mode the warp is only the background of the levels.
    for (size_t i = 0; i < m_scene.grid.size(); ++i)
        if ((!m_scene.handle[i] || m_scene.raw) && inPaint({m_scene.grid[i]}))
            p.drawEllipse(m_scene.grid[i], 1.6, 1.6);
    for (size_t i = 0; i < m_scene.grid.size(); ++i)
        if (m_scene.handle[i] && !m_scene.raw && inPaint({m_scene.grid[i]}))
            paintHandle(p, m_scene.grid[i], false);
}

void WarpView::paintCorners(QPainter& p)
{
    QPolygonF quad;
    for (int i : kCornerOrder)
        quad << m_scene.corners[size_t(i)];
    // In raw-grid mode the outline is dimmed like the grid.
    p.setPen(QPen(m_scene.raw ? kNominal : kOutline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(quad);
    if (!m_scene.raw)
        for (const QPointF& c : m_scene.corners)
            paintHandle(p, c, false);
}

void WarpView::paintFrame(QPainter& p)
{
    QPolygonF frame;
    for (int i : kFrameOrder)
        frame << m_scene.curve[size_t(i)];
    p.setPen(QPen(m_scene.raw ? kNominal : kOutline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(frame);
    if (!m_scene.raw)
        for (const QPointF& c : m_scene.curve)
            paintHandle(p, c, false);
}

// Marks are drawn in both modes; the cursor lines and ring only in raw-grid mode.
void WarpView::paintRaw(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    for (const Mark& m : m_scene.marks) {
        p.setPen(QPen(kLevelMark, 2));
        p.drawLine(m.at, m.at + m.level);
        p.setPen(Qt::NoPen);
        p.setBrush(kLevelMark);
        p.drawEllipse(m.at, 3, 3);
        // The brush is cleared after each dot so the next line is not filled.
        p.setBrush(Qt::NoBrush);
    }
    if (!m_scene.raw)
        return;
    const QRectF f = m_scene.frame;
    const QPointF c = m_scene.cursor;
    p.setPen(QPen(kCursor, 1, Qt::DotLine));
    p.drawLine(QPointF(f.left(), c.y()), QPointF(f.right(), c.y()));
    p.drawLine(QPointF(c.x(), f.top()), QPointF(c.x(), f.bottom()));
    p.setPen(QPen(kCursor, 2));
    p.drawEllipse(c, kSelected - 1, kSelected - 1);
}

void WarpView::paintHandle(QPainter& p, const QPointF& at, bool selected)
{
    if (selected) {
        p.setPen(QPen(kSelectedRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at, kSelected, kSelected);
        p.setPen(Qt::NoPen);
        p.setBrush(kSelectedCore);
        p.drawEllipse(at, kHandle, kHandle);
        return;
    }
    // The background-coloured outline keeps a handle apart from the lines that meet in it.
    p.setPen(QPen(kBackground, 1));
    p.setBrush(kHandleFill);
    p.drawEllipse(at, kHandle, kHandle);
}

// The inverse of crossingAt: the pointer's fraction of the frame in output pixels, divided by the
// spacing and rounded to the nearest crossing. A pointer left of or above the frame gives column
// or row 0; there is no upper clamp.
QPoint WarpView::crossingUnder(const QPointF& at) const
{
    const QRectF f = m_scene.frame;
    int ow, oh;
    outputSize(&ow, &oh);
    const int column = int(std::lround((at.x() - f.left()) / f.width() * ow / kRawGridSpacing));
    const int row = int(std::lround((at.y() - f.top()) / f.height() * oh / kRawGridSpacing));
    return QPoint(qMax(0, column), qMax(0, row));
}

bool WarpView::event(QEvent* e)
{
    // A greyed picture takes no press; it says why instead of staying mute.
    if (!isEnabled() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::Wheel)) {
        // Qt delivers no press or wheel to a disabled widget, so event() is where the reason can
        // still be sent: first the view's own refusal, else the greyed reason.
        QString why = refusal(e->type() == QEvent::Wheel);
        if (why.isEmpty())
            why = greyReason(this);
        if (!why.isEmpty())
            emit refused(why);
    }
    return QWidget::event(e);
}

void WarpView::mousePressEvent(QMouseEvent* e)
{
    // During a gesture every press is swallowed; only the right button does something, cancelling
    // the drag.
    if (m_gesture.active) {
        // The right button during a drag takes the point back.
        if (e->button() == Qt::RightButton)
            endGesture(true);
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    e->accept();
    if (m_scene.window < 0)
        m_scene = build();
    const QPointF at = e->position();
    int bestColumn = -1, bestRow = -1;
    if (m_raw) {
        const QPoint c = crossingUnder(at);
        bestColumn = c.x();
        bestRow = c.y();
    } else {
        // The nearest handle of the current shape within reach.
        qreal best = kPickRadius * kPickRadius;
        auto consider = [&](const QPointF& p, int column, int row) {
            const QPointF d = p - at;
            const qreal dist = d.x() * d.x() + d.y() * d.y();
            if (dist <= best) {
                best = dist;
                bestColumn = column;
                bestRow = row;
            }
        };
        switch (m_scene.shape) {
        case Shape::Grid:
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kColumns; ++c)
                    if (m_scene.handle[size_t(gridIndex(c, r))])
                        consider(m_scene.grid[size_t(gridIndex(c, r))], c, r);
            break;
        case Shape::Corners:
            for (int i = 0; i < 4; ++i)
                consider(m_scene.corners[size_t(i)], i & 1 ? 16 : 0, i & 2 ? 8 : 0);
            break;
        case Shape::Frame:
            for (int i = 0; i < 12; ++i) {
                int c, r;
                curvePosition(i, &c, &r);
                consider(m_scene.curve[size_t(i)], c, r);
            }
            break;
        }
    }
    // A press out of reach of every handle does nothing.
    if (bestColumn < 0)
        return;
    // The refusal is checked only once something was hit, so a miss stays silent.
    const QString why = refusal();
    if (!why.isEmpty()) {
        emit refused(why);
        return;
    }
    // The click goes out before dragStarted, so the selection is in place when the drag begins.
    if (m_raw)
        emit crossingClicked(bestColumn, bestRow);
    else
        emit pointClicked(bestColumn, bestRow);
    m_gesture = Gesture();
    m_gesture.active = true;
    m_gesture.press = m_gesture.last = at;
    m_gesture.mods = e->modifiers();
    // In raw-grid mode the pressed crossing counts as already reported, and in point mode the zero
    // offset does, so a press without motion sends no drag.
    m_gesture.reported = m_raw ? QPoint(bestColumn, bestRow) : QPoint(0, 0);
    // Esc, Shift and a change of window reach the drag whatever has the focus.
    qApp->installEventFilter(this);
    emit dragStarted();
}

// Reports the pointer's offset from the press point. For example, with Shift an offset of (30,
// -10) becomes (30, 0); with a frame 400 wide that is 30 / 400 * 1920 = 144 warp units. Nothing is
// sent unless the rounded value changed.
void WarpView::followPointer(const QPointF& at, Qt::KeyboardModifiers mods)
{
    m_gesture.last = at;
    m_gesture.mods = mods;
    QPointF d = at - m_gesture.press;
    if (mods & Qt::ShiftModifier) {
        // Along the axis the pointer has moved most.
        if (qAbs(d.x()) >= qAbs(d.y()))
            d.setY(0);
        else
            d.setX(0);
    }
    QPoint now;
    if (m_raw) {
        // In raw-grid mode the locked position is turned into the crossing under it instead of an
        // offset.
        now = crossingUnder(m_gesture.press + d);
    } else {
        // Warp units are pixels of the output the picture is drawn for.
        const QRectF f = m_scene.frame;
        now = QPoint(int(std::lround(d.x() / f.width() * kUnitsAcross)), int(std::lround(d.y() / f.height() * kUnitsDown)));
    }
    if (now == m_gesture.reported)
        return;
    m_gesture.reported = now;
    if (m_raw)
        emit crossingDragged(now.x(), now.y());
    else
        emit pointDragged(now);
}

void WarpView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_gesture.active)
        return QWidget::mouseMoveEvent(e);
    e->accept();
    followPointer(e->position(), e->modifiers());
}

void WarpView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_gesture.active || e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    e->accept();
    // The release position is reported before the gesture ends, so its last step is not lost.
    followPointer(e->position(), e->modifiers());
    endGesture(false);
}

void WarpView::endGesture(bool cancelled)
{
    // Ending twice does nothing, so a release after Esc or a hide sends no second signal.
    if (!m_gesture.active)
        return;
    m_gesture.active = false;
    qApp->removeEventFilter(this);
    if (cancelled)
        emit dragCancelled();
    else
        emit dragEnded();
}

void WarpView::hideEvent(QHideEvent* e)
{
    // Another page: the drag ends where the pointer left it.
    endGesture(false);
    QWidget::hideEvent(e);
}

bool WarpView::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_gesture.active)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        // Esc is eaten on press and release alike so nothing else reacts to it; only the press
        // cancels.
        if (k->key() == Qt::Key_Escape) {
            if (e->type() == QEvent::KeyPress)
                endGesture(true);
            return true;
        }
        if (k->key() == Qt::Key_Shift) {
            // Shift pressed or let go with the pointer still: the lock follows at once.
            followPointer(m_gesture.last, k->modifiers());
            return false;
        }
        // A window chosen by key ends the drag first: its last position goes
        // out before the window changes (or the change waits for the box).
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // The drag ends with its last position on a Ctrl+Alt key press, and the key then goes on
        // to its usual handler.
        if (e->type() == QEvent::KeyPress && (k->modifiers() & ctrlAlt) == ctrlAlt)
            endGesture(false);
        return false;
    }
    // Leaving the application, or this widget's own top-level window, ends the drag where it
    // stands.
    case QEvent::ApplicationDeactivate:
        endGesture(false);
        return false;
    case QEvent::WindowDeactivate:
        if (watched == window())
            endGesture(false);
        return false;
    default:
        return false;
    }
}

void WarpView::wheelEvent(QWheelEvent* e)
{
    e->accept();
    // The wheel is swallowed in raw-grid mode, during a drag and before any scene exists.
    if (m_raw || m_gesture.active || m_scene.window < 0)
        return;
    // Only over the selected point.
    const QPointF d = e->position() - m_scene.selected;
    if (d.x() * d.x() + d.y() * d.y() > kPickRadius * kPickRadius) {
        // Ignored away from the selected point, so the wheel reaches whatever lies under the view.
        e->ignore();
        return;
    }
    const QPoint a = e->angleDelta();
    // Shift, or a purely sideways turn, moves the point across; the vertical delta is used
    // whenever it is non-zero.
    const bool horizontal = (e->modifiers() & Qt::ShiftModifier) || (a.y() == 0 && a.x() != 0);
    // Away from the user (or left): up, or left; towards: down, or right.
    m_wheelRest += a.y() != 0 ? a.y() : a.x();
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    if (notches == 0)
        return;
    // The refusal is checked only for a whole notch, so part turns send no message.
    const QString why = refusal(true);
    if (!why.isEmpty()) {
        emit refused(why);
        return;
    }
    // The sign is flipped: a turn away from the user, with positive delta, steps up or left.
    emit wheelStep(horizontal, -notches);
}

} // namespace mx
