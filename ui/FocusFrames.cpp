#include "ui/FocusFrames.h"

#include "ui/Contrast.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace mx {

namespace {

// What a state is drawn with where the palette is dark: the theme's highlight,
// lightened until it stands out 3.4:1 from the plain control (a little over
// the 3:1 a state needs, as the style shades its fills).
constexpr double kStateContrast = 3.4;

QColor stateColour(const QPalette& pal, QPalette::ColorRole against)
{
    return standingOut(pal.color(QPalette::Active, QPalette::Highlight), pal.color(against), kStateContrast);
}

class FocusFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w = nullptr) const override
    {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
        if (cc == CC_ToolButton && tool && (opt->state & State_On) && isDark(opt->palette)) {
            // A pressed speed button in a dark theme: filled with the highlight, not a shade darker.
            QStyleOptionToolButton pressed(*tool);
            const QColor fill = stateColour(opt->palette, QPalette::Button);
            pressed.palette.setColor(QPalette::Button, fill);
            pressed.palette.setColor(QPalette::Window, fill);
            pressed.palette.setColor(QPalette::ButtonText, readableOn(fill));
            QProxyStyle::drawComplexControl(cc, &pressed, p, w);
            return;
        }
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (cc != CC_ScrollBar || !(opt->state & State_HasFocus) || !(opt->state & State_KeyboardFocusChange))
            return;
        // Two pixels wide, inside the bar: thin bars have no room around them.
        p->save();
        const QColor frame = isDark(opt->palette) ? stateColour(opt->palette, QPalette::Window)
                                                  : opt->palette.color(QPalette::Active, QPalette::Highlight);
        QPen pen(frame, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(opt->rect).adjusted(1, 1, -1, -1));
        p->restore();
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w = nullptr) const override
    {
        if (!isDark(opt->palette)) {
            QProxyStyle::drawPrimitive(pe, opt, p, w);
            return;
        }
        if (pe == PE_IndicatorRadioButton && (opt->state & State_On)) {
            // A checked item in a dark theme: the whole circle in the highlight.
            const QColor fill = stateColour(opt->palette, QPalette::Base);
            const QRectF r = QRectF(opt->rect).adjusted(1, 1, -1, -1);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(readableOn(fill), 1));
            p->setBrush(fill);
            p->drawEllipse(r);
            p->restore();
            return;
        }
        if (pe == PE_FrameFocusRect) {
            // The focus mark of buttons, items and fields, seen on a dark window.
            p->save();
            p->setPen(QPen(stateColour(opt->palette, QPalette::Window), 1));
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(opt->rect).adjusted(0.5, 0.5, -0.5, -0.5));
            p->restore();
            return;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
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
