#pragma once
// The four-output K306: its status words, the texts shown for them, and the
// kind-3 reply handler. A box becomes kind 3 when its identity marks it as a
// K306; from then on every reply comes here. No widget code: the panel
// implements K306Ui, the command-line tool reads status() directly.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace mx {

class Session;

// Reply bytes 16..55 of a status reply (0x601F) or of the K306 status
// request (0x8000), kept as a whole; all words little-endian.
#pragma pack(push, 1)
struct K306Status {
    uint16_t edidPreset;      // 16: item of the EDID preset list
    uint16_t customWidth;     // 18
    uint16_t customHeight;    // 20
    uint16_t outEnable[4];    // 22: non-zero = output enabled
    uint16_t spare[4];        // 30: kept, not used
    uint16_t powerOff;        // 38: non-zero = the box is switched off
    uint16_t edidMode;        // 40: 119 user EDID, 32 mixed, 128 copy
    uint16_t inputPresent;    // 42
    uint16_t inputWidth;      // 44
    uint16_t inputHeight;     // 46: bits 0..14 lines, bit 15 interlaced (lines per field)
    uint16_t spare2;          // 48: kept, not used
    uint16_t colourSpace;     // 50: 0 RGB, 1 YCbCr 4:2:2, 2 YCbCr 4:4:4, 3 YCbCr 4:2:0
    uint16_t bitDepth;        // 52: 0 8 bits, 1 10 bits, 2 12 bits
    uint16_t hdcp;            // 54: non-zero = HDCP-encrypted input
};
#pragma pack(pop)
static_assert(sizeof(K306Status) == 40);
// Offsets in the record are the reply offsets minus 16.
static_assert(offsetof(K306Status, customWidth) == 18 - 16);
static_assert(offsetof(K306Status, outEnable) == 22 - 16);
static_assert(offsetof(K306Status, powerOff) == 38 - 16);
static_assert(offsetof(K306Status, edidMode) == 40 - 16);
static_assert(offsetof(K306Status, inputHeight) == 46 - 16);
static_assert(offsetof(K306Status, colourSpace) == 50 - 16);
static_assert(offsetof(K306Status, hdcp) == 54 - 16);

namespace k306 {

constexpr int kStatusAt = 16;     // reply offset of K306Status
constexpr int kLinkAt = 8;        // reply offsets 8, 10, 12, 14: output link states
constexpr int kPresetCount = 17;  // the last item is "Customize"
constexpr int kCustomIndex = kPresetCount - 1;
constexpr uint32_t kPanelStep = 2055;  // one panel command waits for its reply
constexpr uint32_t kStatusStep = 2054;

// The items of the EDID preset list.
const std::array<const char*, kPresetCount>& presetNames();

// "1920x1080i " / "1920x1080p " (interlaced: twice the lines per field), or
// "- - - -" without an input signal.
QString resolutionText(const K306Status& s);
// "HDCP/" (encrypted only) + colour space + depth, or "- - - -" without a signal.
QString hdcpColourText(const K306Status& s);
// "User EDID", "Mixed", "Copy" or "Something Wrong!!".
QString edidModeText(const K306Status& s);

} // namespace k306

// What the handler asks of the panel.
class K306Ui {
public:
    virtual ~K306Ui() = default;
    // Shapes and status texts from the last status reply.
    virtual void showK306Status() {}
    // Every control of the panel (the handler holds sends off meanwhile).
    virtual void refreshK306Panel() {}
    // The panel's network group from NetworkSettings.
    virtual void showK306Network() {}
    // Model name and "K306 M<firmware>" after the identity.
    virtual void showK306Identity(const QString& model, const QString& version) {}
    // A reply without the magic: the box may need its ISP mode.
    virtual void ispHint() {}
};

class K306Handler {
public:
    explicit K306Handler(Session& s);
    void setUi(K306Ui* ui) { m_ui = ui ? ui : &m_nullUi; }

    K306Status& status() { return m_status; }
    const K306Status& status() const { return m_status; }
    // Output link state of the last status reply (not stored by the box's record).
    bool linked(int output) const { return output >= 0 && output < 4 && m_link[size_t(output)] != 0; }
    // True once a status has been read on the current connection.
    bool statusRead() const { return m_statusRead; }

    // A panel command: the setting is sent and the next reply ends the exchange.
    bool sendPanelSetting(const char* mnemonic, int32_t value);
    // The settings the panel sends (power, outputs, EDID, custom size): a
    // K306 knows no others.
    static bool panelSetting(const QByteArray& mnemonic);
    // The network update of the panel: the 0x6020 configuration (DHCP, or
    // static with IP, mask and gateway octets), at once over USB or held for
    // the disconnect over TCP; then the link is closed.
    void updateNetwork(bool dhcp, const std::array<uint8_t, 12>& octets);

    // The kind-3 reply handler (also entered directly by the firmware start).
    void handleReply();

private:
    void takeStatus();
    void step();

    Session& m_s;
    K306Ui m_nullUi;
    K306Ui* m_ui = &m_nullUi;
    K306Status m_status{};
    std::array<uint16_t, 4> m_link{};
    bool m_statusRead = false;
};

} // namespace mx
