/*
 * Turns a Session's signals into lines of the tool's log, each written through put() with the
 * prefix in front. The constructor wires every connection once: connects, failed connects,
 * disconnects, silences and, while tracing, each packet in hex. onState is fed by both
 * stateChanged and replyHandled. It times a chain from the first non-zero DialogueStep it sees
 * until the step returns to 0, and names the chain by that first step through chainName. Firmware
 * progress is logged only between the transfer's started and finished signals, once per ten
 * percent.
 */
#include "protocol/SessionLog.h"

#include "model/LogFile.h"
#include "protocol/DiagnosticReport.h"
#include "protocol/Firmware.h"
#include "protocol/Session.h"

namespace mx {

namespace {

// Plain and any value not named here get the generic word "message".
const char* kindName(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error:
        return "error";
    case MsgKind::Warning:
        return "warning";
    case MsgKind::Info:
        return "information";
    case MsgKind::Plain:
        break;
    }
    return "message";
}

// None and Running are not end states of a transfer; they, and anything unnamed, fall back to
// "ended".
const char* outcomeName(FirmwareTransfer::Outcome o)
{
    switch (o) {
    case FirmwareTransfer::Outcome::Done:
        return "done, the box confirmed the checksum";
    case FirmwareTransfer::Outcome::Checked:
        return "checked only, nothing sent";
    case FirmwareTransfer::Outcome::ChecksumError:
        return "failed: checksum error";
    case FirmwareTransfer::Outcome::BoardNotFound:
        return "failed: board not found";
    case FirmwareTransfer::Outcome::Stopped:
        return "stopped: the link went down or the box fell silent";
    case FirmwareTransfer::Outcome::None:
    case FirmwareTransfer::Outcome::Running:
        break;
    }
    return "ended";
}

// What a chain of packets does, named by the step it began with.
struct ChainName {
    uint32_t first, last;
    const char* name;
};
// Each entry covers a range of steps that belongs to one chain, and chainName takes the first
// range that holds the step. Steps that fall between ranges, such as 2032, get the generic name.
const ChainName kChainNames[] = {
    {201, 205, "firmware transfer"},
    {230, 257, "firmware transfer"},
    {300, 304, "firmware transfer"},
    {990, 1023, "settings read from the box"},
    {1027, 1028, "warp point moved on the box"},
    {1029, 1031, "warp grid read back from the box"},
    {1032, 1038, "warp mode changed and the grid read back"},
    {1039, 1041, "warp corners read back after a reset"},
    {1042, 1045, "warp corner or curve moved on the box"},
    {1046, 1065, "blend settings reset"},
    {2001, 2010, "settings written into the box"},
    {2011, 2013, "the box applying the settings"},
    {2014, 2016, "warp page set up on the box"},
    {2018, 2020, "blend page set up on the box"},
    {2021, 2025, "page set up on the box"},
    {2026, 2031, "tidy-up before the disconnect"},
    {2033, 2035, "video-wall settings read back from the box"},
    {2038, 2038, "factory reset"},
    {2039, 2043, "changed settings read again from the box"},
    {2047, 2048, "raw grid cursor moved on the box"},
    {2049, 2050, "raw grid levels read back from the box"},
};

} // namespace

// Linear search of the table. Step 1030 lies in 1029..1031 and gives "warp grid read back from the
// box". Step 2032 lies in no range and gives "exchange with the box (step 2032)".
QString chainName(uint32_t firstStep)
{
    for (const ChainName& c : kChainNames)
        if (firstStep >= c.first && firstStep <= c.last)
            return QLatin1String(c.name);
    return QStringLiteral("exchange with the box (step %1)").arg(firstStep);
}

