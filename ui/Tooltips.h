#pragma once
// Tooltips of the window's controls: what each sets on the box. Bars add
// their current range themselves when the tip shows, so a range the model
// changes is always told right.
#include <QString>
#include <QStringList>

class QWidget;

namespace mx {

// Sets the tooltip of every named control below root that has none yet.
void applyTooltips(QWidget* root);
// The names the tooltips are kept under; a '#' stands for the number of
// one of a row of controls (BtnWin# for BtnWin1..BtnWin4).
QStringList tooltipNames();

// What a page shows for "nothing there" (no signal, no timing).
inline QString noSignalText()
{
    return QStringLiteral("- - - -");
}
// Its meaning, shown as a tooltip over such a text.
QString noSignalTip();

} // namespace mx
