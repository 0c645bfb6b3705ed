// The box's system side: profiles kept in its own memory, the network
// configuration (in effect from the next start) and the EDID of its inputs.
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/SimUtil.h"

#include <cstring>

namespace mx {

using namespace sim;

void BoxSim::saveProfile(int n)
{
    if (n < 0 || n >= int(m_profiles.size()))
        return malformed(QStringLiteral("profile %1").arg(n));
    m_profiles[size_t(n)] = std::make_unique<SettingsStore>(m_store);
    log(QStringLiteral("profile %1 saved").arg(n + 1));
}

void BoxSim::loadProfile(int n)
{
    if (n < 0 || n >= int(m_profiles.size()))
        return malformed(QStringLiteral("profile %1").arg(n));
    // The output state bytes are the box's report, not part of a profile.
    WindowSettingsRec reported[kWindows];
    std::memcpy(reported, m_store.window, sizeof reported);
    if (const SettingsStore* p = m_profiles[size_t(n)].get()) {
        for (int b = 0; b < SettingsStore::kBlockCount; ++b)
            std::memcpy(m_store.block(Block(b)), p->block(Block(b)), size_t(SettingsStore::blockSize(Block(b))));
        log(QStringLiteral("profile %1 loaded").arg(n + 1));
    } else {
        for (int w = 0; w < kWindows; ++w)
            m_store.resetWindow(w);
        log(QStringLiteral("profile %1 is empty: settings reset").arg(n + 1));
    }
    for (int w = 0; w < kWindows; ++w) {
        m_store.window[w].outputEnable = reported[w].outputEnable;
        std::memcpy(&m_store.window[w].hdcpActive, &reported[w].hdcpActive, 4);
    }
}

void BoxSim::network(const uint8_t* c)
{
    wr32(m_store.networkSettings, c[8]);
    if (!c[8])
        std::memcpy(m_store.networkSettings + 4, c + 9, 12);
    log(QStringLiteral("network: %1, in effect from the next start")
            .arg(c[8] ? QStringLiteral("DHCP")
                      : QStringLiteral("%1.%2.%3.%4").arg(c[9]).arg(c[10]).arg(c[11]).arg(c[12])));
}

void BoxSim::startNetwork()
{
    std::memcpy(m_networkInUse, m_store.networkSettings, sizeof m_networkInUse);
}

bool BoxSim::edidSetting(const QByteArray& m, int32_t v)
{
    // The port a mnemonic names, and the entry that port has on this model:
    // the models with a VGA input (bits 5 and 7) keep their first HDMI port
    // in entry 1 and their DP port in entry 2.
    const bool vgaModel = m_store.modelFlags & 0xA0;
    int e = -1;
    if (m.startsWith("H1"))
        e = vgaModel ? 1 : 0;
    else if (m.startsWith("H2"))
        e = vgaModel ? 0 : 1;
    else if (m.startsWith("H3"))
        e = 2;
    else if (m.startsWith("DP"))
        e = vgaModel ? 2 : 3;
    else if (m.startsWith("D2"))
        e = 4;
    else if (m == "VGE" || m.startsWith("V1"))
        e = 3;
    if (e < 0)
        return false;
    const int a = activeWindow();
    const int record = m_store.oddOfPair(a) ? a - 1 : a;
    EdidEntry& en = m_store.edid[record].entry[e];
    const char field = m == "VGE" ? 'E' : m[2];
    switch (field) {
    case 'E': en.preset = uint8_t(clampInt(v, 0, 255)); return true;
    case 'W': en.width = uint16_t(clampInt(v, 0, 0xFFFF)); return true;
    case 'V': en.height = uint16_t(clampInt(v, 0, 0xFFFF)); return true;
    case 'R': en.refresh = uint16_t(clampInt(v, 0, 0xFFFF)); return true;
    default: return false;
    }
}

} // namespace mx
