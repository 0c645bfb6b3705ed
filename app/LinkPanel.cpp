/*
 * Runs the "Connect To" group: the IP Address and USB choice, the address field with its history
 * drop-down, the box finder and the Connect/Disconnect button. Connect calls the session's
 * connectTcp or connectUsb. The session's connected, connectFailed and linkClosed signals come
 * back here to reset the radios and button and to save the remembered link through
 * RememberedKeeper. m_connecting, m_waitLocked and the session's disconnecting state decide, in
 * updateLinkButton, whether the button is enabled and which reason it shows. A HidMonitor
 * re-enumerates USB boxes when one is plugged in, and takes the link down when the opened device
 * is removed. The constructor, addAddressField and start must run in that order, since later
 * handlers use m_connectIp and the finder button.
 */
#include "app/LinkPanel.h"

#include "app/AppIcon.h"
#include "app/BoxFinder.h"
#include "app/Remembered.h"
#include "app/UsbBoxChoice.h"
#include "app/WindowParts.h"

#include "link/HidMonitor.h"
#include "link/UsbLink.h"
#include "pages/PageHost.h"
#include "protocol/Session.h"
#include "ui/ConnectField.h"
#include "ui/GreyReason.h"
#include "ui/Messages.h"
#include "ui/StatusLine.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace mx {

LinkPanel::LinkPanel(PageHost& host, RememberedKeeper& kept)
    : m_host(host), m_session(host.session()), m_kept(kept)
{
    QWidget* window = &host.widget();
    m_group = placed(new QGroupBox(QStringLiteral("Connect To"), window), "Grop1", 8, 2, 470, 54);
    m_rbTcp = placed(new QRadioButton(QStringLiteral("IP Address"), m_group), "RBTCP", 10, 24, 84, 20);
    m_rbUsb = placed(new QRadioButton(QStringLiteral("USB"), m_group), "RBUSB", 330, 24, 50, 20);
    // USB is the starting choice; start tries it once the event loop runs.
    m_rbUsb->setChecked(true);
    m_linkBtn = placed(new QPushButton(QStringLiteral("Connect"), m_group), "LinkBtn", 384, 18, 78, 28);
    // Connect stays greyed until an enumeration or the IP Address choice runs updateLinkButton.
    m_linkBtn->setEnabled(false);
    // Created here but only attached in addAddressField, which supplies the field and the finder
    // button it works with.
    m_usbChoice = new UsbBoxChoice(this);
    connect(m_rbUsb, &QRadioButton::clicked, this, &LinkPanel::onRbUsbClicked);
    connect(m_rbTcp, &QRadioButton::clicked, this, &LinkPanel::onRbTcpClicked);
    connect(m_linkBtn, &QPushButton::clicked, this, &LinkPanel::onLinkBtnClicked);
}

LinkPanel::~LinkPanel() = default;

