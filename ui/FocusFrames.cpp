#include "ui/FocusFrames.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace mx {

namespace {

class FocusFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w = nullptr) const override
    {
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (cc != CC_ScrollBar || !(opt->state & State_HasFocus) || !(opt->state & State_KeyboardFocusChange))
            return;
        // Two pixels wide, inside the bar: thin bars have no room around them.
        p->save();
        QPen pen(opt->palette.color(QPalette::Active, QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(opt->rect).adjusted(1, 1, -1, -1));
        p->restore();
    }
};

} // namespace

void installFocusFrames()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || dynamic_cast<FocusFrameStyle*>(QApplication::style()))
        return;
    // A fresh copy of the current style underneath: the application deletes
    // its old style when it takes the new one.
    QApplication::setStyle(new FocusFrameStyle(QApplication::style()->name()));
}

} // namespace mx
