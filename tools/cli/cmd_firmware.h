#pragma once
// "morvex-cli firmware": the window's firmware transfer from a shell, and
// an offline look at a firmware file.
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace mx {

class Session;
class SessionUi;

// What a command needs of the tool's runner.
struct CliContext {
    Session& session;
    SessionUi& ui;                   // prints the engine's messages
    QTextStream& out;
    QTextStream& err;
    std::function<bool()> open;      // connects and waits until the box is idle
    std::function<void()> close;
    bool terminal = false;           // standard error is a terminal: one redrawn bar
    // Prints a failure's one line (the engine's reason, then `meaning`);
    // none: the engine's messages are all there is.
    std::function<void(const QString& meaning)> report = {};
    // Set by open when the box answered no read-out but the link is up: a
    // box in its loader, which answers the firmware commands alone.
    bool loaderOnly = false;
};

// "firmware FILE.BIN" transfers the file in the form the window would
// choose; "firmware --check FILE.BIN" prints form, date, size and byte sum
// without connecting. Exit status 0 when the box confirmed the checksum (or
// the file passed the check), 1 on a box or link failure, 2 on a usage
// error, 3 on a bad file (the window's message, the file's name and why).
int cmdFirmware(const QStringList& args, CliContext& c);

} // namespace mx
