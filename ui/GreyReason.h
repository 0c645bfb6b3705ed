#pragma once
// Why a control is grey. Code that greys a control for a reason the user
// cannot see (the box's model, a mode chosen elsewhere, no signal, no
// link) says so here; the control's tooltip then adds the reason, and a
// control inside a greyed group or page tells the group's reason. Enabling
// the control again drops the reason, so the tooltip is the normal one.
#include <QString>

class QEvent;
class QObject;
class QWidget;

namespace mx {

// Enables w, or greys it and keeps why ("the box model has ...").
void setEnabledWhy(QWidget* w, bool enabled, const QString& why);
// Why w is grey: the reason of w or of the nearest greyed widget holding
// it that has one; empty while w is enabled or nobody said why.
QString greyReason(const QWidget* w);
// tip with the reason added while w is grey.
QString withGreyReason(const QWidget* w, const QString& tip);
// For an application event filter: shows the tooltip of a greyed control
// with its reason (true: the event is taken). Controls that show their own
// tip (scroll bars) add the reason themselves.
bool showGreyTip(QObject* watched, QEvent* event);

// What the reasons say, shared by the places that grey controls.
inline QString notConnectedReason()
{
    return QStringLiteral("not connected: connect to a box first");
}

} // namespace mx
