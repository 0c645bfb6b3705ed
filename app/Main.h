#pragma once
#include <functional>
// The main window: connection group, settings-file buttons, window selector
// with its indicators, the page control and the diagnostic memo. It is the
// engine's front end (SessionUi), the pages' host (PageHost) and owns the
// engine. Its definitions are split by part: Main.cpp (construction, size),
// Layouts.cpp, EngineFront.cpp, LinkPanel.cpp, SettingsFiles.cpp, KeyMap.cpp.
#include "app/Remembered.h"
#include "pages/PageHost.h"
#include "protocol/Session.h"
#include "protocol/SessionUi.h"

#include <QEvent>
#include <QList>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QTabWidget;
class QToolButton;

namespace mx {

class IpAddressEdit;
class Page;
class WaitForm;
class StatusLine;
class UsbLock;
class HidMonitor;
class BoxFinder;
class SessionLog;

// "Morvex Control Tool  V1.34.YYMMDD" from a compiler date text "Mmm dd yyyy".
QString versionCaption(const char* dateText);

// The program's command line: "--connect HOST" and "--port N" are the
// program's own; what remains is what the hidden switches look at.
struct StartOptions {
    QString host;           // empty: do not connect at start
    quint16 port = 8;
    bool portGiven = false; // --port was given
    QString scanRange;      // --scan-range: what "Find boxes…" asks (empty: the machine's networks)
    QStringList switches;   // the parameters without the program's own options
    QString error;          // not empty: the command line is wrong
};
StartOptions parseStartOptions(const QStringList& params);

class MainWindow : public QWidget, public SessionUi, public PageHost {
    Q_OBJECT
public:
    static constexpr int kWidth = 858;
    static constexpr int kHeight = 600;
    // The ISP hint: a posted event whose parameter 17 asks for the hint.
    static constexpr QEvent::Type kIspHintEvent = QEvent::Type(QEvent::User + 123);
    class IspHintEvent : public QEvent {
    public:
        explicit IspHintEvent(int param) : QEvent(kIspHintEvent), param(param) {}
        int param;
    };

