// morvex-cli network dhcp / network static IP MASK GATEWAY: the box's own
// network configuration, sent as the window sends it (over TCP during the
// disconnect, over USB at once) and in effect from the box's next start.
#include "tools/cli/CliBox.h"

#include "protocol/Codes.h"
#include "protocol/Session.h"
#include "protocol/SystemChains.h"

namespace mx {

QString networkUsage()
{
    return QStringLiteral(
        "  network dhcp                      let the box take its address by DHCP\n"
        "  network static IP MASK GATEWAY    give the box a fixed address (e.g. 192.168.0.100 255.255.255.0 "
        "192.168.0.1)\n");
}

int cmdNetwork(CliBox& box, const QStringList& words)
{
    maintenance::NetworkConfig config;
    if (words.size() == 1 && words[0] == QLatin1String("dhcp")) {
        config.dhcp = true;
    } else if (words.size() == 4 && words[0] == QLatin1String("static")) {
        QString error;
        if (!maintenance::parseStaticConfig(words[1], words[2], words[3], &config, &error)) {
            box.err() << "error: " << error << '\n';
            return cli::kUsage;
        }
    } else {
        box.err() << "error: network takes dhcp, or static with an address, a mask and a gateway\n" << networkUsage();
        return cli::kUsage;
    }
    if (!box.open()) {
        box.close();
        return cli::kBoxError;
    }
    Session& s = box.session();
    bool sent = false;
    auto watch = QObject::connect(&s, &Session::packetSent, [&sent](const QByteArray& p) {
        const auto* b = reinterpret_cast<const uint8_t*>(p.constData());
        if (p.size() >= 8 && rd32(b + 4) == cmd::NetworkConfig)
            sent = true;
    });
    const bool prepared = maintenance::prepareNetwork(s, config);
    box.close();
    QObject::disconnect(watch);
    if (!prepared || !sent) {
        box.err() << "error: the network configuration could not be sent\n";
        return cli::kBoxError;
    }
    const uint8_t* o = config.octets.data();
    auto dotted = [](const uint8_t* a) { return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]); };
    if (config.dhcp)
        box.out() << "sent network configuration: DHCP\n";
    else
        box.out() << "sent network configuration: ip " << dotted(o) << ", mask " << dotted(o + 4) << ", gateway "
                  << dotted(o + 8) << '\n';
    return cli::kOk;
}

} // namespace mx
