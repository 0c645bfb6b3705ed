/*
 * Keeps a status label in step with the session. Each dialogue step is classified into a chain,
 * and the start of a chain worth reporting shows a running message. The return to step zero shows
 * how the chain ended, with a reason when the link dropped or the box went silent. Sent packets
 * supply the profile number or the reset for apply chains, and held packets report changes made
 * offline. A hold period replaces the text for a while and remembers what to restore. Flags stop a
 * second report when a failure has already been told in this event-loop turn.
 */
#include "ui/StatusLine.h"

#include "protocol/Codes.h"
#include "protocol/Session.h"

#include <QFileInfo>
#include <QTimer>

namespace mx {

namespace {

// The command code of a packet (bytes 4..7, little-endian); at least 8 bytes.
uint32_t packetCode(const QByteArray& packet)
{
    const auto* p = reinterpret_cast<const uint8_t*>(packet.constData());
    return uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
}

} // namespace

StatusLine::Chain StatusLine::chainOf(uint32_t step)
{
    // Step 0 means no dialogue runs; onStateChanged treats it as the end of the current job.
    if (step == 0)
        return Chain::None;
    // The ranges are inclusive; for example step 2012 lies in 2011..2013 and is Apply, while 2032
    // or 2036 falls through to Other.
    if ((step >= 201 && step <= 205) || (step >= 230 && step <= 233) || (step >= 250 && step <= 253) ||
        (step >= 300 && step <= 304))
        return Chain::Firmware;
    if (step >= 990 && step <= 1023)
        return Chain::ReadOut;
    if (step >= 2001 && step <= 2010)
        return Chain::Upload;
    if (step >= 2011 && step <= 2013)
        return Chain::Apply;
    if (step >= 2026 && step <= 2031)
        return Chain::CleanUp;
    if (step >= 2033 && step <= 2035)
        return Chain::WallReRead;
    if (step == 2038)
        return Chain::FactoryReset;
    if (step >= 2039 && step <= 2043)
        return Chain::ReRead;
    return Chain::Other;   // page entries and read-backs: short, they report nothing
}

StatusLine::StatusLine(Session& session, QWidget* parent) : QLabel(parent), m_s(session)
{
    setObjectName(QStringLiteral("STStatusLine"));
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("Not connected."));
    connect(&m_s, &Session::stateChanged, this, &StatusLine::onStateChanged);
    connect(&m_s, &Session::packetSent, this, &StatusLine::onPacketSent);
    connect(&m_s, &Session::packetHeld, this, &StatusLine::onPacketHeld);
    // Clearing the flag means only the first linkClosed after a link-stopped job is skipped; with
    // no job running, the lambda reports the disconnect itself.
    connect(&m_s, &Session::linkClosed, this, [this] {
        // A job the closing link stopped has said so already.
        if (m_stoppedByLink)
            m_stoppedByLink = false;
        else if (m_job == Chain::None)
            say(QStringLiteral("Disconnected."));
    });
}

void StatusLine::say(const QString& text)
{
    // During a hold the new text waits in m_beforeHold and the hold message stays on screen; the
    // tooltip always carries the latest report.
    if (m_holding)
        m_beforeHold = text;
    else
        setText(text);
    setToolTip(text);
}

void StatusLine::sayError(const QString& text)
{
    // Skipped while a chain's failure has been told in this event-loop turn; otherwise only the
    // first line of a multi-line error is shown.
    if (m_failureJustSaid)
        return;
    say(text.section(QLatin1Char('\n'), 0, 0).trimmed());
}

void StatusLine::uploadStarting(const QString& fileName)
{
    m_uploadFile = QFileInfo(fileName).fileName();
}

void StatusLine::showHold(int ms)
{
    if (ms > 0) {
        if (!m_holding)
            m_beforeHold = text();
        m_holding = true;
        // Rounds to the nearest second, so 1499 ms shows 1 s and 1500 ms shows 2 s. When holds
        // overlap, the text from before the first one is what gets restored.
        setText(QStringLiteral("Busy: the box takes the change; the window waits %1 s.").arg((ms + 500) / 1000));
        return;
    }
    if (!m_holding)
        return;
    m_holding = false;
    // A job that started during the hold shows its running text; otherwise the last report kept
    // during the hold comes back.
    setText(m_job != Chain::None ? runningText() : m_beforeHold);
}

void StatusLine::onPacketSent(const QByteArray& packet)
{
    // Bytes 14..17 are read below, so 18 bytes is the minimum.
    if (packet.size() < 18)
        return;
    const uint32_t code = packetCode(packet);
    // The apply chain that follows names what it applies.
    if (code == cmd::LoadProfile || code == cmd::ResetAll) {
        // Both values are kept until the next such packet; for example a value field of +002 reads
        // as 2 and is shown as profile 3.
        m_applyCode = code;
        // A setting command's value, "s00XXX+nnn" from byte 8, counts the
        // profiles from 0; the user knows them by their buttons, from 1.
        m_profile = QByteArray(packet.constData() + 14, 4).toInt() + 1;
    }
}

void StatusLine::onPacketHeld(const QByteArray& packet)
{
    // Only the header up to the code at bytes 4..7 is needed here.
    if (packet.size() < 8)
        return;
    const uint32_t code = packetCode(packet);
    // A setting the user changed offline (not a read, a page's own aid, a
    // window choice, nor a profile or reset the box would have to carry out).
    const bool change = code == cmd::Setting || code == cmd::WindowParam ||
                        (code >= cmd::RawGridLevel && code <= cmd::WarpCurveY);
    if (change)
        say(QStringLiteral("Not connected: nothing was sent. The change is kept in the window; "
                           "Save Setting writes it to a file."));
}

