// The bounds on every wait for the box, the state of a box that has fallen
// silent, and the disconnect whose tidy-up never waits long for such a box.
#include "protocol/Session.h"

#include "link/Link.h"
#include "protocol/Tunables.h"

#include <climits>
#include <cstring>

namespace mx {

// ------------------------------------------------------------------ disconnect

void Session::disconnectLink()
{
    if (m_dispatching) {
        // Never wait for replies from inside a reply step: finish the step first.
        QTimer::singleShot(0, this, &Session::doDisconnect);
        return;
    }
    doDisconnect();
}

void Session::closeForExit()
{
    if (!m_link && !linkUp())
        return;
    m_quietClose = true;
    if (m_dispatching) {
        // A step is still on the stack (a message box of its own is open):
        // no reply can be handled until it returns, so there is nothing to wait for.
        setSilent(true);
    }
    doDisconnect();
    m_quietClose = false;
}

void Session::doDisconnect()
{
    if (m_disconnecting)
        return;
    m_disconnecting = true;
    m_tidyUpFailed = false;
    m_networkAnswered = false;
    // A box already known to be silent was told about once: skipping its
    // tidy-up is no news. One that falls silent during it is.
    const bool knownSilent = m_silent;
    if (m_link && linkUp())
        m_tidyUpFailed = !sendNetworkOnDisconnect();
    closeLink();
    resetLinkUi();
    m_disconnecting = false;
    emit linkClosed();
    if (m_tidyUpFailed && !knownSilent && !m_quietClose)
        ui().showMessage(MsgKind::Warning,
                         QStringLiteral("The box did not answer while the tool tidied up before disconnecting; "
                                        "the link was closed."));
}

bool Session::sendNetworkOnDisconnect()
{
    // A firmware-only box has no clean-up steps and would never end the
    // chain, whatever model the store still remembers from an earlier box.
    if ((linkFlags & lf::Rebooting) || deviceKind == 1 || deviceKind == 2)
        return true;
    // A box known to be silent gets no tidy-up and no wait: the link closes at once.
    bool answered = !m_silent;
    // A K306 has no windows to tidy up, and its handler knows no clean-up steps.
    if (answered && (store.modelFlags & 0xB0) && deviceKind != 3) {
        if (!waitUntil([this] { return !(linkFlags & lf::StatusPending) || !linkUp(); }, tidyUpWaitMs())) {
            linkFlags &= ~lf::StatusPending;
            setSilent(true);
            answered = false;
        }
        // A link that went down meanwhile has said so itself.
        if (!linkUp())
            return true;
        if (answered) {
            store.activeWindow = 0;
            ui().refreshWindowButtons();
            dialogueStep = 0;
            buf.clearTx();
            buf.setCode(cmd::SelectWindow);
            buf.put8(8, 0);
            if (sendThenStep(2026)) {
                // Each wait is bounded by the watchdog (short while disconnecting),
                // which also marks the box silent; closing the program bounds the whole.
                auto over = [this] { return dialogueStep == 0 || !linkUp() || m_silent; };
                if (m_quietClose)
                    waitUntil(over, tunables().exitBoundMs);
                else
                    waitWhileAnswering(over, tidyUpWaitMs() + 500);
                answered = dialogueStep == 0 && !m_silent;
            }
            dialogueStep = 0;
            m_watchdog.stop();
            if (!linkUp())
                return true;
        }
    }
    if (linkFlags & lf::NetworkPending) {
        // Written over the previous packet, as the box expects. Sent even to
        // a silent box: it costs nothing and the box may still take it.
        buf.setCode(cmd::NetworkConfig);
        buf.put8(8, pendingDhcp ? 1 : 0);
        if (pendingStatic)
            std::memcpy(buf.cmd() + 9, pendingOctets, 12);
        m_networkAnswered = false;
        if (sendPacket() && networkAnswerWaitMs > 0 && !m_silent) {
            auto watch = connect(this, &Session::packetArrived, this, [this](const QByteArray& p) {
                if (answers(p, cmd::NetworkConfig))
                    m_networkAnswered = true;
            });
            waitUntil([this] { return m_networkAnswered || !linkUp(); }, networkAnswerWaitMs);
            disconnect(watch);
        }
    }
    return answered;
}

// ------------------------------------------------------------------ watchdog

int Session::boundForStep(uint32_t step) const
{
    if (step == 2013)
        return tunables().applyBoundMs;
    if (step >= 100 && step < 400) {
        // Only the box's look at the whole image takes long; every other
        // firmware reply comes at once.
        const uint32_t c = m_lastSentCode;
        const bool whole = c == cmd::FwMainEnd || c == cmd::FwMainVerify || c == cmd::FwLoaderEnd || c == cmd::FwLargeEnd;
        // A quick reply never gets longer than the box's look at the whole image.
        return whole ? tunables().firmwareBoundMs : qMin(tunables().firmwareReplyBoundMs, tunables().firmwareBoundMs);
    }
    return tunables().replyBoundMs;
}

int Session::currentBound() const
{
    const int bound = boundForStep(dialogueStep);
    // The tidy-up before a disconnect must not hold the user for long.
    return m_disconnecting ? qMin(bound, tidyUpWaitMs()) : bound;
}

int Session::tidyUpWaitMs() const
{
    // A box that answers does so in milliseconds; a slow one still gets its
    // tidy-up on the user's disconnect, while closing the program waits less.
    return m_quietClose ? tunables().closeWaitMs : tunables().disconnectWaitMs;
}

bool Session::awaitingReply() const
{
    return linkUp() && (dialogueStep != 0 || (linkFlags & lf::StatusPending));
}

void Session::rearmWatchdog()
{
    if (!awaitingReply()) {
        m_deadline = -1;  // a timer still running finds nothing to end
        return;
    }
    m_deadline = m_clock.elapsed() + currentBound();
    armWatchdogTimer();
}

void Session::keepWatchdog()
{
    if (!awaitingReply()) {
        m_deadline = -1;
        return;
    }
    if (m_deadline < 0) {
        rearmWatchdog();
        return;
    }
    armWatchdogTimer();
}

void Session::armWatchdogTimer()
{
    // Every exchange moves the deadline on; the timer is left running when it
    // fires no later than that and then looks again, so a quick dialogue
    // does not restart a timer for each reply.
    if (m_watchdog.isActive() && m_timerDue <= m_deadline)
        return;
    m_timerDue = m_deadline;
    m_watchdog.start(int(qMax<qint64>(0, m_deadline - m_clock.elapsed())));
}

void Session::onWatchdogTimer()
{
    if (m_deadline < 0 || m_clock.elapsed() < m_deadline) {
        // Replies came meanwhile, or the wait it was set for ended and a new
        // one has not been given its bound yet: not yet.
        keepWatchdog();
        return;
    }
    onWatchdog();
}

void Session::setSilent(bool silent)
{
    if (m_silent == silent)
        return;
    m_silent = silent;
    ui().showBoxSilent(silent);
    emit silenceChanged(silent);
}

bool Session::answers(const QByteArray& reply, uint32_t code)
{
    const auto* b = reinterpret_cast<const uint8_t*>(reply.constData());
    return reply.size() >= 8 && rd32(b) == kReplyMagic && rd32(b + 4) == code;
}

void Session::boxLeftUnanswered(const QString& text)
{
    if (!linkUp())
        return;
    const bool firstOfSilence = !m_silent;
    setSilent(true);
    if (firstOfSilence && !m_disconnecting && !m_quietClose && !ui().messageOpen())
        ui().showMessage(MsgKind::Error, text);
}

void Session::onWatchdog()
{
    if (!awaitingReply())
        return;
    // A reply that waits its turn (behind a running step, a message box it
    // opened, or a pause) has arrived: it is not missing. The bound is
    // looked at again once it has been handled.
    if (m_dispatching || m_resumeStep || m_hold.isActive() || !m_queue.isEmpty())
        return;
    // A reply the box has begun is waited for up to here, however long its
    // tail pauses: what came of it (or the tail that came just now) is
    // handled before the bound ends anything.
    if (m_link) {
        const qint64 deadline = m_deadline;
        const uint32_t stepBefore = dialogueStep;
        m_link->releasePartial();
        if (!awaitingReply() || m_deadline != deadline || dialogueStep != stepBefore || m_dispatching ||
            !m_queue.isEmpty())
            return;
    }
    const uint32_t step = dialogueStep;
    const int bound = currentBound();
    dialogueStep = 0;
    m_owed = 0;  // what did not come within the bound is not waited for any more
    m_resumeStep = false;
    m_deadline = -1;
    linkFlags &= ~lf::StatusPending;
    hideWaitDialog();
    m_blockDepth = 0;
    setBusyCursor(false);
    setMainEnabled(true);
    // A wait dialog ran the poll timer at its own, longer period: the quiet
    // poll of a silent box goes on at the normal one.
    if (m_statusTimer.interval() != tunables().statusIntervalMs) {
        m_statusTimer.stop();
        m_statusTimer.setInterval(tunables().statusIntervalMs);
    }
    enableStatusTimer();
    ui().showLinkState(linkFlags, dialogueStep);
    // One message per silence, never while the user is being shown another
    // box, and none while disconnecting (the disconnect reports it once).
    const bool firstOfSilence = !m_silent;
    setSilent(true);
    emit stateChanged();
    emit watchdogExpired();
    if (!firstOfSilence || m_disconnecting || m_quietClose || ui().messageOpen())
        return;
    ui().showMessage(MsgKind::Error,
                     step ? QStringLiteral("The box does not answer (no reply within %1 s); the task was stopped.")
                                .arg(bound / 1000.0)
                          : QStringLiteral("The box does not answer the status request."));
}

} // namespace mx
