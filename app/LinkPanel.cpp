// The link panel: the "Connect To" group (Ethernet or USB), USB enumeration
// and hot-plug, the USB lock, connect and disconnect, the boxes reached last
// and the way to find boxes, and the link, address and place remembered
// between runs.
#include "app/Main.h"

#include "app/AppIcon.h"
#include "app/BoxFinder.h"

#include "link/HidMonitor.h"
#include "link/UsbLink.h"
#include "link/UsbLock.h"
#include "protocol/Codes.h"
#include "protocol/Tunables.h"
#include "ui/ConnectField.h"
#include "ui/GreyReason.h"
#include "ui/Messages.h"
#include "ui/StatusLine.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>

namespace mx {

void MainWindow::linkReset()
{
    m_connecting = false;
    m_openUsbPath.clear();
    m_rbUsb->setEnabled(true);
    m_rbTcp->setEnabled(true);
    if (auto* prog = findChild<QPushButton*>(QStringLiteral("ProgBtn"))) {
        setEnabledWhy(prog, false, notConnectedReason());
        prog->setText(QStringLiteral("Start"));
    }
    m_linkBtn->setText(QStringLiteral("Connect"));
    updateLinkButton();
    paintIndicators(0, 0);
    if (auto* rb = findChild<QRadioButton*>(QStringLiteral("RBPoint")))
        rb->setChecked(true);
    // A firmware transfer that ended with the link must not leave the pages locked.
    m_pcMain->setEnabled(true);
    m_winBtns[size_t(m_session.store.active())]->setChecked(true);
}

void MainWindow::onRbUsbClicked()
{
    if (!m_usbLock)
        m_usbLock = std::make_unique<UsbLock>();
    if (!m_usbLock->held() && !m_usbLock->tryAcquire(tunables().usbLockName)) {
        Messages::plain(QStringLiteral("USB mode already used by another programe!! "));
        m_rbTcp->setChecked(true);
        onRbTcpClicked();
        m_rbTcp->setFocus();
        return;
    }
    m_linkBtn->setEnabled(false);
    hidEnumerate();
    setEnabledWhy(m_connectIp, false, QStringLiteral("USB is chosen: the address is for IP Address"));
}

void MainWindow::onRbTcpClicked()
{
    if (!m_rbTcp->isChecked())
        return;
    m_connectIp->setEnabled(true);
    m_usbPath.clear();
    updateLinkButton();
    if (m_usbLock)
        m_usbLock->release();
}

void MainWindow::hidEnumerate()
{
    // The first box of ours; other products of the vendor are passed over.
    // DeviceKind follows the device actually opened, not what is seen here.
    m_usbPath.clear();
    m_usbPid = 0;
    const QList<HidDeviceInfo> devices = UsbLink::enumerate();
    for (const HidDeviceInfo& d : devices) {
        if (d.vendorId != kUsbVendor || deviceKindForProduct(d.productId) < 0)
            continue;
        if (m_rbUsb->isChecked()) {
            m_usbPath = d.path;
            m_usbPid = d.productId;
        }
        break;
    }
    updateLinkButton();
    // Whoever chose USB learns what is there (a greyed Connect says nothing).
    if (m_rbUsb->isChecked() && !m_session.linkUp())
        m_statusLine->say(UsbLink::presenceText(m_usbPath));
}

void MainWindow::onHidRemoved(const QString& devnode)
{
    // Only the loss of the device our link has open takes the link down.
    if (m_session.linkUp() && !m_session.isTcp() && !m_openUsbPath.isEmpty() && devnode == m_openUsbPath)
        m_session.disconnectLink();
    hidEnumerate();
}

void MainWindow::updateLinkButton()
{
    QString why;
    if (m_connecting || m_session.disconnecting())
        why = QStringLiteral("a connection is being made or closed");
    else if (m_waitLocked)
        why = QStringLiteral("the tool is closing the connection");
    else if (!m_session.linkUp() && !m_rbTcp->isChecked() && m_usbPath.isEmpty())
        why = QStringLiteral("no box found on USB: plug one in, or choose IP Address");
    setEnabledWhy(m_linkBtn, why.isEmpty(), why);
}

void MainWindow::setWaitControlsEnabled(bool enabled)
{
    m_waitLocked = !enabled;
    m_btnLoad->setEnabled(enabled);
    for (const char* name : {"BtnSetNet", "BSetNet1", "BtnReboot"})
        setControlEnabled(name, enabled);
    updateLinkButton();
}

void MainWindow::onLinkBtnClicked()
{
    if (m_connecting || m_waitLocked || m_session.disconnecting())
        return;
    if (m_session.linkUp()) {
        // The clean-up before closing waits for replies; nothing may start a second one meanwhile.
        setWaitControlsEnabled(false);
        m_session.disconnectLink();
        setWaitControlsEnabled(true);
        return;
    }
    m_winBtns[0]->setChecked(true);
    if (m_rbTcp->isChecked()) {
        const ConnectTarget t = parseConnectTarget(m_connectIp->text(), m_tcpPort);
        if (!t.ok()) {
            showMessage(MsgKind::Error, t.error);
            return;
        }
        startTcp(t.host, t.port);
        return;
    }
    if (m_usbPath.isEmpty())
        hidEnumerate();
    if (m_usbPath.isEmpty()) {
        showMessage(MsgKind::Error, QStringLiteral("No box was found on USB."));
        return;
    }
    QString error;
    const QString path = m_usbPath;
    m_openUsbPath = path;
    m_statusLine->say(QStringLiteral("Connecting over USB…"));
    if (!m_session.connectUsb(path, m_usbPid, &error)) {
        m_openUsbPath.clear();
        showMessage(MsgKind::Error, error.isEmpty() ? QStringLiteral("Can't open the USB device %1.").arg(path) : error);
        updateLinkButton();
    }
}

void MainWindow::startTcp(const QString& host, quint16 port)
{
    m_connectPort = port;
    m_statusLine->say(QStringLiteral("Connecting to %1, port %2…").arg(host).arg(port));
    m_connecting = true;
    m_linkBtn->setText(QStringLiteral("Connecting"));
    setEnabledWhy(m_rbUsb, false, QStringLiteral("a connection is being made"));
    setEnabledWhy(m_rbTcp, false, QStringLiteral("a connection is being made"));
    updateLinkButton();
    m_session.connectTcp(host, port);
}

void MainWindow::onAddressEntered()
{
    // Enter connects; it never takes a working link down.
    if (m_rbTcp->isChecked() && m_connectIp->isEnabled() && !m_session.linkUp())
        onLinkBtnClicked();
}

void MainWindow::onConnected()
{
    m_connecting = false;
    m_linkBtn->setText(QStringLiteral("Disconnect"));
    setControlEnabled("ProgBtn", true);
    const QString linked = QStringLiteral("connected: disconnect first to change the link");
    if (m_session.isTcp()) {
        setEnabledWhy(m_rbUsb, false, linked);
        m_rbTcp->setEnabled(true);
    } else {
        setEnabledWhy(m_rbTcp, false, linked);
    }
    updateLinkButton();
    // Boxes that are not read out after connecting end here.
    m_statusLine->say(m_session.isTcp() ? QStringLiteral("Connected to %1, port %2.")
                                              .arg(parseConnectTarget(m_connectIp->text(), m_tcpPort).host)
                                              .arg(m_connectPort)
                                        : QStringLiteral("Connected over USB."));
    m_remembered.tcp = m_session.isTcp();
    if (m_remembered.tcp) {
        const ConnectTarget t = parseConnectTarget(m_connectIp->text(), m_tcpPort);
        if (t.ok()) {
            m_remembered.host = t.host;
            m_remembered.port = t.port;
            rememberAddress(connectText(t.host, t.port));
        }
    }
    remember();
}

void MainWindow::onConnectFailed(const QString& host, const QString& reason)
{
    m_connecting = false;
    m_linkBtn->setText(QStringLiteral("Connect"));
    m_rbUsb->setEnabled(true);
    m_rbTcp->setEnabled(true);
    updateLinkButton();
    QString why = reason.trimmed();
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    if (why.isEmpty())
        why = QStringLiteral("no reason given");
    const QString text = QStringLiteral("Can't link to %1, port %2: %3.").arg(host).arg(m_connectPort).arg(why);
    showMessage(MsgKind::Error, text);
}

void MainWindow::connectTo(const QString& host, quint16 port)
{
    m_tcpPort = port;
    if (!m_rbTcp->isChecked()) {
        m_rbTcp->setChecked(true);
        onRbTcpClicked();
    }
    const ConnectTarget t = parseConnectTarget(host, port);
    // The field shows the port whenever it is not the box's usual one.
    m_connectIp->setText(t.ok() ? connectText(t.host, t.port) : host);
    if (m_session.linkUp() || m_connecting || m_waitLocked || m_session.disconnecting())
        return;
    m_winBtns[0]->setChecked(true);
    if (!t.ok()) {
        showMessage(MsgKind::Error, t.error);
        return;
    }
    startTcp(t.host, t.port);
}

void MainWindow::useSettings(QSettings* s)
{
    m_settings = s;
    if (!s)
        return;
    m_remembered = Remembered::read(*s);
    m_historyAction->setVisible(!m_remembered.history.isEmpty());
    setPacketTrace(m_remembered.tracePackets);
    // A port given on the command line has the last word.
    if (!m_remembered.host.isEmpty())
        m_connectIp->setText(m_portGiven ? connectText(m_remembered.host, m_tcpPort)
                                         : connectText(m_remembered.host, m_remembered.port, m_tcpPort));
    if (m_remembered.hasPos && QGuiApplication::screenAt(m_remembered.pos + QPoint(40, 20)))
        move(m_remembered.pos);
    if (m_session.linkUp() || m_connecting)
        return;
    // The remembered link; USB only while a box is there to connect to.
    if (!m_remembered.tcp && m_rbUsb->isChecked()) {
        onRbUsbClicked();
        if (!m_usbPath.isEmpty())
            return;
    }
    if (!m_rbTcp->isChecked())
        m_rbTcp->setChecked(true);
    onRbTcpClicked();
}

void MainWindow::setDefaultPort(quint16 port, bool given)
{
    m_tcpPort = port;
    m_portGiven = given;
    if (!given)
        return;
    const ConnectTarget t = parseConnectTarget(m_connectIp->text(), port);
    if (t.ok())
        m_connectIp->setText(connectText(t.host, t.port));
}

void MainWindow::buildFinderParts()
{
    // The boxes reached last: a drop-down at the end of the field, there
    // once a box has been reached.
    m_historyAction = m_connectIp->addAction(dropDownIcon(), QLineEdit::TrailingPosition);
    m_historyAction->setObjectName(QStringLiteral("AddressHistory"));
    m_historyAction->setToolTip(QStringLiteral("The boxes reached last"));
    m_historyAction->setVisible(false);
    connect(m_historyAction, &QAction::triggered, this, &MainWindow::showAddressHistory);
    auto* find = new QPushButton(QStringLiteral("Find boxes…"), m_grop1);
    find->setObjectName(QStringLiteral("BtnFindBoxes"));
    find->setToolTip(QStringLiteral("Look for boxes on the network"));
    find->setGeometry(m_connectIp->x() + m_connectIp->width() + 4, 18, 326 - (m_connectIp->x() + m_connectIp->width() + 4), 28);
    connect(find, &QPushButton::clicked, this, [this] { openFinder(); });
}

void MainWindow::rememberAddress(const QString& text)
{
    QStringList& h = m_remembered.history;
    h.removeAll(text);
    h.prepend(text);
    while (h.size() > Remembered::kHistorySize)
        h.removeLast();
    m_historyAction->setVisible(true);
}

void MainWindow::showAddressHistory()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("AddressHistoryMenu"));
    for (const QString& text : m_remembered.history)
        menu.addAction(text);
    if (QAction* chosen = menu.exec(m_connectIp->mapToGlobal(QPoint(0, m_connectIp->height())))) {
        if (m_connectIp->isEnabled())
            m_connectIp->setText(chosen->text());
    }
}

BoxFinder* MainWindow::openFinder()
{
    const bool created = !m_finder;
    if (created) {
        m_finder = new BoxFinder(m_scanRange, m_tcpPort, this);
        m_finder->setWindowFlag(Qt::Window);
        connect(m_finder, &BoxFinder::connectRequested, this, &MainWindow::connectToFound);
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

void MainWindow::connectToFound(const QString& host, quint16 port)
{
    if (m_connecting || m_waitLocked || m_session.disconnecting()) {
        m_statusLine->say(QStringLiteral("The window is busy with the box; try again in a moment."));
        return;
    }
    // Another box is let go first, as Disconnect would.
    if (m_session.linkUp())
        onLinkBtnClicked();
    if (m_session.linkUp())
        return;
    connectTo(connectText(host, port, m_tcpPort), m_tcpPort);
}

void MainWindow::remember()
{
    if (m_settings)
        m_remembered.write(*m_settings);
}

} // namespace mx
