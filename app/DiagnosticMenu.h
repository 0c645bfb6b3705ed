#pragma once
// The main window's diagnostic menu (right click anywhere on the window):
// "Copy diagnostic report" (also Ctrl+Shift+D) puts the report, with the
// log's name and its last lines, on the clipboard; "Open log folder" shows
// the folder of the program's log; "Log every packet" makes the log hold
// every packet in hex (remembered). Recording the packets for the report
// starts with the window.
#include <functional>

class QAction;

namespace mx {

class PageHost;
class SessionUi;

// On the host's window; front says that the report was copied, and
// setPacketTrace switches the packets in the log on or off.
QAction* installDiagnosticReport(PageHost& host, SessionUi& front, std::function<void(bool)> setPacketTrace);

} // namespace mx
