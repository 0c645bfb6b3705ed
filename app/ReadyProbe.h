#pragma once
// A hook for measuring the program from outside (bench/bench_table): with
// MORVEX_REPORT_READY set in the environment, the program prints one line
// on standard output once its main window has been shown and painted
// ("ready: window shown"), and quits right after it when the value is
// "quit". Without the variable nothing is installed and nothing changes.
//
// Widgets only, so the bench's bare window program can compile it too.
#include <QByteArray>

class QWidget;

namespace mx {

// The value of MORVEX_REPORT_READY ("" when unset).
QByteArray readyReportMode();

// Prints "ready: <what>" on standard output at once, flushed.
void reportReady(const char* what);

// Watches window: after its first paint (the event loop has drawn and
// flushed it) prints "ready: window shown", then quits the application when
// the mode is "quit". Does nothing when the variable is unset.
void reportWhenShown(QWidget* window);

} // namespace mx
