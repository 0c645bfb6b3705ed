#pragma once
// The main window: it creates its parts, wires them and places them, and
// keeps what belongs to the window as a whole: the memo with the status
// line, the address fields of the network groups, the controls kept out of
// sight, its size and place, and closing. It is the pages' host (PageHost);
// what the engine asks of it goes to its front end (EngineFront).
#include "app/Remembered.h"
#include "pages/PageHost.h"
#include "protocol/Session.h"

#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

class QPlainTextEdit;
class QSettings;

namespace mx {

class EngineFront;
class ExitGuard;
class KeyMap;
class Layouts;
class LinkPanel;
class SafetyCopies;
class SessionLog;
class SettingsFiles;
class UndoHistory;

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

class MainWindow : public QWidget, public PageHost {
    Q_OBJECT
public:
    static constexpr int kWidth = 858;
    static constexpr int kHeight = 600;

    // params: the command-line parameters without the program name.
    explicit MainWindow(const QStringList& params = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The parts: the "Connect To" group, Save/Load Setting, the pages with
    // the window selector and the K306 panel, and the engine's front end.
    LinkPanel& linkPanel() { return *m_link; }
    SettingsFiles& settingsFiles() { return *m_files; }
    Layouts& layouts() { return *m_layouts; }
    EngineFront& front() { return *m_front; }
    SafetyCopies& safetyCopies() { return *m_safety; }
    UndoHistory& history() { return *m_history; }

    // ---- PageHost
    Session& session() override { return m_session; }
    QWidget& widget() override { return *this; }
    QTabWidget* pageControl() const override;
    Page* page(int index) const override;
    WaitForm* waitForm() const override;
    IpAddressEdit* netField(int i) const override;
    IpAddressEdit* net2Field(int i) const override;
    QGroupBox* offscreenGroup() const override { return m_tntGroupBox3; }
    QPushButton* linkButton() const override;
    StatusLine* statusLine() const override { return m_statusLine; }
    void appendMemo(const QString& line) override;
    void showStatus(const QString& text) override;
    void setInputLabels() override;
    void postIspHint(int param = 17) override;
    void setWaitControlsEnabled(bool enabled) override;
    QString firmwareFolder() const override;
    void rememberFirmwareFolder(const QString& file) override;
    bool beforeBulkChange(const QString& action) override;
    ChangeReport* changeReport() override;

    // Remembers the link, address, place and folders in s (which outlives the
    // window) and takes what s remembers now: the address, the place and the
    // link; with nothing on USB the window starts on Ethernet.
    void useSettings(QSettings* s);
    // Every packet in hex into the program's log (remembered); nothing
    // without a log.
    void setPacketTrace(bool on);
    bool packetTrace() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Construction, in the order of start-up.
    void buildFixedParts();
    void createPages();
    void applySwitches(const QStringList& params);
    void createIpFields();
    IpAddressEdit* createIpField(QWidget* group, const char* labelName, const char* name, int width,
                                 const QString& text);
    // The outer width the window keeps in the current layout.
    int targetWidth() const;
    // The outer height, grown with the width as far as the font needs.
    int targetHeight() const;
    void snapSize();
    void layoutMemo();

    Session m_session;
    std::unique_ptr<SessionLog> m_log;  // what the session leaves in the program's log; none without one
    RememberedKeeper m_kept;
    // The parts go before the session and before the widgets they work on.
    std::unique_ptr<EngineFront> m_front;
    std::unique_ptr<LinkPanel> m_link;
    std::unique_ptr<SettingsFiles> m_files;
    std::unique_ptr<Layouts> m_layouts;
    std::unique_ptr<KeyMap> m_keys;
    std::unique_ptr<SafetyCopies> m_safety;
    std::unique_ptr<UndoHistory> m_history;
    ExitGuard* m_exitGuard = nullptr;  // made at the first close

    QPlainTextEdit* m_memo = nullptr;
    StatusLine* m_statusLine = nullptr;
    QPushButton* m_tntButton4 = nullptr;
    QGroupBox* m_tntGroupBox3 = nullptr;
    std::array<IpAddressEdit*, 3> m_net{};
    std::array<IpAddressEdit*, 3> m_net2{};
    QSizeF m_textScale{1, 1};       // how far the font in use grows the window
    QWidget* m_contents = nullptr;  // every part of the window, scrolled where the screen is smaller
};

} // namespace mx
