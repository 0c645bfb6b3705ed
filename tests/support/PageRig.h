#pragma once
// A window connected to a simulated box on its own thread, showing one page:
// what the page tests of the multi-window and blend pages share.
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include <QByteArray>
#include <QList>

#include <functional>

class QLabel;
class QLineEdit;

namespace mx {
class ScrollBar;
class RadioGroup;
}

namespace mx::test {

// A 512-byte command as the tool sends it: code and the bytes from offset 8.
QByteArray packet(uint32_t code, std::initializer_list<int> bytesFrom8);
// A setting command: code 0x6100 and "s00" + mnemonic + value + CR LF.
QByteArray settingPacket(const char* mnemonic, int value);
// The 12 setting bytes of a command.
inline QByteArray settingBytes(const QByteArray& p) { return p.mid(8, 12); }
// "PIO+009"-style summary of setting commands (other codes as hex), for readable comparisons.
QString describe(const QByteArray& p);

struct PageRig {
    SimThread sim;
    GuiHarness h;

    explicit PageRig(const std::function<void(BoxSim&)>& setup) : sim(setup) {}

    // Connects, selects the window and shows the page; the box's log is then cleared.
    bool open(int page, int window = 0);
    bool idle();
    // Waits until the box has taken n commands that match; returns them all.
    QList<QByteArray> onWire(const std::function<bool(const QByteArray&)>& match, int n = 1);
    QList<QByteArray> onWire(uint32_t code, int n = 1);

    ScrollBar* bar(const char* name);
    QLabel* label(const char* name);
    QString text(const char* name);
    QLineEdit* edit(const char* name);
    RadioGroup* group(const char* name);
};

} // namespace mx::test
