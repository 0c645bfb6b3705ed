/*
 * Prints the panel state a K306 shows, from the session's K306 handler and the firmware version in
 * its store: the version line always, then, once the status has been read, power, the four HDMI
 * outputs, the EDID preset and the input.
 */
#include "tools/cli/K306Info.h"

#include "protocol/K306.h"
#include "protocol/Session.h"

namespace mx {

void printK306Info(QTextStream& out, Session& s)
{
    const K306Handler& k = s.k306();
    const K306Status& st = k.status();
    out << "K306 version: K306 M" << s.store.firmwareVersion << '\n';
    // Without a read status every later field would show defaults, so only the version and "not
    // read" are printed.
    if (!k.statusRead()) {
        out << "K306 status:  not read\n";
        return;
    }
    out << "power:        " << (st.powerOff ? "off" : "on") << '\n';
    for (int i = 0; i < 4; ++i)
        out << "HDMI " << i + 1 << ":       " << (st.outEnable[i] ? "enabled" : "disabled") << ", "
            << (k.linked(i) ? "linked" : "no link") << '\n';
    const int preset = st.edidPreset;
    out << "EDID:         ";
    // Only the custom preset carries a size of its own; a number past the known presets is printed
    // as such.
    if (preset == k306::kCustomIndex)
        out << k306::presetNames()[size_t(preset)] << ' ' << st.customWidth << 'x' << st.customHeight << '\n';
    else if (preset < k306::kPresetCount)
        out << k306::presetNames()[size_t(preset)] << '\n';
    else
        out << "unknown preset " << preset << '\n';
    out << "EDID mode:    " << k306::edidModeText(st) << '\n'
        << "input:        " << k306::resolutionText(st).trimmed() << ", " << k306::hdcpColourText(st) << '\n';
}

} // namespace mx
