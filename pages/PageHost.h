#pragma once
// What the pages, the K306 panel and the maintenance pages reach of the
// window that holds them: the engine, the page control, the diagnostic memo,
// the address fields beside their groups, the link button and the status
// line. The main window implements it; the pages never see the window's own
// class, and the window's parts reach the rest of it through it too.
#include <QString>

class QGroupBox;
class QPushButton;
class QTabWidget;
class QWidget;

namespace mx {

class ChangeReport;
class IpAddressEdit;
class Page;
class Session;
class StatusLine;
class WaitForm;

class PageHost {
public:
    static constexpr int kPageCount = 13;
    enum PageIndex {
        PicturePageIdx, WallPageIdx, PipPageIdx, SubWinPageIdx, OutputPageIdx, WarpPageIdx, Blend1PageIdx,
        Blend2PageIdx, EdidPageIdx, SystemPageIdx, InfoPageIdx, FirmwarePageIdx, AboutPageIdx
    };

    virtual Session& session() = 0;
    // The window itself (its named controls, its place on the screen).
    virtual QWidget& widget() = 0;

    virtual QTabWidget* pageControl() const = 0;
    virtual Page* page(int index) const = 0;
    virtual WaitForm* waitForm() const = 0;
    virtual IpAddressEdit* netField(int i) const = 0;   // GBNet: 0 IP, 1 mask, 2 gateway
    virtual IpAddressEdit* net2Field(int i) const = 0;  // GBNET2 of the K306 panel
    virtual QGroupBox* offscreenGroup() const = 0;
    virtual QPushButton* linkButton() const = 0;

    // The line below the pages that says what the window did and what runs.
    virtual StatusLine* statusLine() const = 0;
    // Diagnostic line in the memo below the pages.
    virtual void appendMemo(const QString& line) = 0;
    // A report on the status line (why a press did nothing).
    virtual void showStatus(const QString& text) = 0;
    // Labels every page's input lists for ActiveWindow.
    virtual void setInputLabels() = 0;
    // Posts the ISP hint (coalesced: one box at a time).
    virtual void postIspHint(int param = 17) = 0;
    // The controls that would start a second disconnect or upload.
    virtual void setWaitControlsEnabled(bool enabled) = 0;
    // The folder a firmware image was chosen from last, and remembering it.
    virtual QString firmwareFolder() const = 0;
    virtual void rememberFirmwareFolder(const QString& file) = 0;
    // Before an action that replaces many of the box's settings at once (a
    // reset, a profile, a file, a firmware update): false when it must not
    // go on (its safety copy failed and the user chose to stop).
    virtual bool beforeBulkChange(const QString& action) { return true; }
    // Where the pages tell the user's changes (none: nobody keeps them).
    virtual ChangeReport* changeReport() { return nullptr; }

protected:
    ~PageHost() = default;
};

} // namespace mx
