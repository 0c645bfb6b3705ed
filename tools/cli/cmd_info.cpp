// info: model, windows, firmware and network of the box.
#include "tools/cli/CliRunner.h"
#include "tools/cli/K306Info.h"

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
    r.out << "model code:   " << st.modelCodeText() << '\n'
          << "model flags:  0x" << QString::number(st.modelFlags, 16).rightJustified(2, '0').toUpper() << '\n'
          << "windows:      " << (st.modelFlags & 0x0F) << '\n'
          << "firmware:     " << st.firmwareVersion << '\n'
          << "active:       " << st.activeWindow + 1 << '\n'
          << "network:      " << (rd32(net) ? "DHCP" : "static") << ", ip " << octets(net + 4) << ", mask "
          << octets(net + 8) << ", gateway " << octets(net + 12) << '\n';
    if (r.s.deviceKind == 3)
        printK306Info(r.out, r.s);
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
