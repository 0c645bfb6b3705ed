/*
 * Carries out, on the main window, what the session engine asks for. That covers messages, the ISP
 * hint, the wait dialog, the busy cursor, hidden state labels, network fields and layout changes,
 * most of them handed on to Layouts, LinkPanel, the pages or the status line. attach must come
 * before any method that uses m_layouts or m_link. buildStateTexts and buildSilentMark must come
 * before the methods that use their labels, since those labels are used without a null check. The
 * ISP hint is posted as an event and shown later, at most one at a time.
 */
#include "app/EngineFront.h"

#include "app/Layouts.h"
#include "app/LinkPanel.h"
#include "maintenance/FirmwarePage.h"
#include "pages/PageHost.h"
#include "pages/WarpPage.h"
#include "protocol/Session.h"
#include "ui/GreyReason.h"
#include "ui/Messages.h"
#include "ui/ProgressForm.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace mx {

EngineFront::EngineFront(PageHost& host) : m_host(host), m_session(host.session()), m_window(host.widget())
{
    m_waitForm = std::make_unique<WaitForm>();
    // Unlocking diagnostics in the wait form shows the hidden state labels.
    connect(m_waitForm.get(), &WaitForm::diagnosticsUnlocked, this, &EngineFront::showStateTexts);
}

EngineFront::~EngineFront()
{
    // A busy cursor still set is restored, so the application's override cursor is not left
    // behind.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

void EngineFront::attach(Layouts& layouts, LinkPanel& link)
{
    m_layouts = &layouts;
    m_link = &link;
}

void EngineFront::buildStateTexts()
{
    // The labels are placed at fixed positions and stay hidden until diagnostics are unlocked.
    m_stStatus = placed(new QLabel(QStringLiteral("0000"), &m_window), "STStatus", 728, 10, 60, 18);
    m_stStatus->hide();
    m_stFlag = placed(new QLabel(QStringLiteral("0"), &m_window), "STFlag", 728, 32, 60, 18);
    m_stFlag->hide();
}

void EngineFront::buildSilentMark()
{
    // In the memo's corner, in either layout.
    m_stSilent = placed(new QLabel(QStringLiteral("box not answering"), &m_window), "STSilent", 640, 468, 142, 18);
    m_stSilent->setAlignment(Qt::AlignCenter);
    m_stSilent->setStyleSheet(QStringLiteral("QLabel { background: #c0392b; color: white; font-weight: bold; }"));
    m_stSilent->hide();
}

void EngineFront::showStateTexts()
{
    m_stStatus->show();
    m_stFlag->show();
}

bool EngineFront::event(QEvent* e)
{
    if (e->type() == kIspHintEvent) {
        // Every hint event is consumed here, but only param 17 opens the box.
        if (static_cast<IspHintEvent*>(e)->param == 17)
            showIspHint();
        return true;
    }
    return QObject::event(e);
}

void EngineFront::postIspHint(int param)
{
    // For param 17, a new event is posted only when none is pending or showing; m_ispPosted is
    // cleared when the event arrives.
    if (param == 17) {
        if (m_ispPosted || m_ispShowing)
            return;
        m_ispPosted = true;
    }
    QCoreApplication::postEvent(this, new IspHintEvent(param));
}

void EngineFront::showIspHint()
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

void EngineFront::showMessage(MsgKind kind, const QString& text)
{
    // The engine's news never opens on top of another box (a question the
    // user is still reading, say): it follows once that box is closed. An
    // error also replaces what the status line said before.
    if (kind == MsgKind::Error)
        m_host.statusLine()->sayError(text);
    // The box waits until no other message box is open; the status line takes the error at once.
    Messages::whenNoneOpen(&m_window, [kind, text] { Messages::show(kind, text); });
}

void EngineFront::showBoxSilent(bool silent)
{
    m_stSilent->setVisible(silent);
    // raise() keeps the red mark above any widget placed at the same spot.
    if (silent)
        m_stSilent->raise();
}

bool EngineFront::messageOpen()
{
    return Messages::openCount() > 0;
}

void EngineFront::showVersionTexts(const QString& mainVersion, const QString& mcuVersion)
{
    if (auto* l = m_window.findChild<QLabel*>(QStringLiteral("STMainVer")))
        l->setText(mainVersion);
    if (auto* l = m_window.findChild<QLabel*>(QStringLiteral("STMCUVer")))
        l->setText(mcuVersion);
}

void EngineFront::showNetworkSettings()
{
    const uint8_t* n = m_session.store.networkSettings;
    // The first four bytes are nonzero for DHCP. Then come three 4-byte addresses at offsets 4, 8
    // and 12, so field 1 reads bytes 8 to 11. The fields can be edited only for a static address.
    const bool dhcp = rd32(n) != 0;
    if (auto* rb = m_window.findChild<QRadioButton*>(QLatin1String(dhcp ? "RBDHCP" : "RBSTATICIP")))
        rb->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        IpAddressEdit* f = m_host.netField(i);
        if (!f)
            continue;
        const uint8_t* o = n + 4 + 4 * i;
        f->setText(QString::asprintf("%d.%d.%d.%d.", o[0], o[1], o[2], o[3]));
        f->setEnabled(!dhcp);
    }
}

