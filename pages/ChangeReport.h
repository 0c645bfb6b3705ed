#pragma once
// Where the pages tell what the user changed: "this control of page P went
// from A to B in window W". A page reports and knows nothing more; a history
// of changes (the window's) takes it from there.
#include "model/SettingsStore.h"
#include "protocol/WarpDrag.h"

#include <QString>

namespace mx {

class Page;

struct ReportedChange {
    enum class Kind {
        Control,    // a bar, radio group, combo box, check box or exclusive button
        WarpMove    // a warp point, or its row or column, moved (drag, wheel, key or button)
    };
    Kind kind = Kind::Control;
    int page = -1;         // PageHost::PageIndex of the page
    int window = 0;        // the active window when the change was made
    QString name;          // what a user calls it ("Brightness")
    // Control: the control's objectName on the page and its value: a bar's
    // position, a group's or combo box's item, a check box's state (0/1). An
    // exclusive button group names the button of each side.
    QString fromControl, toControl;
    int from = 0, to = 0;
    QString fromText, toText;  // as the page shows them
    // The selections the change was made under (the raw-grid cursor, the
    // blend zone and points).
    ToolWindowState where;
    int subTab = -1;       // the page's own tab (a sub window) then; -1: it has none
    WarpChange warp;       // WarpMove
    // A step of a series (moves by key): it joins the last change when that
    // was a step of the same point.
    bool merge = false;

    // "Brightness 50 → 80, window 1".
    QString label() const;
};

class ChangeReport {
public:
    virtual void changed(const ReportedChange& change) = 0;
    // The user did something that cannot be taken back (a firmware update, a
    // reboot, a new network address, a profile saved into the box).
    virtual void cannotUndo(const QString& action) = 0;

protected:
    ~ChangeReport() = default;
};

// Watches the page's bars, radio groups, combo boxes, check boxes and
// exclusive buttons and reports every change the user makes with them that
// sent something (or kept it for the box while offline).
void reportUserChanges(Page& page, int pageIndex);

} // namespace mx
