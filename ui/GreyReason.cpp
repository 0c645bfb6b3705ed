/*
 * Keeps the reason a widget was greyed as a dynamic property and reads it back for tooltips.
 * setEnabledWhy writes it, and greyReason finds it on the widget or on a greyed ancestor.
 * withGreyReason and showGreyTip then add it to the tooltip text.
 */
#include "ui/GreyReason.h"

#include "ui/Widgets.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace mx {

namespace {
const char* const kWhy = "greyReason";
}

void setEnabledWhy(QWidget* w, bool enabled, const QString& why)
{
    if (!w)
        return;
    // Enabling clears the property, so a reason does not outlive the greying.
    w->setProperty(kWhy, enabled ? QVariant() : QVariant(why));
    w->setEnabled(enabled);
}

QString greyReason(const QWidget* w)
{
    if (!w || w->isEnabled())
        return QString();
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        // WA_ForceDisabled marks widgets that were disabled themselves, not greyed through a
        // parent. The walk returns the first such widget that has a reason and passes over those
        // without one.
        if (!p->testAttribute(Qt::WA_ForceDisabled))
            continue;  // grey through its parent
        const QString why = p->property(kWhy).toString();
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

QString withGreyReason(const QWidget* w, const QString& tip)
{
    const QString why = greyReason(w);
    if (why.isEmpty())
        return tip;
    // For example, tip "Brightness" with reason "no link" gives "Brightness\nGrey: no link.".
    return tip.isEmpty() ? QStringLiteral("Grey: ") + why + QLatin1Char('.')
                         : tip + QStringLiteral("\nGrey: ") + why + QLatin1Char('.');
}

bool showGreyTip(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || event->type() != QEvent::ToolTip || w->isEnabled() || qobject_cast<ScrollBar*>(w))
        return false;
    const QString why = greyReason(w);
    if (why.isEmpty())
        return false;
    // The tip the control would show: its own, else the nearest one around it.
    QString tip;
    // Stops before the window, so a tip set on the window itself is never used.
    for (const QWidget* p = w; p && tip.isEmpty() && !p->isWindow(); p = p->parentWidget())
        tip = p->toolTip();
    // Returning true takes the event, so the normal tooltip does not replace this one.
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), withGreyReason(w, tip), w);
    return true;
}

} // namespace mx
