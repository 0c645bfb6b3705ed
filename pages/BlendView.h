#pragma once
// A picture of the blending of the active window's output: the output
// rectangle to scale with the four blend zones and their shifts (Blend 1),
// or the nine black-level zones and the corner and edge-mask points
// (Blend 2). It is a view of the store: it repaints from the records and
// sends nothing; a click on a zone or point asks the page to select it.
#include <QStringList>
#include <QWidget>

namespace mx {

class Session;

class BlendView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Edges, Points };
    enum Group { Offset, Corner, Mask };

    BlendView(Session& session, Kind kind, QWidget* parent = nullptr);

    // Blend 1: the edge whose bars were used last (-1: none).
    void setEdge(int edge);
    int edge() const { return m_edge; }
    // Blend 2: which groups are drawn, and the group used last.
    void setGroupsShown(bool offset, bool corner);
    void setGroup(Group g);

    // Where the output rectangle is drawn.
    QRectF pictureRect() const;
    // Where a corner or mask point is drawn: its place, or the nearest place
    // inside the view when it lies beyond (*outside then true).
    QPointF drawnPosition(Group g, int tag, bool* outside = nullptr) const;

signals:
    // A click near a zone or point of a shown group.
    void picked(int group, int tag);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The output rectangle on screen and the output size it stands for.
    // caption (may be null): where the caption goes.
    QRectF outputRect(int* width, int* height, bool* known, QRectF* caption) const;
    QStringList captionLines(bool known, int width, int height) const;
    void paintEdges(class QPainter& p, const QRectF& r, double scale);
    void paintPoints(class QPainter& p, const QRectF& r, double scale);
    // Zone rectangles by offset Tag (3 x 3, row by row).
    QRectF zoneRect(const QRectF& r, double scale, int tag) const;
    // Screen position of a corner (Corner) or mask (Mask) point by Tag.
    QPointF pointPos(const QRectF& r, double scale, Group g, int tag) const;
    QPointF drawnPos(const QRectF& r, double scale, Group g, int tag, bool* outside) const;

    Session& m_session;
    Kind m_kind;
    int m_edge = -1;
    bool m_offsetShown = true;
    bool m_cornerShown = true;
    Group m_group = Offset;
};

} // namespace mx