void LinkPanel::addAddressField()
{
    // Also takes host names and a port.
    m_connectIp = new ConnectField(m_group);
    m_connectIp->setObjectName(QStringLiteral("IPAddress"));
    // Placed just after the IP Address radio, 4 px higher, so their texts line up.
    m_connectIp->setGeometry(m_rbTcp->x() + m_rbTcp->width() + 4, m_rbTcp->y() - 4, 140, 24);
    m_connectIp->setText(QStringLiteral("192.168.0.100"));
    // Greyed because USB is the starting choice; onRbTcpClicked enables it.
    m_connectIp->setEnabled(false);
    m_connectIp->show();
    connect(static_cast<ConnectField*>(m_connectIp), &ConnectField::entered, this, &LinkPanel::onAddressEntered);

    // The boxes reached last: a drop-down at the end of the field, there
    // once a box has been reached.
    m_historyAction = m_connectIp->addAction(dropDownIcon(), QLineEdit::TrailingPosition);
    m_historyAction->setObjectName(QStringLiteral("AddressHistory"));
    m_historyAction->setToolTip(QStringLiteral("The boxes reached last"));
    m_historyAction->setVisible(false);
    connect(m_historyAction, &QAction::triggered, this, &LinkPanel::showAddressHistory);
    auto* find = new QPushButton(QStringLiteral("Find boxes…"), m_group);
    find->setObjectName(QStringLiteral("BtnFindBoxes"));
    find->setToolTip(QStringLiteral("Look for boxes on the network (Ctrl+F)"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The finder button fills the space from just after the field to x 326, 4 px before the USB
    // radio.
    find->setGeometry(m_connectIp->x() + m_connectIp->width() + 4, 18, 326 - (m_connectIp->x() + m_connectIp->width() + 4), 28);
    connect(find, &QPushButton::clicked, this, [this] { openFinder(); });
    m_findBtn = find;

    // With several boxes on USB, the choice among them beside "USB".
    m_usbChoice->attach(m_rbUsb, m_connectIp, find, &m_session);
    // A picked box is saved as the preferred one and enumerated again, so the button state and
    // status text follow it.
    connect(m_usbChoice, &UsbBoxChoice::picked, this, [this](const QString& path) {
        m_kept.values.usbBox = path;
        m_kept.save();
        hidEnumerate();
    });
    connect(m_usbChoice, &UsbBoxChoice::refusedElsewhere, this,
            [] { Messages::plain(QStringLiteral("USB mode already used by another programe!! ")); });
}

QList<QWidget*> LinkPanel::tabStops() const
{
    // The controls in tab-stop order, left to right across the group.
    return {m_rbTcp, m_connectIp, m_findBtn, m_usbChoice->button(), m_rbUsb, m_linkBtn};
}

void LinkPanel::start()
{
    // Session signals are connected here rather than in the constructor, so no reply can arrive
    // before the panel is set up.
    connect(&m_session, &Session::connected, this, &LinkPanel::onConnected);
    connect(&m_session, &Session::connectFailed, this, &LinkPanel::onConnectFailed);
    connect(&m_session, &Session::linkClosed, this, &LinkPanel::updateLinkButton);
    m_hidMonitor = new HidMonitor(this);
    connect(m_hidMonitor, &HidMonitor::added, this, [this](const QString&) { hidEnumerate(); });
    connect(m_hidMonitor, &HidMonitor::removed, this, &LinkPanel::onHidRemoved);
    // Deferred to the next event-loop pass. It is skipped if the user has already switched
    // choices, USB is greyed, or a link is up.
    QTimer::singleShot(0, this, [this] {
        if (m_rbUsb->isChecked() && m_rbUsb->isEnabled() && !m_session.linkUp())
            onRbUsbClicked();
    });
}

void LinkPanel::linkReset()
{
    // Clearing the open path means a later removal of that device no longer takes any link down.
    m_connecting = false;
    m_openUsbPath.clear();
    m_rbUsb->setEnabled(true);
    m_rbTcp->setEnabled(true);
    m_linkBtn->setText(QStringLiteral("Connect"));
    updateLinkButton();
}

void LinkPanel::sayError(const QString& text)
{
    m_session.ui().showMessage(MsgKind::Error, text);
}

void LinkPanel::onRbUsbClicked()
{
    // Each box has its lock: USB is refused only when every box plugged in
    // is driven by another program.
    if (!m_usbChoice->refresh()) {
        // A false refresh means no USB box can be used, so the choice falls back to IP Address.
        Messages::plain(QStringLiteral("USB mode already used by another programe!! "));
        m_rbTcp->setChecked(true);
        onRbTcpClicked();
        m_rbTcp->setFocus();
        return;
    }
    // Greyed until the enumeration below decides through updateLinkButton.
    m_linkBtn->setEnabled(false);
    hidEnumerate();
    setEnabledWhy(m_connectIp, false, QStringLiteral("USB is chosen: the address is for IP Address"));
}

void LinkPanel::onRbTcpClicked()
{
    // Also called from chooseRememberedLink and connectTo, so it acts only when IP Address is
    // really chosen.
    if (!m_rbTcp->isChecked())
        return;
    m_connectIp->setEnabled(true);
    // Lets go of any USB box the choice is holding.
    m_usbChoice->release();
    updateLinkButton();
}

// While linked, the refresh is given the open path so the choice keeps showing that box; otherwise
// it gets an empty path and searches afresh. The status text is only written when USB is chosen
// and no link is up.
void LinkPanel::hidEnumerate()
{
    // Only boxes of ours; other products of the vendor are passed over.
    // Connect opens the box the choice holds. DeviceKind follows the device
    // actually opened, not what is seen here.
    if (m_rbUsb->isChecked())
        m_usbChoice->refresh(m_session.linkUp() ? m_openUsbPath : QString());
    updateLinkButton();
    // Whoever chose USB learns what is there (a greyed Connect says nothing).
    if (m_rbUsb->isChecked() && !m_session.linkUp())
        m_host.statusLine()->say(m_usbChoice->allHeld()
                                     ? QStringLiteral("Every box on USB is used by another program (a window or morvex-cli): "
                                                      "close it, or choose IP Address.")
                                     : UsbLink::presenceText(m_usbChoice->path()));
}

void LinkPanel::onHidRemoved(const QString& devnode)
{
    // Only the loss of the device our link has open takes the link down.
    if (m_session.linkUp() && !m_session.isTcp() && !m_openUsbPath.isEmpty() && devnode == m_openUsbPath)
        m_session.disconnectLink();
    hidEnumerate();
}

void LinkPanel::updateLinkButton()
{
    QString why;
    // The checks are tried in order and the first reason wins; an empty reason enables the button.
    if (m_connecting || m_session.disconnecting())
        why = QStringLiteral("a connection is being made or closed");
    else if (m_waitLocked)
        why = QStringLiteral("the tool is closing the connection");
    else if (!m_session.linkUp() && !m_rbTcp->isChecked() && m_usbChoice->allHeld())
        why = QStringLiteral("every box on USB is used by another program");
    else if (!m_session.linkUp() && !m_rbTcp->isChecked() && m_usbChoice->path().isEmpty())
        why = QStringLiteral("no box found on USB: plug one in, or choose IP Address");
    setEnabledWhy(m_linkBtn, why.isEmpty(), why);
}

void LinkPanel::setWaitLocked(bool locked)
{
    m_waitLocked = locked;
    updateLinkButton();
}

void LinkPanel::onLinkBtnClicked()
{
    // Clicks while a link is being made or closed, or while the wait lock is on, are ignored.
    if (m_connecting || m_waitLocked || m_session.disconnecting())
        return;
    if (m_session.linkUp()) {
        // The clean-up before closing waits for replies; nothing may start a second one meanwhile.
        m_host.setWaitControlsEnabled(false);
        // The wait controls are greyed around this call and enabled again once it returns.
        m_session.disconnectLink();
        m_host.setWaitControlsEnabled(true);
        return;
    }
    // Emitted before the target is checked, so listeners hear of an attempt even when it fails at
    // once.
    emit connectStarting();
    if (m_rbTcp->isChecked()) {
        // m_tcpPort is passed along as the default port for the typed text.
        const ConnectTarget t = parseConnectTarget(m_connectIp->text(), m_tcpPort);
        if (!t.ok()) {
            sayError(t.error);
            return;
        }
        startTcp(t.host, t.port);
        return;
    }
    if (m_usbChoice->path().isEmpty())
        hidEnumerate();
    // One enumeration was tried just above; if there is still no path, the error says whether
    // every box is held or none was found.
    if (m_usbChoice->path().isEmpty()) {
        sayError(m_usbChoice->allHeld() ? QStringLiteral("USB mode already used by another programe!! ")
                                        : QStringLiteral("No box was found on USB."));
        return;
    }
    QString error;
    const QString path = m_usbChoice->path();
    // Recorded before opening, so onConnected can remember it and onHidRemoved can match it; it is
    // cleared again on failure.
    m_openUsbPath = path;
    m_host.statusLine()->say(QStringLiteral("Connecting over USB…"));
    // The USB path reports failure through the return value and error text. The TCP path reports
    // back through the connectFailed signal instead.
    if (!m_session.connectUsb(path, m_usbChoice->productId(), &error)) {
        m_openUsbPath.clear();
        sayError(error.isEmpty() ? QStringLiteral("Can't open the USB device %1.").arg(path) : error);
        updateLinkButton();
    }
}

void LinkPanel::startTcp(const QString& host, quint16 port)
{
    // Kept for the messages in onConnected and onConnectFailed.
    m_connectPort = port;
    m_host.statusLine()->say(QStringLiteral("Connecting to %1, port %2…").arg(host).arg(port));
    // Set before connectTcp; onConnected or onConnectFailed clears it when the result arrives.
    m_connecting = true;
    m_linkBtn->setText(QStringLiteral("Connecting"));
    setEnabledWhy(m_rbUsb, false, QStringLiteral("a connection is being made"));
    setEnabledWhy(m_rbTcp, false, QStringLiteral("a connection is being made"));
    updateLinkButton();
    m_session.connectTcp(host, port);
}

void LinkPanel::onAddressEntered()
{
    // Enter connects; it never takes a working link down.
    if (m_rbTcp->isChecked() && m_connectIp->isEnabled() && !m_session.linkUp())
        onLinkBtnClicked();
}

void LinkPanel::onConnected()
{
    m_connecting = false;
    m_linkBtn->setText(QStringLiteral("Disconnect"));
    setControlEnabled(m_host.widget(), "ProgBtn", true);
    const QString linked = QStringLiteral("connected: disconnect first to change the link");
    // A TCP link greys the USB radio and keeps IP Address enabled. A USB link greys IP Address and
    // leaves the USB radio as it was.
    if (m_session.isTcp()) {
        setEnabledWhy(m_rbUsb, false, linked);
        m_rbTcp->setEnabled(true);
    } else {
        setEnabledWhy(m_rbTcp, false, linked);
    }
    updateLinkButton();
    // Boxes that are not read out after connecting end here.
    m_host.statusLine()->say(m_session.isTcp() ? QStringLiteral("Connected to %1, port %2.")
                                                     .arg(parseConnectTarget(m_connectIp->text(), m_tcpPort).host)
                                                     .arg(m_connectPort)
                                               : QStringLiteral("Connected over USB."));
    Remembered& r = m_kept.values;
    // The kind of link, and the USB path or the TCP host and port, are saved for the next start.
    r.tcp = m_session.isTcp();
    if (!r.tcp)
        r.usbBox = m_openUsbPath;
    if (r.tcp) {
        const ConnectTarget t = parseConnectTarget(m_connectIp->text(), m_tcpPort);
        if (t.ok()) {
            r.host = t.host;
            r.port = t.port;
            // The reached address goes to the front of the history.
            rememberAddress(connectText(t.host, t.port));
        }
    }
    m_kept.save();
}

void LinkPanel::onConnectFailed(const QString& host, const QString& reason)
{
    m_connecting = false;
    m_linkBtn->setText(QStringLiteral("Connect"));
    m_rbUsb->setEnabled(true);
    m_rbTcp->setEnabled(true);
    updateLinkButton();
    QString why = reason.trimmed();
    // A trailing period is dropped because the message adds its own: "refused." becomes "…:
    // refused.".
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    if (why.isEmpty())
        why = QStringLiteral("no reason given");
    sayError(QStringLiteral("Can't link to %1, port %2: %3.").arg(host).arg(m_connectPort).arg(why));
}

void LinkPanel::connectTo(const QString& host, quint16 port)
{
    // The given port becomes the default for later parsing.
    m_tcpPort = port;
    if (!m_rbTcp->isChecked()) {
        m_rbTcp->setChecked(true);
        onRbTcpClicked();
    }
    const ConnectTarget t = parseConnectTarget(host, port);
    // The field shows the port whenever it is not the box's usual one.
    m_connectIp->setText(t.ok() ? connectText(t.host, t.port) : host);
    // The field is updated even when busy, but no connection is started then.
    if (m_session.linkUp() || m_connecting || m_waitLocked || m_session.disconnecting())
        return;
    emit connectStarting();
    if (!t.ok()) {
        sayError(t.error);
        return;
    }
    startTcp(t.host, t.port);
}

void LinkPanel::showRemembered()
{
    const Remembered& r = m_kept.values;
    // The history arrow is shown only when there is a history.
    m_historyAction->setVisible(!r.history.isEmpty());
    // A port given on the command line has the last word.
    if (!r.host.isEmpty())
        m_connectIp->setText(m_portGiven ? connectText(r.host, m_tcpPort) : connectText(r.host, r.port, m_tcpPort));
}

void LinkPanel::chooseRememberedLink()
{
    if (m_session.linkUp() || m_connecting)
        return;
    m_usbChoice->setPreferred(m_kept.values.usbBox);
    // USB is tried first only when the last link was USB and USB is chosen; if no box is found,
    // the choice falls back to IP Address.
    if (!m_kept.values.tcp && m_rbUsb->isChecked()) {
        onRbUsbClicked();
        if (!m_usbChoice->path().isEmpty())
            return;
    }
    if (!m_rbTcp->isChecked())
        m_rbTcp->setChecked(true);
    onRbTcpClicked();
}

void LinkPanel::setDefaultPort(quint16 port, bool given)
{
    m_tcpPort = port;
    m_portGiven = given;
    // Without a port given, the field keeps its text.
    if (!given)
        return;
    const ConnectTarget t = parseConnectTarget(m_connectIp->text(), port);
    if (t.ok())
        m_connectIp->setText(connectText(t.host, t.port));
}

QStringList LinkPanel::addressHistory() const
{
    return m_kept.values.history;
}

void LinkPanel::rememberAddress(const QString& text)
{
    QStringList& h = m_kept.values.history;
    // Duplicates are removed and the newest is put first. For example, reaching B with history [A,
    // B, C] gives [B, A, C], trimmed to kHistorySize.
    h.removeAll(text);
    h.prepend(text);
    while (h.size() > Remembered::kHistorySize)
        h.removeLast();
    m_historyAction->setVisible(true);
}

void LinkPanel::showAddressHistory()
{
    QMenu menu(&m_host.widget());
    menu.setObjectName(QStringLiteral("AddressHistoryMenu"));
    for (const QString& text : m_kept.values.history)
        menu.addAction(text);
    // The menu opens just below the field, and a choice is only copied into it while the field is
    // enabled.
    if (QAction* chosen = menu.exec(m_connectIp->mapToGlobal(QPoint(0, m_connectIp->height())))) {
        if (m_connectIp->isEnabled())
            m_connectIp->setText(chosen->text());
    }
}

BoxFinder* LinkPanel::openFinder()
{
    // The finder is made once and kept; later calls only show it again.
    const bool created = !m_finder;
    if (created) {
        m_finder = new BoxFinder(m_scanRange, m_tcpPort, &m_host.widget());
        // It is parented to the window but shown as a separate top-level window.
        m_finder->setWindowFlag(Qt::Window);
        connect(m_finder, &BoxFinder::connectRequested, this, &LinkPanel::connectToFound);
        m_finder->watchSession(&m_session);
    }
    m_finder->show();
    m_finder->raise();
    m_finder->activateWindow();
    // The first opening looks at once; later ones show what was found (and
    // what a run for several boxes did) until Scan is pressed.
    if (created)
        m_finder->startScan();
    return m_finder;
}

void LinkPanel::connectToFound(const QString& host, quint16 port)
{
    // While the panel is busy, a finder request is refused with a status message rather than
    // queued.
    if (m_connecting || m_waitLocked || m_session.disconnecting()) {
        m_host.statusLine()->say(QStringLiteral("The window is busy with the box; try again in a moment."));
        return;
    }
    // Another box is let go first, as Disconnect would.
    if (m_session.linkUp())
        onLinkBtnClicked();
    // If the old link is still up after the Disconnect step, nothing more is done.
    if (m_session.linkUp())
        return;
    // The found host and port are turned into field text, with m_tcpPort as the default port.
    connectTo(connectText(host, port, m_tcpPort), m_tcpPort);
}

} // namespace mx
