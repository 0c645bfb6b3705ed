// info: model, windows, firmware and network of the box, and its settings in words.
#include "tools/cli/CliRunner.h"
#include "tools/cli/K306Info.h"
#include "tools/cli/SettingsPrint.h"

namespace mx::cli {

namespace {
QString octets(const uint8_t* p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}
} // namespace

int cmdInfo(Runner& r)
{
    if (!r.open())
        return r.finish(kBoxError);
    const SettingsStore& st = r.s.store;
    const uint8_t* net = st.networkSettings;
    const Header header = {
        {QStringLiteral("model code"), st.modelCodeText()},
        {QStringLiteral("model flags"), flagsText(st.modelFlags)},
        {QStringLiteral("windows"), st.modelFlags & 0x0F},
        {QStringLiteral("firmware"), st.firmwareVersion},
        {QStringLiteral("active"), int(st.activeWindow) + 1},
        {QStringLiteral("network"), QStringLiteral("%1, ip %2, mask %3, gateway %4")
                                        .arg(rd32(net) ? QStringLiteral("DHCP") : QStringLiteral("static"), octets(net + 4),
                                             octets(net + 8), octets(net + 12))},
    };
    if (r.s.deviceKind == 3) {
        // A K306 has no window settings: its panel is what there is to show.
        printSettings(r.out, header, {}, r.o.json);
        if (!r.o.json)
            printK306Info(r.out, r.s);
    } else {
        printSettings(r.out, header, describeSettings(st), r.o.json);
    }
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
