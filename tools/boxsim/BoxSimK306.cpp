// The K306 side of the simulated box: its status words (the 0x8000 request
// and, on a K306, the status poll) and the panel's commands.
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/SimUtil.h"

namespace mx {

using namespace sim;

void BoxSim::resetK306()
{
    K306State& k = m_k306State;
    k = K306State{};
    for (int i = 0; i < 4; ++i) {
        k.link[i] = 1;
        k.outEnable[i] = 1;
    }
    k.edidPreset = 2;
    k.customWidth = 1920;
    k.customHeight = 1080;
    k.edidMode = 32;
    k.inputPresent = 1;
    k.inputWidth = 1920;
    k.inputHeight = 1080;
}

void BoxSim::k306Status(uint8_t* r)
{
    std::memcpy(r + 8, &m_k306State, sizeof m_k306State);
}

bool BoxSim::k306Setting(const QByteArray& m, int32_t v)
{
    K306State& k = m_k306State;
    auto u16 = [v](int lo, int hi) { return uint16_t(clampInt(v, lo, hi)); };
    // An output carries a picture only while it is enabled and the box is on.
    auto relink = [&k] {
        for (int i = 0; i < 4; ++i)
            k.link[i] = (k.outEnable[i] && !k.powerOff) ? 1 : 0;
    };
    if (m.startsWith("TX") && m[2] >= '1' && m[2] <= '4') {
        const int i = m[2] - '1';
        k.outEnable[i] = v ? 1 : 0;
        relink();
        log(QStringLiteral("K306 output %1 %2").arg(i + 1).arg(v ? "enabled" : "disabled"));
    } else if (m == "PWR") {
        k.powerOff = v ? 0 : 1;
        relink();
        log(QStringLiteral("K306 power %1").arg(v ? "on" : "off"));
    } else if (m == "EDI") {
        if (v < 0 || v > 16)
            malformed(QStringLiteral("K306 EDID preset %1").arg(v));
        else
            k.edidPreset = uint16_t(v);
    } else if (m == "CEW") {
        k.customWidth = u16(0, 0xFFFF);
    } else if (m == "CEV") {
        k.customHeight = u16(0, 0xFFFF);
    } else {
        return false;
    }
    return true;
}

} // namespace mx
