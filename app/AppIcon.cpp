/*
 * Builds icons that are drawn by plain functions at whatever size is asked for, instead of being
 * loaded from image files. PaintedIcon holds a drawing function and the side of the square that
 * function draws in, measured in units. paint() fits the largest centred square into the target
 * rectangle and maps units to pixels before calling the function. pixmap() runs paint() on a
 * transparent pixmap. appIcon and dropDownIcon each pair one drawing function with its unit size
 * and a key.
 */
#include "app/AppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace mx {

namespace {

// Paints its picture in a square of `units` units, centred in the rectangle
// asked for and scaled to it.
class PaintedIcon : public QIconEngine {
public:
    using Painter = void (*)(QPainter*, QIcon::Mode);
    PaintedIcon(Painter painter, qreal units, QString key) : m_painter(painter), m_units(units), m_key(std::move(key)) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The square's side is the shorter edge. For a 100×60 rectangle and a 64-unit picture,
        // side is 60, the origin moves 20 to the right, and each unit becomes 60/64 of a pixel.
        const qreal side = qMin(rect.width(), rect.height());
        // The transform and brush set here are undone by restore(), so the caller's painter is
        // left unchanged.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        p->scale(side / m_units, side / m_units);
        m_painter(p, mode);
        p->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // Corners outside the centred square stay transparent.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)};
    }

    QIconEngine* clone() const override { return new PaintedIcon(m_painter, m_units, m_key); }
    QString key() const override { return m_key; }

private:
    Painter m_painter;
    qreal m_units;
    QString m_key;
};

// Draws on a 64-unit grid. The shapes are drawn in order, so each one covers those before it.
void paintBox(QPainter* p, QIcon::Mode)
{
    struct Shape {
        qreal x, y, w, h, r;
        QRgb colour;
    };
    static constexpr Shape kShapes[] = {
        {3, 12, 58, 40, 5, 0x2b3a4a},    // the box
        {8, 17, 23, 14, 1.5, 0x4fa3e0},  // its four windows
        {33, 17, 23, 14, 1.5, 0x6cc46a},
        {8, 33, 23, 14, 1.5, 0xf0a940},
        {33, 33, 23, 14, 1.5, 0xd9534f},
        {14, 54, 36, 4, 2, 0x2b3a4a},    // the stand
    };
    for (const Shape& s : kShapes) {
        p->setBrush(QColor(s.colour));
        p->drawRoundedRect(QRectF(s.x, s.y, s.w, s.h), s.r, s.r);
    }
}

void paintDropDown(QPainter* p, QIcon::Mode mode)
{
    // A disabled icon gets a second colour; every other mode uses the first.
    p->setBrush(mode == QIcon::Disabled ? QColor(0xa0a0a0) : QColor(0x404040));
    const QPointF triangle[] = {{4, 6}, {12, 6}, {8, 11}};
    p->drawPolygon(triangle, 3);
}

} // namespace

QIcon appIcon()
{
    // The 64 must match the grid that paintBox draws on, or the picture will not fill the square.
    return QIcon(new PaintedIcon(paintBox, 64, QStringLiteral("morvex-app")));
}

QIcon dropDownIcon()
{
    // The 16 matches the 16-unit grid of paintDropDown's triangle.
    return QIcon(new PaintedIcon(paintDropDown, 16, QStringLiteral("morvex-drop-down")));
}

} // namespace mx
