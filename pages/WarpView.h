#pragma once
// The active window's warp as a picture: the 17 x 9 grid (or the four
// corners, or the WALL frame) with every point at its stored offset, the
// points the current mode can select drawn as handles, the selected one
// highlighted, and the raw-grid levels as marks. It only reads the store;
// a click near a handle asks the page to select that point, as the point
// buttons would. After a change only the parts that moved are repainted.
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <array>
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
    // The area repainted by the last storeChanged() (empty: nothing changed).
    QRegion lastDirty() const { return m_lastDirty; }

signals:
    void pointClicked(int column, int row);
    void crossingClicked(int column, int row);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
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

    Session& m_s;
    bool m_raw = false;
    Scene m_scene;
    QRegion m_lastDirty;
    QRegion m_paintRegion;
};

} // namespace mx
