#pragma once
// One sheet of the main page control. A page shows the settings of the
// active window and is refreshed from the store with sending suppressed.
#include "model/InputNames.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QGroupBox;
class QKeyEvent;

namespace mx {

class PageHost;
class RadioGroup;
struct ReportedChange;
class Session;

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(PageHost& main, QWidget* parent = nullptr);

    PageHost& main() { return m_main; }
    Session& session();

    // Whether the page has a show handler (the engine asks before running it).
    virtual bool hasShow() const { return true; }
    // The page's show handler: refresh under the guard, then its entry chain.
    virtual void onShow();
    // Positions every control from the records of the active window.
    virtual void refresh() {}
    // The store shown with sending suppressed, without the entry chain (a
    // chain of the engine is running).
    void refreshFromStore() { guardedRefresh(); }
    // The page's part of the model layout.
    virtual void applyModelLayout() {}
    // Labels the page's input lists for window w.
    virtual void setInputLabels(int w) {}
    // Keyboard shortcuts of a page with tag 99; true when the key was used.
    virtual bool warpKey(QKeyEvent* e) { return false; }

    int tag() const { return property("tag").toInt(); }

protected:
    // What the user changed, for the host's history of changes; the page
    // index and window are filled in here.
    void reportChange(ReportedChange change);
    // A button press that a press of `undoneBy` takes back (a shift).
    void reportPress(const QString& name, const QString& undoneBy, const QString& doneBy, const QString& fromText,
                     const QString& toText);
    // The user did something that cannot be taken back ("firmware update").
    void reportCannotUndo(const QString& action);

    // refresh() with LinkFlags bit 1 set.
    void guardedRefresh();
    // The page show for pages whose entry is the test-pattern-off chain:
    // guarded refresh, then the entry when the model has a bit of `mask`.
    void standardShow(uint8_t mask);

private:
    PageHost& m_main;
};

// Labels an input radio group for window w (left alone where the list does not change).
void applyInputLabels(RadioGroup* group, uint8_t modelFlags, int window, bool pipSource);

// The "Ethernet Config" group (System page and K306 panel): DHCP and static
// radio buttons, the three address labels and the update button. The
// address fields themselves are created by the main window beside the
// labels; `fields(i)` finds them when the radio buttons are clicked.
struct NetGroupNames {
    const char* group;
    const char* dhcp;
    const char* staticIp;
    const char* labelIp;
    const char* labelMask;
    const char* labelGateway;
    const char* update;
};
QGroupBox* buildNetGroup(QWidget* parent, const NetGroupNames& names, const std::function<QWidget*(int)>& fields);

} // namespace mx