    // params: the command-line parameters without the program name.
    explicit MainWindow(const QStringList& params = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- PageHost
    Session& session() override { return m_session; }
    QWidget& widget() override { return *this; }

    // Controls other parts reach.
    QTabWidget* pageControl() const override { return m_pcMain; }
    Page* page(int index) const override;
    Page* activePage() const;
    WaitForm* waitForm() const override { return m_waitForm.get(); }
    IpAddressEdit* connectAddress() const { return m_connectIp; }
    IpAddressEdit* netField(int i) const override;
    IpAddressEdit* net2Field(int i) const override;
    StatusLine* statusLine() const { return m_statusLine; }
    QGroupBox* offscreenGroup() const override { return m_tntGroupBox3; }
    QGroupBox* k306Control() const { return m_k306; }
    QPushButton* linkButton() const override { return m_linkBtn; }
    QToolButton* windowButton(int w) const;

    void appendMemo(const QString& line) override;
    void showStatus(const QString& text) override;
    void setInputLabels() override;
    // As a click on the window button w (0..3): press it and select the window.
    void selectWindowButton(int w);
    void postIspHint(int param = 17) override;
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
    QStringList addressHistory() const { return m_remembered.history; }
    // Remembers the link, address, place and folders in s (which outlives the
    // window) and takes what s remembers now: the address, the place and the
    // link; with nothing on USB the window starts on Ethernet.
    void useSettings(QSettings* s);
    QString firmwareFolder() const override { return m_remembered.firmwareFolder; }
    void rememberFirmwareFolder(const QString& file) override;
    void setWaitControlsEnabled(bool enabled) override;
    bool k306Layout() const { return m_k306Layout; }
    // Every packet in hex into the program's log (remembered); nothing
    // without a log.
    void setPacketTrace(bool on);
    bool packetTrace() const;
    // The outer width the window keeps in the current layout.
    int targetWidth() const;
    // The outer height, grown with the width as far as the font needs.
    int targetHeight() const;

    // ---- SessionUi
    void showMessage(MsgKind kind, const QString& text) override;
    void applyKindLayout(bool k306) override;
    void applyModelLayout() override;
    void showSettingTabs() override;
    void hideSettingTabs() override;
    void showVersionTexts(const QString& mainVersion, const QString& mcuVersion) override;
    void showNetworkSettings() override;
    bool activePageHasShow() override;
    void runActivePageShow() override;
    void refreshWindowButtons() override;
    void warpChanged() override;
    void rawGridChanged() override;
    void paintIndicators(uint32_t inputMask, uint32_t outputMask) override;
    void waitDialogShow() override;
    void waitDialogHide() override;
    void waitDialogAdvance() override;
    void setBusyCursor(bool busy) override;
    void setMainEnabled(bool enabled) override;
    void showHold(int ms) override;
    void showLinkState(uint32_t linkFlags, uint32_t dialogueStep) override;
    void showBoxSilent(bool silent) override;
    bool messageOpen() override;
    void linkReset() override;
    FirmwareUi* firmwareUi() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // The settings-file buttons (SettingsFiles.cpp).
    void saveSettings();
    void loadSettings();

public:
    QString askFileName(bool save);
    // Tests answer the file dialogs here (empty = cancelled).
    std::function<QString(bool save)> chooseFile;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Construction, in the order of start-up (Main.cpp).
    void buildFixedParts();
    void createPages();
    void addPage(Page* page, const char* sheetName, const QString& caption, int tag = 0);
    void applySwitches(const QStringList& params);
    void createIpFields();
    IpAddressEdit* createIpField(QWidget* group, const char* labelName, const char* name, int width,
                                 const QString& text, bool enabled);
    void snapSize();
    void layoutMemo();

    // Layouts and the window selector (Layouts.cpp).
    void onTabChanged(int index);
    bool chainRunning() const;
    void sayWindowBusy();
    void onWinButtonClicked(int w);
    void setPageShown(int index, bool shown);
    void setControlShown(const char* name, bool shown);
    // why: what a greyed control's tooltip says.
    void setControlEnabled(const char* name, bool enabled, const QString& why = QString());

    // Keyboard map (KeyMap.cpp) and the ISP hint (EngineFront.cpp).
    bool handleShortcut(QKeyEvent* e);
    void showIspHint();

    // Link panel (LinkPanel.cpp).
    void onRbUsbClicked();
    void onRbTcpClicked();
    void hidEnumerate();
    void onHidRemoved(const QString& devnode);
    void onLinkBtnClicked();
    void onConnected();
    void onConnectFailed(const QString& host, const QString& reason);
    void startTcp(const QString& host, quint16 port);
    void onAddressEntered();
    void remember();
    void updateLinkButton();
    void buildFinderParts();
    void rememberAddress(const QString& text);
    void showAddressHistory();
    void connectToFound(const QString& host, quint16 port);

    // Settings files (SettingsFiles.cpp).
    void rememberFolder(const QString& file);
    // Before loading into a box: Yes, or the file's window count matches.
    bool confirmWindowCount(const QString& path);

    Session m_session;
    std::unique_ptr<SessionLog> m_log;  // what the session leaves in the program's log; none without one
    std::unique_ptr<WaitForm> m_waitForm;
    std::unique_ptr<UsbLock> m_usbLock;
    HidMonitor* m_hidMonitor = nullptr;
    BoxFinder* m_finder = nullptr;
    QString m_scanRange;
    QAction* m_historyAction = nullptr;
    bool m_portGiven = false;

    QGroupBox* m_grop1 = nullptr;
    QRadioButton* m_rbTcp = nullptr;
    QRadioButton* m_rbUsb = nullptr;
    QPushButton* m_linkBtn = nullptr;
    IpAddressEdit* m_connectIp = nullptr;
    QGroupBox* m_slGroup = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnLoad = nullptr;
    QFrame* m_btnFrame = nullptr;
    QButtonGroup* m_winGroup = nullptr;
    std::array<QToolButton*, 4> m_winBtns{};
    std::array<QFrame*, 4> m_pnlIpt{};
    std::array<QFrame*, 4> m_pnlOpt{};
    QGroupBox* m_gbPages = nullptr;
    QTabWidget* m_pcMain = nullptr;
    QGroupBox* m_k306 = nullptr;
    QLabel* m_stStatus = nullptr;
    QLabel* m_stFlag = nullptr;
    QLabel* m_stSilent = nullptr;
    StatusLine* m_statusLine = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_tntButton4 = nullptr;
    QGroupBox* m_tntGroupBox3 = nullptr;
    std::array<IpAddressEdit*, 3> m_net{};
    std::array<IpAddressEdit*, 3> m_net2{};
    QList<Page*> m_pages;
    QSizeF m_textScale{1, 1};    // how far the font in use grows the window
    QWidget* m_contents = nullptr;  // every part of the window, scrolled where the screen is smaller

    int m_tabGuard = 0;          // tab changes made by layout code run no page entry
    bool m_k306Layout = false;
    bool m_busyCursor = false;
    bool m_ispShowing = false;
    bool m_ispPosted = false;
    bool m_connecting = false;
    bool m_waitLocked = false;
    QString m_usbPath;           // the device enumeration found
    uint16_t m_usbPid = 0;
    QString m_openUsbPath;       // the device our link has open
    quint16 m_tcpPort = 8;       // the default port
    quint16 m_connectPort = 8;   // the port of the connection being made
    QSettings* m_settings = nullptr;
    Remembered m_remembered;
};

} // namespace mx
