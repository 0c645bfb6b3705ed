#pragma once
// "Copy diagnostic report": a context-menu entry of the main window (right
// click anywhere on it, or Ctrl+Shift+D) that puts the diagnostic report on
// the clipboard. Recording the packets starts with the window.
class QAction;

namespace mx {

class MainWindow;

QAction* installDiagnosticReport(MainWindow& window);

} // namespace mx
