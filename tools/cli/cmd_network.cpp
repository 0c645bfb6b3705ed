// network dhcp / network static IP MASK GATEWAY: the box's own network
// configuration, sent as the window sends it (over TCP during the
// disconnect, over USB at once) and in effect from the box's next start.
#include "tools/cli/CliRunner.h"

#include "protocol/Codes.h"
#include "protocol/SystemChains.h"

namespace mx::cli {

int cmdNetwork(Runner& r)
{
    const QStringList& words = r.o.words;
    maintenance::NetworkConfig config;
    if (words.size() == 1 && words[0] == QLatin1String("dhcp")) {
        config.dhcp = true;
    } else if (words.size() == 4 && words[0] == QLatin1String("static")) {
        QString error;
        if (!maintenance::parseStaticConfig(words[1], words[2], words[3], &config, &error)) {
            fail(r.err, error);
            return kUsage;
        }
    } else {
        fail(r.err, QStringLiteral("network takes dhcp, or static with an address, a mask and a gateway"));
        return kUsage;
    }
    if (!r.open())
        return r.finish(kBoxError);
    Session& s = r.s;
    bool sent = false, answered = false;
    auto watchSent = QObject::connect(&s, &Session::packetSent, [&sent](const QByteArray& p) {
        const auto* b = reinterpret_cast<const uint8_t*>(p.constData());
        if (p.size() >= 8 && rd32(b + 4) == cmd::NetworkConfig)
            sent = true;
    });
    // Only the box's echo says it took the configuration; from then on the work is done.
    auto watchAnswer = QObject::connect(&s, &Session::packetArrived, [&](const QByteArray& p) {
        if (sent && !answered && Session::answers(p, cmd::NetworkConfig)) {
            answered = true;
            r.markDone();
        }
    });
    // Over TCP the configuration goes out during the disconnect, which waits
    // for the box's answer; over USB it goes out now.
    const bool tcp = s.isTcp();
    s.networkAnswerWaitMs = r.o.timeoutMs;
    const bool prepared = maintenance::prepareNetwork(s, config);
    if (prepared && tcp && s.linkUp())
        s.disconnectLink();
    else if (prepared && !tcp)
        r.awaitAnswer(cmd::NetworkConfig);
    QObject::disconnect(watchSent);
    QObject::disconnect(watchAnswer);
    if (!prepared || !sent)
        return r.fail(kBoxError, QStringLiteral("The network configuration was not sent."));
    if (!answered && !s.networkAnswered())
        return r.fail(kBoxError, QStringLiteral("The network configuration was sent but the box did not confirm it; "
                                                "it may not have taken it: send it again."));
    const uint8_t* o = config.octets.data();
    auto dotted = [](const uint8_t* a) { return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]); };
    if (config.dhcp)
        r.out << "sent network configuration: DHCP\n";
    else
        r.out << "sent network configuration: ip " << dotted(o) << ", mask " << dotted(o + 4) << ", gateway "
              << dotted(o + 8) << '\n';
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
