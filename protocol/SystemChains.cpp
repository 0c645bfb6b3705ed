/*
 * Builds each box-wide maintenance packet in the session's shared buffer s.buf and sends it. It
 * then updates the state the engine's later steps read: the dialogue step, the wait dialog, the
 * link flags or the stored windows. The resets clear the stored settings of all four windows only
 * after the packet went out, so a failed send leaves the store as it was. prepareNetwork writes
 * into the same buffer, but over TCP it keeps a copy in the session's pending fields instead of
 * sending. parseAddress and parseStaticConfig turn dotted texts into the octet layout
 * NetworkConfig carries.
 */
#include "protocol/SystemChains.h"

#include "link/Ipv4Address.h"

#include "protocol/Session.h"

#include <QStringList>

#include <cstring>

namespace mx::maintenance {

bool loadProfile(Session& s, int index)
{
    if (index < 0 || index >= kProfileCount)
        return false;
    // The step is set only after a successful send, so a failed send leaves the dialogue
    // untouched.
    if (!s.sendSetting("PFA", index, cmd::LoadProfile))
        return false;
    // The box's answer runs step 2011: box ID, apply, read everything back.
    s.setStep(2011);
    s.showWaitDialog(kApplyWaitMs);
    return true;
}

bool saveProfile(Session& s, int index)
{
    if (index < 0 || index >= kProfileCount)
        return false;
    return s.sendSetting("PFV", index);
}

bool resetAll(Session& s)
{
    if (!s.linkUp())
        return false;
    putSetting(s.buf, settingTemplate("RXT", "+001"), cmd::ResetAll, Clear::All);
    if (!s.sendPacket())
        return false;
    // Stored windows go to their defaults only once the reset packet went out.
    for (int w = 0; w < 4; ++w)
        s.store.resetWindow(w);
    s.setStep(2011);
    s.showWaitDialog(kApplyWaitMs);
    return true;
}

bool reboot(Session& s)
{
    if (!s.linkUp())
        return false;
    // Only the code is replaced; the rest of the buffer keeps the previous packet.
    s.buf.setCode(cmd::Reboot);
    if (!s.sendPacket())
        return false;
    // Marks the box as rebooting; the header states nothing more is sent at the disconnect.
    s.linkFlags |= lf::Rebooting;
    return true;
}

bool factoryReset(Session& s)
{
    if (!s.linkUp())
        return false;
    putSetting(s.buf, settingTemplate("VKY", "+250"), cmd::FactoryReset, Clear::All);
    if (!s.sendPacket())
        return false;
    for (int w = 0; w < 4; ++w)
        s.store.resetWindow(w);
    // No wait dialog here, unlike the profile load and the full reset.
    s.setStep(2038);
    return true;
}

bool sendBoxId(Session& s, int id)
{
    // Clamped to 0..99, e.g. 150 becomes 99 and -3 becomes 0.
    id = id < 0 ? 0 : (id > kBoxIdMax ? kBoxIdMax : id);
    const bool sent = s.sendSetting("BID", id);
    // Stored in window 0 even when the send failed.
    s.store.window[0].boxId = uint8_t(id);
    return sent;
}

bool parseAddress(const QString& text, uint8_t out[4])
{
    QString t = text.trimmed();
    // Only one trailing dot is removed, so "a.b.c.d." is taken but "a.b.c.d.." is not.
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    quint32 v = 0;
    if (!parseDottedQuad(t, &v))
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (24 - 8 * i));
    return true;
}

bool parseStaticConfig(const QString& ip, const QString& mask, const QString& gateway, NetworkConfig* out,
                       QString* error)
{
    const QString* texts[3] = {&ip, &mask, &gateway};
    static const char* const names[3] = {"IP address", "subnet mask", "gateway"};
    NetworkConfig c;
    c.dhcp = false;
    for (int i = 0; i < 3; ++i) {
        // Each field fills its own four octets: address 0..3, mask 4..7, gateway 8..11.
        if (!parseAddress(*texts[i], c.octets.data() + 4 * i)) {
            if (error)
                *error = QStringLiteral("The %1 \"%2\" is not valid: give four numbers from 0 to 255 "
                                        "separated by dots. Nothing was sent.")
                             .arg(QLatin1String(names[i]), texts[i]->left(19));
            return false;
        }
    }
    *out = c;
    return true;
}

bool prepareNetwork(Session& s, const NetworkConfig& config)
{
    if (!s.linkUp())
        return false;
    // Written over the previous packet, as the box expects; with DHCP the
    // address bytes are left as they are.
    s.buf.setCode(cmd::NetworkConfig);
    s.buf.put8(8, config.dhcp ? 1 : 0);
    // The 12 static octets go to bytes 9..20, right after the DHCP flag at byte 8.
    if (!config.dhcp)
        std::memcpy(s.buf.cmd() + 9, config.octets.data(), 12);
    if (s.isTcp()) {
        // The box would drop the connection it answers on: send at the disconnect.
        s.linkFlags |= lf::NetworkPending;
        s.pendingDhcp = config.dhcp;
        s.pendingStatic = !config.dhcp;
        std::memcpy(s.pendingOctets, config.octets.data(), 12);
        // Returns true without sending; the pending fields carry the configuration until the
        // disconnect sends it.
        return true;
    }
    return s.sendPacket();
}

} // namespace mx::maintenance
