/*
 * Turns the K306 status record into the texts the panel shows, and handles every kind-3 reply. A
 * valid status reply is taken whatever the dialogue step is, shown, and starts the status poll on
 * TCP. Any other valid reply goes to step() after the wait dialog's pacing. step() drives the
 * short K306 read-out: identity check (990/991), identity (1000), then the K306 status (2054),
 * after which the step is reset to 0. Panel commands and firmware steps use the same step number,
 * so only one exchange can be pending at a time.
 */
#include "protocol/K306.h"

#include "protocol/Session.h"
#include "protocol/Tunables.h"

#include <cstring>

namespace mx {

namespace k306 {

const std::array<const char*, kPresetCount>& presetNames()
{
    // Built once on first call. The index is the preset number the box reports, so item
    // kCustomIndex (16) must stay "Customize".
    static const std::array<const char*, kPresetCount> names = {
        "3840*2160p60", "3840*2160p30", "1920*1080p60", "1024*768p60",  "1280*720p60",  "1280*800p60",
        "1920*1200p60", "1920*2160p60", "2560*1440p60", "2560*1600p60", "3840*1080p60", "3840*2400p60",
        "3840*2400p30", "1024*768p120", "1280*720p120", "1280*800p120", "Customize"};
    return names;
}

QString resolutionText(const K306Status& s)
{
    if (!s.inputPresent)
        return QStringLiteral("- - - -");
    // Bit 15 means the lines count one field. For inputHeight 0x821C, the low 15 bits give 540, so
    // 1920 wide shows "1920x1080i ". The trailing space is part of the text.
    if (s.inputHeight & 0x8000)
        return QString::asprintf("%dx%di ", int(s.inputWidth), 2 * int(s.inputHeight & 0x7FFF));
    return QString::asprintf("%dx%dp ", int(s.inputWidth), int(s.inputHeight & 0x7FFF));
}

QString hdcpColourText(const K306Status& s)
{
    if (!s.inputPresent)
        return QStringLiteral("- - - -");
    static const char* const spaces[] = {"RGB/", "YCbCr422/", "YCbCr444/", "YCbCr420/"};
    static const char* const depths[] = {"8bit", "10bit", "12bit"};
    QString t;
    if (s.hdcp)
        t += QLatin1String("HDCP/");
    // An index outside the tables adds nothing. colourSpace 5 with bitDepth 1 and no HDCP gives
    // just "10bit".
    if (s.colourSpace < std::size(spaces))
        t += QLatin1String(spaces[s.colourSpace]);
    if (s.bitDepth < std::size(depths))
        t += QLatin1String(depths[s.bitDepth]);
    return t;
}

QString edidModeText(const K306Status& s)
{
    switch (s.edidMode) {
    case 119: return QStringLiteral("User EDID");
    case 32: return QStringLiteral("Mixed");
    case 128: return QStringLiteral("Copy");
    // Any mode value other than the three listed lands here.
    default: return QStringLiteral("Something Wrong!!");
    }
}

} // namespace k306

namespace {

bool firmwareStep(uint32_t step)
{
    // The ranges are inclusive. They are the only steps whose replies the default branch of step()
    // passes on to performStep().
    return (step >= 201 && step <= 205) || (step >= 230 && step <= 233) || (step >= 250 && step <= 253) ||
           (step >= 300 && step <= 304);
}

} // namespace

K306Handler::K306Handler(Session& s) : m_s(s)
{
    s.registerKindHandler(3, [this] { handleReply(); });
    // Each new connection forgets the previous box's status and link states, so statusRead() stays
    // false until takeStatus() runs again.
    QObject::connect(&s, &Session::connected, &s, [this] {
        m_statusRead = false;
        m_link.fill(0);
    });
}

void K306Handler::takeStatus()
{
    const uint8_t* r = m_s.buf.rep();
    std::memcpy(&m_status, r + k306::kStatusAt, sizeof m_status);
    // Read with r16, so the four link words are assembled from little-endian bytes, whatever the
    // host's byte order.
    for (int i = 0; i < 4; ++i)
        m_link[size_t(i)] = m_s.buf.r16(k306::kLinkAt + 2 * i);
    m_statusRead = true;
}

void K306Handler::handleReply()
{
    Session& s = m_s;
    if (!s.buf.replyValid()) {
        // Nothing else happens: the step and the status stay as they are.
        m_ui->ispHint();
        return;
    }
    // The reply code is zeroed after use, and StatusPending is cleared, so the status request
    // counts as answered.
    if (s.buf.replyCode() == reply::Status) {
        takeStatus();
        m_ui->showK306Status();
        s.buf.clearReplyCode();
        s.linkFlags &= ~lf::StatusPending;
        s.statusSinceConnect = true;
        // A K306 on USB is never polled; a status it sends on its own starts no poll either.
        if (s.isTcp())
            s.enableStatusTimer();
        emit s.stateChanged();
        return;
    }
    if (s.linkFlags & lf::WaitDialog) {
        s.ui().waitDialogAdvance();
        // Only read-out steps below 2001 are paced. Later steps, or a pace of 0, run step() and
        // tail() at once.
        if (s.dialogueStep < 2001 && tunables().readoutPaceMs > 0) {
            s.holdThen(tunables().readoutPaceMs, [this] {
                step();
                m_s.tail();
            });
            return;
        }
    }
    step();
    s.tail();
}

void K306Handler::step()
{
    Session& s = m_s;
    const uint32_t step = s.dialogueStep;
    const uint8_t* r = s.buf.rep();
    switch (step) {
    case 990:
        // Byte 8 of the identity answer must be 1 for the box to accept the connection.
        if (s.buf.r8(8) != 1) {
            // A refused identity ends like a box that does not answer.
            s.setStep(0);
            s.hideWaitDialog();
            s.ui().showMessage(MsgKind::Error, QStringLiteral("The box refused the connection."));
            return;
        }
        s.sendReadout(cmd::ReadIdentity, 1000);
        return;
    // Step 991 asks for the identity without checking byte 8.
    case 991:
        s.sendReadout(cmd::ReadIdentity, 1000);
        return;
    case 1000: {
        // The identity: only the answer to its own request is stored.
        if (s.buf.replyCode() != cmd::ReadIdentity)
            return;
        // A reply with another code returns before this point and leaves the step at 1000, so the
        // next reply is tried again.
        SettingsStore& st = s.store;
        std::memcpy(st.modelCode, r + 16, 32);
        std::memcpy(st.window, r + 48, 128);
        std::memcpy(st.identityExtra, r + 176, 8);
        std::memcpy(st.networkSettings, r + 184, 16);
        st.activeWindow = r[10];
        st.setModelFlags(r[11]);
        // The version text shows this box's firmware, so it is taken before the text is made.
        st.firmwareVersion = (uint32_t(r[12]) << 16) | (uint32_t(r[13]) << 8) | r[14];
        // For example, bytes 3, 132 and 94 give 3·65536 + 132·256 + 94 = 230494, shown as "K306
        // M230494".
        m_ui->showK306Identity(st.modelCodeText(), QStringLiteral("K306 M%1").arg(st.firmwareVersion));
        m_ui->showK306Network();
        // The whole packet is cleared first, so the status request carries no argument bytes left
        // from the identity request.
        s.buf.clearTx();
        s.buf.setCode(cmd::K306Read);
        s.sendThenStep(k306::kStatusStep);
        return;
    }
    case k306::kStatusStep:
        if (s.buf.replyCode() != cmd::K306Read)
            return;
        takeStatus();
        {
            // The guard lives only inside the braces, so it ends before setStep(0).
            RefreshGuard guard(s);
            m_ui->refreshK306Panel();
        }
        s.setStep(0);
        return;
    // Whatever reply follows a panel command ends the exchange. Its contents are not looked at.
    case k306::kPanelStep:
        s.setStep(0);
        return;
    default:
        if (firmwareStep(step))
            s.performStep();
        return;
    }
}

bool K306Handler::panelSetting(const QByteArray& mnemonic)
{
    // An exact, case-sensitive byte comparison. "pwr" is refused.
    for (const char* m : {"PWR", "TX1", "TX2", "TX3", "TX4", "EDI", "CEW", "CEV"})
        if (mnemonic == m)
            return true;
    return false;
}

bool K306Handler::sendPanelSetting(const char* mnemonic, int32_t value)
{
    putSetting(m_s.buf, settingText(mnemonic, value), cmd::Setting, Clear::All);
    // Returns what sendThenStep returns. The step 2055 is cleared by the next reply.
    return m_s.sendThenStep(k306::kPanelStep);
}

void K306Handler::updateNetwork(bool dhcp, const std::array<uint8_t, 12>& octets)
{
    Session& s = m_s;
    // Written over the previous packet, as the box expects.
    s.buf.setCode(cmd::NetworkConfig);
    // Byte 8 is the DHCP flag. Bytes 9..20 get the twelve octets only for a static address; with
    // DHCP they keep what the previous packet held there.
    s.buf.put8(8, dhcp ? 1 : 0);
    if (!dhcp)
        std::memcpy(s.buf.cmd() + 9, octets.data(), octets.size());
    // On TCP the packet is not sent here. The flag and the copies in the session carry it until
    // the disconnect.
    if (s.isTcp()) {
        // Sent just before the connection closes.
        s.linkFlags |= lf::NetworkPending;
        s.pendingDhcp = dhcp;
        s.pendingStatic = !dhcp;
        std::memcpy(s.pendingOctets, octets.data(), octets.size());
    } else {
        s.sendPacket();
    }
    // Called on both paths, so the link always closes after a network change.
    s.disconnectLink();
}

} // namespace mx
