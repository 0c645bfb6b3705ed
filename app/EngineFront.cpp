// The engine's front end: what the engine asks of the window (SessionUi)
// that is not the link panel's or a layout's: messages, the wait dialog,
// the busy cursor, version and network texts, the page show, the ISP hint.
#include "app/Main.h"

#include "maintenance/FirmwarePage.h"
#include "pages/WarpPage.h"
#include "ui/ConnectField.h"
#include "ui/GreyReason.h"
#include "ui/Messages.h"
#include "ui/ProgressForm.h"
#include "ui/StatusLine.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>

namespace mx {

bool MainWindow::event(QEvent* e)
{
    if (e->type() == kIspHintEvent) {
        if (static_cast<IspHintEvent*>(e)->param == 17)
            showIspHint();
        return true;
    }
    return QWidget::event(e);
}

void MainWindow::postIspHint(int param)
{
    if (param == 17) {
        if (m_ispPosted || m_ispShowing)
            return;
        m_ispPosted = true;
    }
    QCoreApplication::postEvent(this, new IspHintEvent(param));
}

void MainWindow::showIspHint()
{
    m_ispPosted = false;
    if (m_ispShowing)
        return;
    m_ispShowing = true;
    // A burst of bad packets asks many times; one box answers them all.
    QCoreApplication::removePostedEvents(this, kIspHintEvent);
    Messages::info(QStringLiteral("Please use ISP mode (hold reset key and turn on power ) to update firmware first !"));
    m_ispShowing = false;
}

void MainWindow::showMessage(MsgKind kind, const QString& text)
{
    // The engine's news never opens on top of another box (a question the
    // user is still reading, say): it follows once that box is closed. An
    // error also replaces what the status line said before.
    if (kind == MsgKind::Error)
        m_statusLine->sayError(text);
    Messages::whenNoneOpen(this, [kind, text] { Messages::show(kind, text); });
}

void MainWindow::showBoxSilent(bool silent)
{
    m_stSilent->setVisible(silent);
    if (silent)
        m_stSilent->raise();
}

bool MainWindow::messageOpen()
{
    return Messages::openCount() > 0;
}

void MainWindow::showVersionTexts(const QString& mainVersion, const QString& mcuVersion)
{
    if (auto* l = findChild<QLabel*>(QStringLiteral("STMainVer")))
        l->setText(mainVersion);
    if (auto* l = findChild<QLabel*>(QStringLiteral("STMCUVer")))
        l->setText(mcuVersion);
}

void MainWindow::showNetworkSettings()
{
    const uint8_t* n = m_session.store.networkSettings;
    const bool dhcp = rd32(n) != 0;
    if (auto* rb = findChild<QRadioButton*>(QLatin1String(dhcp ? "RBDHCP" : "RBSTATICIP")))
        rb->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        IpAddressEdit* f = m_net[size_t(i)];
        if (!f)
            continue;
        const uint8_t* o = n + 4 + 4 * i;
        f->setText(QString::asprintf("%d.%d.%d.%d.", o[0], o[1], o[2], o[3]));
        f->setEnabled(!dhcp);
    }
}

bool MainWindow::activePageHasShow()
{
    Page* p = activePage();
    return p && p->hasShow();
}

void MainWindow::runActivePageShow()
{
    if (Page* p = activePage())
        p->onShow();
}

void MainWindow::warpChanged()
{
    if (auto* p = qobject_cast<WarpPage*>(page(WarpPageIdx)))
        p->warpChanged();
}

void MainWindow::rawGridChanged()
{
    if (auto* p = qobject_cast<WarpPage*>(page(WarpPageIdx)))
        p->rawGridChanged();
}

void MainWindow::waitDialogShow()
{
    m_waitForm->open(this);
}

void MainWindow::waitDialogHide()
{
    m_waitForm->finish();
    if (isVisible())
        activateWindow();
}

void MainWindow::waitDialogAdvance()
{
    m_waitForm->advance();
}

void MainWindow::setBusyCursor(bool busy)
{
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::setMainEnabled(bool enabled)
{
    setEnabledWhy(this, enabled, QStringLiteral("the tool waits for the box to finish; the window is free again then"));
}

void MainWindow::showHold(int ms)
{
    m_statusLine->showHold(ms);
}

void MainWindow::showLinkState(uint32_t linkFlags, uint32_t dialogueStep)
{
    m_stStatus->setText(QString::asprintf("%04X", linkFlags));
    m_stFlag->setText(QString::number(dialogueStep));
}

FirmwareUi* MainWindow::firmwareUi()
{
    return qobject_cast<FirmwarePage*>(page(FirmwarePageIdx));
}

} // namespace mx