bool EngineFront::activePageHasShow()
{
    Page* p = m_layouts->activePage();
    // m_layouts may have no active page; that counts as having no show.
    return p && p->hasShow();
}

void EngineFront::runActivePageShow()
{
    if (Page* p = m_layouts->activePage())
        p->onShow();
}

void EngineFront::warpChanged()
{
    if (auto* p = qobject_cast<WarpPage*>(m_host.page(PageHost::WarpPageIdx)))
        p->warpChanged();
}

void EngineFront::rawGridChanged()
{
    if (auto* p = qobject_cast<WarpPage*>(m_host.page(PageHost::WarpPageIdx)))
        p->rawGridChanged();
}

void EngineFront::waitDialogShow()
{
    m_waitForm->open(&m_window);
}

void EngineFront::waitDialogHide()
{
    m_waitForm->finish();
    if (m_window.isVisible())
        m_window.activateWindow();
}

void EngineFront::waitDialogAdvance()
{
    m_waitForm->advance();
}

void EngineFront::setBusyCursor(bool busy)
{
    // The cursor changes only on a real switch, so each override is paired with exactly one
    // restore.
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void EngineFront::setMainEnabled(bool enabled)
{
    setEnabledWhy(&m_window, enabled, QStringLiteral("the tool waits for the box to finish; the window is free again then"));
}

void EngineFront::showHold(int ms)
{
    m_host.statusLine()->showHold(ms);
}

void EngineFront::showLinkState(uint32_t linkFlags, uint32_t dialogueStep)
{
    // Four hex digits: flags 0x1A show as "001A".
    m_stStatus->setText(QString::asprintf("%04X", linkFlags));
    m_stFlag->setText(QString::number(dialogueStep));
}

FirmwareUi* EngineFront::firmwareUi()
{
    // This is null if the page at that index is not a FirmwarePage.
    return qobject_cast<FirmwarePage*>(m_host.page(PageHost::FirmwarePageIdx));
}

void EngineFront::applyKindLayout(bool k306)
{
    m_layouts->applyKindLayout(k306);
}

void EngineFront::applyModelLayout()
{
    m_layouts->applyModelLayout();
}

void EngineFront::showSettingTabs()
{
    m_layouts->showSettingTabs();
}

void EngineFront::hideSettingTabs()
{
    m_layouts->hideSettingTabs();
}

void EngineFront::refreshWindowButtons()
{
    m_layouts->refreshWindowButtons();
}

void EngineFront::paintIndicators(uint32_t inputMask, uint32_t outputMask)
{
    m_layouts->paintIndicators(inputMask, outputMask);
}

void EngineFront::linkReset()
{
    m_link->linkReset();
    if (auto* prog = m_window.findChild<QPushButton*>(QStringLiteral("ProgBtn"))) {
        setEnabledWhy(prog, false, notConnectedReason());
        prog->setText(QStringLiteral("Start"));
    }
    m_layouts->paintIndicators(0, 0);
    if (auto* rb = m_window.findChild<QRadioButton*>(QStringLiteral("RBPoint")))
        rb->setChecked(true);
    // A firmware transfer that ended with the link must not leave the pages locked.
    m_layouts->pageControl()->setEnabled(true);
    // The window button of the stored active window is pressed again after the reset.
    m_layouts->pressWindowButton(int(m_session.store.active()));
}

} // namespace mx