void StatusLine::onStateChanged()
{
    const Chain now = chainOf(m_s.dialogueStep);
    if (now == Chain::None) {
        if (m_job == Chain::None)
            return;
        // The link state decides the reason: a dropped link or a silent box; with neither, the job
        // ended well.
        const bool down = !m_s.linkUp();
        // Chains that end with the box going away end well that way.
        const bool endsWithLink = m_job == Chain::CleanUp || m_job == Chain::FactoryReset || m_job == Chain::Firmware;
        QString why;
        if (down && !endsWithLink) {
            why = QStringLiteral("the link closed");
            m_stoppedByLink = true;
        }
        else if (!down && m_s.boxSilent())
            why = QStringLiteral("the box does not answer");
        // ok is just the absence of a reason; for example an Upload stopped by the link reads
        // "Loading the settings into the box stopped: the link closed."
        const QString text = endText(why.isEmpty(), why);
        // The re-read the box's own changes start is background work like
        // the poll: it keeps the last report unless it failed.
        const bool quiet = m_job == Chain::ReRead && why.isEmpty();
        // The job and the file name are cleared before say, so the next chain starts fresh.
        m_job = Chain::None;
        m_uploadFile.clear();
        if (!quiet)
            say(text);
        if (!why.isEmpty() && !m_failureJustSaid) {
            m_failureJustSaid = true;
            // The flag lasts until the next event-loop turn, long enough for a sayError about the
            // same failure to be skipped.
            QTimer::singleShot(0, this, [this] { m_failureJustSaid = false; });
        }
        return;
    }
    // Short steps between chains leave the current job and its text untouched.
    if (now == Chain::Other)
        return;
    // A chain that runs on into another (an upload into the apply step and
    // the read-back) stays the job the user started.
    if (m_job == Chain::None) {
        m_job = now;
    } else if (m_job == Chain::ReRead && now != Chain::ReRead) {
        m_job = now;
    } else {
        return;
    }
    // A re-read stays quiet while it runs.
    if (m_job != Chain::ReRead)
        say(runningText());
}

QString StatusLine::runningText() const
{
    switch (m_job) {
    case Chain::ReadOut: return QStringLiteral("Reading the box's settings…");
    case Chain::ReRead: return QStringLiteral("The box reports a change: reading its settings again…");
    case Chain::Upload:
        return m_uploadFile.isEmpty() ? QStringLiteral("Writing the settings into the box…")
                                      : QStringLiteral("Loading %1 into the box…").arg(m_uploadFile);
    case Chain::Apply:
        if (m_applyCode == cmd::ResetAll)
            return QStringLiteral("Resetting all windows; the box applies it…");
        return QStringLiteral("Loading profile %1; the box applies it…").arg(m_profile);
    case Chain::CleanUp: return QStringLiteral("Switching the box's aids off before disconnecting…");
    case Chain::WallReRead: return QStringLiteral("Reading the wall and PIP settings back…");
    case Chain::FactoryReset: return QStringLiteral("Factory reset: waiting for the box…");
    case Chain::Firmware: return QStringLiteral("Firmware update running…");
    case Chain::None:
    case Chain::Other: break;
    }
    return QString();
}

QString StatusLine::endText(bool ok, const QString& why) const
{
    const int windows = m_s.store.windows();
    QString what;
    switch (m_job) {
    case Chain::ReadOut:
        // A model code that is empty or only blanks is shown as ?.
        if (ok)
            return QStringLiteral("Connected: settings read from the box (model %1, %2 windows).")
                .arg(m_s.store.modelCodeText().trimmed().isEmpty() ? QStringLiteral("?") : m_s.store.modelCodeText().trimmed())
                .arg(windows);
        what = QStringLiteral("Reading the box's settings");
        break;
    case Chain::ReRead:
        if (ok)
            return QStringLiteral("Settings read again after a change on the box.");
        what = QStringLiteral("Reading the box's settings again");
        break;
    case Chain::Upload:
        if (ok)
            return QStringLiteral("Settings loaded into the box: %1 windows").arg(windows);
        what = QStringLiteral("Loading the settings into the box");
        break;
    case Chain::Apply:
        if (ok)
            return m_applyCode == cmd::ResetAll ? QStringLiteral("All windows reset; settings read back.")
                                                : QStringLiteral("Profile %1 loaded; settings read back.").arg(m_profile);
        what = m_applyCode == cmd::ResetAll ? QStringLiteral("Resetting all windows")
                                            : QStringLiteral("Loading profile %1").arg(m_profile);
        break;
    case Chain::CleanUp:
        if (ok)
            return m_s.linkUp() ? QStringLiteral("The box's aids are off.") : QStringLiteral("Disconnected.");
        what = QStringLiteral("Tidying up before disconnecting");
        break;
    case Chain::WallReRead:
        if (ok)
            return QStringLiteral("Done: wall and PIP settings read back.");
        what = QStringLiteral("Reading the wall and PIP settings back");
        break;
    case Chain::FactoryReset:
        if (ok)
            return QStringLiteral("Factory reset done; the box restarts.");
        what = QStringLiteral("The factory reset");
        break;
    case Chain::Firmware:
        if (ok)
            return QStringLiteral("Firmware update ended.");
        what = QStringLiteral("The firmware update");
        break;
    case Chain::None:
    case Chain::Other: break;
    }
    // Reached only on failure; for None or Other, what stays empty.
    return QStringLiteral("%1 stopped: %2.").arg(what, why);
}

} // namespace mx
