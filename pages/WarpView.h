#pragma once
// The active window's warp as a picture: the 17 x 9 grid (or the four
// corners, or the WALL frame) with every point at its stored offset, the
// points the current mode can select drawn as handles, the selected one
// highlighted, and the raw-grid levels as marks. It only reads the store
// (and, during a drag, where the page shows the moved point before the box
// has it); a click near a handle asks the page to select that point, as the
// point buttons would, and a drag from there tells the page where the
// pointer is. After a change only the parts that moved are repainted.
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include "model/Records.h"
#include "model/WarpGeometry.h"

#include <array>
#include <functional>
#include <vector>

namespace mx {

class Session;

class WarpView : public QWidget {
    Q_OBJECT
public:
    explicit WarpView(Session& session, QWidget* parent = nullptr);

    // Raw-grid mode: the crossings of the raw grid are what a click picks.
    void setRawGridMode(bool on);
    bool rawGridMode() const { return m_raw; }
    // Re-reads the store and repaints what differs from the last picture.
    void storeChanged();

    // Where a grid position or a raw-grid crossing is drawn (for tests and clicks).
    QPointF pointPosition(int column, int row) const;
    QPointF crossingPosition(int column, int row) const;
    // The line under the picture: window, mode and the point that moves.
    QString caption() const { return m_scene.caption; }
    // Where the selected point is drawn now.
    QPointF selectedPosition() const { return m_scene.selected; }
    // The area repainted by the last storeChanged() (empty: nothing changed).
    QRegion lastDirty() const { return m_lastDirty; }

    // Where a drag shows what it moves before the box holds it: a point at
    // `value`, a row or column moved with the point at `index`, or the
    // raw-grid cursor at column value.x, row value.y.
    struct Preview {
        enum class Kind { None, Point, Row, Column, Cursor };
        Kind kind = Kind::None;
        warp::Target target = warp::Target::Grid;
        int index = 0;  // the moved point: corner, WALL point or grid index
        Point16 value{};
    };
    void setPreview(const Preview& preview);
    // Asked at every press and wheel turn: why the picture takes none now
    // (empty: it takes it).
    void setGate(std::function<QString(bool wheel)> why) { m_gate = std::move(why); }
    // A press is held in the picture (the button not yet let go).
    bool dragging() const { return m_gesture.active; }

signals:
    void pointClicked(int column, int row);
    void crossingClicked(int column, int row);
    // A drag from the point or crossing just clicked: the pointer's way from
    // the press in warp units (Shift held: along the axis it moved most) ...
    void dragStarted();
    void pointDragged(QPoint offset);
    // ... or, in raw-grid mode, the crossing under it.
    void crossingDragged(int column, int row);
    // The button let go, the page left or the window given up: the last
    // position stands.
    void dragEnded();
    // Esc or the right button during the drag: back to where it started.
    void dragCancelled();
    // Wheel notches over the selected point: +1 a step down (or right), -1 up (or left).
    void wheelStep(bool horizontal, int notches);
    // A press or wheel turn the picture did not take, and why.
    void refused(const QString& why);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    enum class Shape { Grid, Corners, Frame };
    struct Mark {
        QPointF at;
        QPointF level;  // offset of the level arrow
        bool operator==(const Mark& o) const { return at == o.at && level == o.level; }
    };
    // Everything the picture shows, in widget coordinates.
    struct Scene {
        int window = -1;
        Shape shape = Shape::Grid;
        int table = 5;
        bool raw = false;
        QRectF frame;
        std::array<QPointF, 153> grid{};
        std::array<QPointF, 4> corners{};
        std::array<QPointF, 12> curve{};
        std::array<bool, 153> handle{};
        int selColumn = 0, selRow = 0;
        QPointF selected;
        QPointF cursor;
        std::vector<Mark> marks;
        QString caption;
    };

    Scene build() const;
    QRectF frameRect(const QRectF& bounds) const;
    QRectF currentFrame() const;
    QPointF crossingAt(const QRectF& frame, int column, int row) const;
    void outputSize(int* w, int* h) const;
    QRegion diff(const Scene& a, const Scene& b) const;
    QRectF around(std::initializer_list<QPointF> pts) const;
    QRectF captionRect() const;
    // Whether the box around the points meets the area being repainted.
    bool inPaint(std::initializer_list<QPointF> pts) const;
    void paintGrid(QPainter& p);
    void paintCorners(QPainter& p);
    void paintFrame(QPainter& p);
    void paintRaw(QPainter& p);
    void paintHandle(QPainter& p, const QPointF& at, bool selected);

    // The drag's preview put in place of the stored values it moves.
    void applyPreview(std::array<Point16, warp::kGridPoints>* grid, std::array<Point16, 4>* corners,
                      std::array<Point16, 12>* curve) const;
    // The crossing under a place in the picture.
    QPoint crossingUnder(const QPointF& at) const;
    // Where the pointer is, as the drag reports it.
    void followPointer(const QPointF& at, Qt::KeyboardModifiers mods);
    void endGesture(bool cancelled);
    QString refusal(bool wheel = false) const { return m_gate ? m_gate(wheel) : QString(); }

    struct Gesture {
        bool active = false;
        QPointF press;  // where the button went down
        QPointF last;   // where the pointer was last
        Qt::KeyboardModifiers mods;
        QPoint reported{-100000, -100000};  // the offset or crossing last told
    };

    Session& m_s;
    Gesture m_gesture;
    Preview m_preview;
    std::function<QString(bool)> m_gate;
    int m_wheelRest = 0;  // eighths of a degree not yet a whole notch
    bool m_raw = false;
    Scene m_scene;
    QRegion m_lastDirty;
    QRegion m_paintRegion;
};

} // namespace mx