SessionLog::SessionLog(LogFile& log, Session& s, QObject* parent) : QObject(parent), m_log(log), m_s(s)
{
    connect(&s, &Session::connected, this, [this] { put(QStringLiteral("connected to ") + m_s.peerName()); });
    connect(&s, &Session::connectFailed, this, [this](const QString&, const QString& reason) {
        put(QStringLiteral("connect to %1 failed: %2").arg(m_s.peerName(), reason));
    });
    // A chain still open when the link closes never reaches step 0, so it is logged here as cut
    // off. It is then forgotten, so the next connection starts a fresh chain.
    connect(&s, &Session::linkClosed, this, [this] {
        if (m_chainStart)
            put(QStringLiteral("%1: cut off after %2 ms, the link closed")
                             .arg(chainName(m_chainStart))
                             .arg(m_chainTime.elapsed()));
        put(QStringLiteral("disconnected from %1%2")
                         .arg(m_s.peerName(), m_s.tidyUpFailed() ? QStringLiteral(" (the tidy-up got no answer)")
                                                                 : QString()));
        m_chainStart = 0;
    });
    connect(&s, &Session::silenceChanged, this, [this](bool silent) {
        put(silent ? QStringLiteral("box not answering") : QStringLiteral("box answers again"));
    });
    connect(&s, &Session::stateChanged, this, &SessionLog::onState);
    connect(&s, &Session::replyHandled, this, &SessionLog::onState);
    connect(&s, &Session::packetSent, this, [this](const QByteArray& p) {
        if (m_trace)
            put(QStringLiteral("> ") + packetHex(p));
    });
    connect(&s, &Session::packetArrived, this, [this](const QByteArray& p) {
        if (m_trace)
            put(QStringLiteral("< ") + packetHex(p));
    });
    FirmwareTransfer& fw = s.firmware();
    // Progress is ignored while the decade is -1. It becomes 0 only after the start line is
    // written, so the first progress line logged is "10 %".
    connect(&fw, &FirmwareTransfer::started, this, [this](const QString& path) {
        m_firmwareDecade = -1;
        put(QStringLiteral("firmware transfer started: ") + path);
        m_firmwareDecade = 0;
    });
    connect(&fw, &FirmwareTransfer::progressed, this, [this](int percent) {
        // Logs only when the tens digit changes. With the decade at 1, 14 % and 19 % are skipped
        // and 23 % writes "20 %"; a jump from 8 % to 35 % writes only "30 %".
        if (m_firmwareDecade < 0 || percent / 10 == m_firmwareDecade)
            return;
        m_firmwareDecade = percent / 10;
        put(QStringLiteral("firmware transfer: %1 %").arg(m_firmwareDecade * 10));
    });
    connect(&fw, &FirmwareTransfer::finished, this, [this](FirmwareTransfer::Outcome o) {
        // Back to -1, so a progress signal after the end writes nothing.
        m_firmwareDecade = -1;
        put(QStringLiteral("firmware transfer %1").arg(QLatin1String(outcomeName(o))));
    });
}

QString SessionLog::messageLine(MsgKind kind, const QString& text)
{
    return QStringLiteral("%1 shown: %2").arg(QLatin1String(kindName(kind)), text);
}

void SessionLog::message(MsgKind kind, const QString& text)
{
    put(messageLine(kind, text));
}

void SessionLog::put(const QString& text)
{
    m_log.append(m_prefix + text);
}

void SessionLog::note(const QString& text)
{
    put(text);
}

// A chain keeps the name of its first step: moves between non-zero steps write nothing, and only
// the return to 0 closes it. Step 0 with no chain open, the idle state, also writes nothing.
void SessionLog::onState()
{
    const uint32_t step = m_s.dialogueStep;
    if (step != 0 && m_chainStart == 0) {
        m_chainStart = step;
        m_chainTime.start();
    } else if (step == 0 && m_chainStart != 0) {
        // A chain the watchdog ended left the box marked silent.
        put(QString::fromLatin1(m_s.boxSilent() ? "%1: failed after %2 ms, the box did not answer" : "%1: %2 ms")
                         .arg(chainName(m_chainStart))
                         .arg(m_chainTime.elapsed()));
        m_chainStart = 0;
    }
}

} // namespace mx
