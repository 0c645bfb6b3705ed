#pragma once
// The window is drawn in fixed pixels made for one font. These tell how much
// room each control's text needs in the font and style in use, find the
// controls whose text is cut, and grow a fixed-pixel form as far as the font
// needs, so no user's font choice cuts a caption.
#include <QList>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>

class QWidget;

namespace mx {

// A control whose text needs more room than it shows.
struct TextCut {
    QPointer<QWidget> widget;
    QString text;
    QSize need;
    QSize have;
};

// The room the text of w needs, with the style's own margins (the label,
// button, radio or check box, group title, every combo item, every tab of a
// tab bar). Invalid for a control without text. *text: the text measured.
QSize textNeed(const QWidget* w, QString* text = nullptr);

// Every visible control under root whose text needs more room than the part
// of it that is on screen (its own rectangle cut by every parent's).
QList<TextCut> cutTexts(QWidget* root);

// "PicturePage/GBRotation/BtnRot5 'HV Mirror': needs 72x18, has 59x26".
QString describeCut(const TextCut& cut);

// How much a form drawn in fixed pixels must grow across and down so every
// text under root has its room: (1, 1) when everything fits as drawn.
QSizeF textScale(QWidget* root);

// Moves and sizes every child placed by hand under root by scale (children
// of a layout follow their layout). The root's own size is the caller's.
void scaleChildren(QWidget* root, const QSizeF& scale);

// Scales a length of a form as scaleChildren scales its places.
inline int scaled(int v, qreal f)
{
    return f == 1.0 ? v : int(v * f + 0.5);
}

} // namespace mx
