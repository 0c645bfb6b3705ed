#include "ui/StatusSquare.h"

#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace mx {

StatusSquare::StatusSquare(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void StatusSquare::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    // In device pixels. At a fractional scale the square's edges fall inside
    // pixels; the last whole pixel may go to the neighbour when the
    // positions round, so the square keeps one pixel clear there.
    p.scale(1 / dpr, 1 / dpr);
    const bool whole = std::abs(dpr - std::round(dpr)) < 1e-6;
    const int w = int(std::floor(width() * dpr + 1e-6)) - (whole ? 0 : 1);
    const int h = int(std::floor(height() * dpr + 1e-6)) - (whole ? 0 : 1);
    const int line = std::max(1, int(std::lround(dpr)));
    p.fillRect(0, 0, w, h, palette().color(QPalette::Window));
    const QColor ink = palette().color(QPalette::WindowText);
    p.fillRect(0, 0, w, line, ink);
    p.fillRect(0, h - line, w, line, ink);
    p.fillRect(0, 0, line, h, ink);
    p.fillRect(w - line, 0, line, h, ink);
}

} // namespace mx
