#pragma once
// The link panel: the "Connect To" group (IP Address or USB), USB
// enumeration and hot-plug, the box on USB, connect and disconnect, the boxes
// reached last, "Find boxes…", and the link and address remembered between
// runs. It reaches the window through its host (the session, the status
// line, the controls a disconnect locks) and the engine's front end. The
// box on USB and its lock are the USB choice's (UsbBoxChoice).
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QWidget;

namespace mx {

class BoxFinder;
class HidMonitor;
class IpAddressEdit;
class PageHost;
class RememberedKeeper;
class Session;
class UsbBoxChoice;

class LinkPanel : public QObject {
    Q_OBJECT
public:
    // Builds the group with the link choice and the link button on the
    // host's window; the address field follows with addAddressField().
    LinkPanel(PageHost& host, RememberedKeeper& kept);
    ~LinkPanel() override;

    // The address field with the boxes reached last, and "Find boxes…".
    void addAddressField();
    // Follows the link and USB hot-plug; with USB chosen, takes the USB lock
    // and looks for a box once the window runs.
    void start();

    QGroupBox* group() const { return m_group; }
    QRadioButton* tcpButton() const { return m_rbTcp; }
    QRadioButton* usbButton() const { return m_rbUsb; }
    QPushButton* linkButton() const { return m_linkBtn; }
    IpAddressEdit* addressField() const { return m_connectIp; }
    // The box on USB the window drives, and the choice among several.
    UsbBoxChoice& usbChoice() const { return *m_usbChoice; }
    // The panel's controls in the order Tab visits them.
    QList<QWidget*> tabStops() const;

    // Chooses the IP link, fills the address and connects as a click would.
    // port is the default port: an address typed with ":port" keeps its own.
    void connectTo(const QString& host, quint16 port = 8);
    // The port used when the address field names none (the program's --port).
    // A port given on the command line shows in the field.
    void setDefaultPort(quint16 port, bool given = false);
    // The ranges "Find boxes…" starts with (empty: the machine's networks).
    void setScanRange(const QString& range) { m_scanRange = range; }
    // Opens "Find boxes…" (created on first use), which starts its scan.
    BoxFinder* openFinder();
    BoxFinder* finder() const { return m_finder; }
    // The boxes reached last, newest first (at most ten), as the field shows them.
    QStringList addressHistory() const;

    // What the keeper has just read: the address and the boxes reached last.
    void showRemembered();
    // The remembered link; USB only while a box is there to connect to,
    // otherwise IP Address. Nothing changes while a link is up or being made.
    void chooseRememberedLink();

    // The link went down: the link choice is free again and the button says "Connect".
    void linkReset();
    // While locked (a disconnect or an upload waits for the box) nothing
    // starts a connection or a second disconnect.
    void setWaitLocked(bool locked);

signals:
    // A connection is about to be made (the window selector goes back to window 1).
    void connectStarting();

private:
    void onRbUsbClicked();
    void onRbTcpClicked();
    void hidEnumerate();
    void onHidRemoved(const QString& devnode);
    void onLinkBtnClicked();
    void onConnected();
    void onConnectFailed(const QString& host, const QString& reason);
    void startTcp(const QString& host, quint16 port);
    void onAddressEntered();
    void updateLinkButton();
    void rememberAddress(const QString& text);
    void showAddressHistory();
    void connectToFound(const QString& host, quint16 port);
    void sayError(const QString& text);

    PageHost& m_host;
    Session& m_session;
    RememberedKeeper& m_kept;

    QGroupBox* m_group = nullptr;
    QRadioButton* m_rbTcp = nullptr;
    QRadioButton* m_rbUsb = nullptr;
    QPushButton* m_linkBtn = nullptr;
    IpAddressEdit* m_connectIp = nullptr;
    QAction* m_historyAction = nullptr;
    BoxFinder* m_finder = nullptr;
    QString m_scanRange;

    QPushButton* m_findBtn = nullptr;
    UsbBoxChoice* m_usbChoice = nullptr;  // the box on USB a click on Connect opens, and its lock
    HidMonitor* m_hidMonitor = nullptr;
    QString m_openUsbPath;                // the device our link has open

    quint16 m_tcpPort = 8;       // the default port
    quint16 m_connectPort = 8;   // the port of the connection being made
    bool m_portGiven = false;
    bool m_connecting = false;
    bool m_waitLocked = false;
};

} // namespace mx
