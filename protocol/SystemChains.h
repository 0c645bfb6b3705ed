#pragma once
// Box-wide maintenance commands: profiles, resets, reboot, the box ID and
// the box's own network configuration. The window's System page and the
// command-line tool both start them here; the apply path that follows a
// profile load or a reset (steps 2011..2013, then the read-back) and the
// end of a factory reset (2038) are steps of the engine.
#include <QString>

#include <array>
#include <cstdint>

namespace mx {

class Session;

namespace maintenance {

constexpr int kProfileCount = 10;
constexpr int kBoxIdMax = 99;
// The wait dialog's interval while a profile or a reset is applied.
constexpr int kApplyWaitMs = 4000;

// "PFA" with profile index 0..9 on 0x6101, then DialogueStep 2011 and the
// wait dialog. False (nothing changed) when the index is out of range or
// the packet did not go out.
bool loadProfile(Session& s, int index);
// "PFV" with profile index 0..9. No dialogue follows.
bool saveProfile(Session& s, int index);
// 0x6102 with "s00RXT+001", every window's stored settings to their
// defaults, then the apply path as for a profile.
bool resetAll(Session& s);
// 0x12345678 written over the previous packet; marks the box as rebooting
// (nothing more is sent at the disconnect). The caller closes a TCP link.
bool reboot(Session& s);
// Stored settings to their defaults, 0x6103 with "s00VKY+250", step 2038.
bool factoryReset(Session& s);
// "BID" with the position; the box ID is stored whatever the link does.
bool sendBoxId(Session& s, int id);

// The box's network configuration: DHCP, or a static address, mask and
// gateway (four octets each, first octet first).
struct NetworkConfig {
    bool dhcp = true;
    std::array<uint8_t, 12> octets{};
};
// One dotted address, "a.b.c.d" or with the trailing dot the tool writes
// ("a.b.c.d."); every octet 0..255. False for anything else.
bool parseAddress(const QString& text, uint8_t out[4]);
// The three texts of a static configuration; *error names the field at fault.
bool parseStaticConfig(const QString& ip, const QString& mask, const QString& gateway, NetworkConfig* out,
                       QString* error);
// Writes 0x6020 over the previous packet. Over TCP the configuration is
// kept (LinkFlags bit 10) and goes out during the disconnect, after the
// tidy-up; over USB it is sent now. The caller then disconnects. False
// when nothing was sent or kept (no link).
bool prepareNetwork(Session& s, const NetworkConfig& config);

} // namespace maintenance
} // namespace mx
