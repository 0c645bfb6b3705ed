// The keyboard map: the window's shortcuts (page and window keys), the warp
// page's keys, and the tooltip of a page's "no signal" text.
#include "app/Main.h"

#include "pages/Page.h"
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A page's "- - - -" (no signal) says what it means.
        auto* label = qobject_cast<QLabel*>(watched);
        static const QRegularExpression dashes(QStringLiteral("^(- )+-$"));
        if (label && label->window() == this && label->toolTip().isEmpty() &&
            dashes.match(label->text().trimmed()).hasMatch()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), noSignalTip(), label);
            return true;
        }
        return showGreyTip(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return false;
    return handleShortcut(static_cast<QKeyEvent*>(event));
}

bool MainWindow::handleShortcut(QKeyEvent* e)
{
    // A running dialogue takes no keys at all; a window key says why.
    if (m_session.dialogueStep != 0) {
        if (!m_k306Layout && isWindowKey(e))
            sayWindowBusy();
        return true;
    }
    // The K306 panel has no window selector and no warp page: its keys are its own.
    if (m_k306Layout)
        return false;
    const auto mods = e->modifiers();
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page that is shown.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier) &&
        !(mods & Qt::AltModifier)) {
        const bool back = e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        const int n = m_pcMain->count();
        for (int k = 1; k < n; ++k) {
            const int i = (m_pcMain->currentIndex() + (back ? n - k : k)) % n;
            if (m_pcMain->isTabVisible(i) && m_pcMain->isTabEnabled(i)) {
                m_pcMain->setCurrentIndex(i);
                break;
            }
        }
        return true;
    }
    if (isWindowKey(e)) {
        const int n = e->key() - Qt::Key_0;
        if (n <= m_session.store.windows())
            selectWindowButton(n - 1);
        return true;
    }
    Page* p = activePage();
    // Letters typed into the address field are part of a host name, not the
    // warp page's letter keys.
    if (QApplication::focusWidget() == m_connectIp && !(mods & Qt::ControlModifier) && !e->text().isEmpty() &&
        e->text().at(0).isLetterOrNumber())
        return false;
    if (p && p->tag() == 99)
        return p->warpKey(e);
    return false;
}

} // namespace mx
