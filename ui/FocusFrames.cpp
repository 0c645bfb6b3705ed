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

// Focus that the keyboard brought: the style's focus marks show only then.
bool keyboardFocus(const QStyleOption* opt)
{
    return (opt->state & QStyle::State_HasFocus) && (opt->state & QStyle::State_KeyboardFocusChange);
}

// The highlight, or in a dark theme the colour of its states.
QColor frameColour(const QPalette& pal)
{
    return isDark(pal) ? stateColour(pal, QPalette::Window) : pal.color(QPalette::Active, QPalette::Highlight);
}

// Two pixels wide, inside the control: thin bars have no room around them.
void drawFocusFrame(const QStyleOption* opt, QPainter* p, const QColor& frame)
{
    p->save();
    QPen pen(frame, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(opt->rect).adjusted(1, 1, -1, -1));
    p->restore();
}

class FocusFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w = nullptr) const override
    {
        QProxyStyle::drawControl(ce, opt, p, w);
        // A dark theme's own focus outline of a push button is a shade of its
        // highlight that hardly shows on the dark button.
        if (ce == CE_PushButton && isDark(opt->palette) && keyboardFocus(opt))
            drawFocusFrame(opt, p, frameColour(opt->palette));
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w = nullptr) const override
    {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
        if (cc == CC_ToolButton && tool && isDark(opt->palette)) {
            // A speed button in a dark theme: pressed, it is filled with the
            // highlight, not a shade darker; its focus is the frame alone.
            QStyleOptionToolButton button(*tool);
            button.state &= ~State_HasFocus;
            QColor frame = frameColour(opt->palette);
            if (opt->state & State_On) {
                const QColor fill = stateColour(opt->palette, QPalette::Button);
                button.palette.setColor(QPalette::Button, fill);
                button.palette.setColor(QPalette::Window, fill);
                button.palette.setColor(QPalette::ButtonText, readableOn(fill));
                frame = readableOn(fill);
            }
            QProxyStyle::drawComplexControl(cc, &button, p, w);
            if (keyboardFocus(opt))
                drawFocusFrame(opt, p, frame);
            return;
        }
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (!keyboardFocus(opt))
            return;
        // Scroll bars show no focus of their own; in a dark theme the outline
        // that lists and sliders get hardly shows either.
        if (cc == CC_ScrollBar || ((cc == CC_ComboBox || cc == CC_Slider) && isDark(opt->palette)))
            drawFocusFrame(opt, p, frameColour(opt->palette));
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
            // The focus mark of buttons, items and fields, seen on a dark
            // window; like the style's own, only once the keyboard is used.
            if (!(opt->state & State_KeyboardFocusChange))
                return;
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
