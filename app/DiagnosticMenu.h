#pragma once
// The main window's diagnostic menu (right click anywhere on the window):
// "Copy diagnostic report" (also Ctrl+Shift+D) puts the report, with the
// log's name and its last lines, on the clipboard; "Open log folder" shows
// the folder of the program's log; "Log every packet" makes the log hold
// every packet in hex (remembered). Recording the packets for the report
// starts with the window.
class QAction;

namespace mx {

class MainWindow;

QAction* installDiagnosticReport(MainWindow& window);

} // namespace mx
