#pragma once
// A small square that shows a state by its colour (paintPanel sets it),
// framed by a line. At fractional scales (1.25, 1.5) a plain frame loses
// its right and bottom lines to rounding; this one draws its frame in whole
// device pixels inside what it covers, so it stays whole at every scale.
#include <QFrame>

namespace mx {

class StatusSquare : public QFrame {
    Q_OBJECT
public:
    explicit StatusSquare(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace mx
