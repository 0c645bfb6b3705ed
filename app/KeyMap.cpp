#include "app/KeyMap.h"

#include "app/Layouts.h"
#include "pages/Page.h"
#include "pages/PageHost.h"
#include "protocol/Session.h"
#include "ui/GreyReason.h"
#include "ui/Tooltips.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolTip>

namespace mx {

namespace {

// Ctrl+Alt (without Shift) with 1..4: a window button.
bool isWindowKey(const QKeyEvent* e)
{
    const auto mods = e->modifiers();
    const bool ctrlAlt = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier) && !(mods & Qt::ShiftModifier);
    return ctrlAlt && e->key() >= Qt::Key_1 && e->key() <= Qt::Key_4;
}

} // namespace

KeyMap::KeyMap(PageHost& host, Layouts& layouts, const QWidget* addressField)
    : m_session(host.session()), m_window(host.widget()), m_layouts(layouts), m_addressField(addressField)
{
    qApp->installEventFilter(this);
}

KeyMap::~KeyMap()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyMap::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A page's "- - - -" (no signal) says what it means.
        auto* label = qobject_cast<QLabel*>(watched);
        static const QRegularExpression dashes(QStringLiteral("^(- )+-$"));
        if (label && label->window() == &m_window && label->toolTip().isEmpty() &&
            dashes.match(label->text().trimmed()).hasMatch()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), noSignalTip(), label);
            return true;
        }
        return showGreyTip(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != &m_window)
        return false;
    return handleShortcut(static_cast<QKeyEvent*>(event));
}

bool KeyMap::handleShortcut(QKeyEvent* e)
{
    // A running dialogue takes no keys at all; a window key says why.
    if (m_session.dialogueStep != 0) {
        if (!m_layouts.k306() && isWindowKey(e))
            m_layouts.sayWindowBusy();
        return true;
    }
    // The K306 panel has no window selector and no warp page: its keys are its own.
    if (m_layouts.k306())
        return false;
    const auto mods = e->modifiers();
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page that is shown.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier) &&
        !(mods & Qt::AltModifier)) {
        const bool back = e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        QTabWidget* tabs = m_layouts.pageControl();
        const int n = tabs->count();
        for (int k = 1; k < n; ++k) {
            const int i = (tabs->currentIndex() + (back ? n - k : k)) % n;
            if (tabs->isTabVisible(i) && tabs->isTabEnabled(i)) {
                tabs->setCurrentIndex(i);
                break;
            }
        }
        return true;
    }
    if (isWindowKey(e)) {
        const int n = e->key() - Qt::Key_0;
        if (n <= m_session.store.windows())
            m_layouts.selectWindowButton(n - 1);
        return true;
    }
    Page* p = m_layouts.activePage();
    // Letters typed into the address field are part of a host name, not the
    // warp page's letter keys.
    if (QApplication::focusWidget() == m_addressField && !(mods & Qt::ControlModifier) && !e->text().isEmpty() &&
        e->text().at(0).isLetterOrNumber())
        return false;
    if (p && p->tag() == 99)
        return p->warpKey(e);
    return false;
}

} // namespace mx
