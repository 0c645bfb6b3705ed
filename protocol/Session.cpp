#include "protocol/Session.h"

#include "link/Link.h"
#include "link/TcpLink.h"
#include "link/UsbLink.h"
#include "protocol/Firmware.h"
#include "protocol/K306.h"
#include "protocol/Tunables.h"

#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <cstring>

namespace mx {

namespace {

// A front end that shows nothing (until one is set).
class NullUi : public SessionUi {
public:
    void showMessage(MsgKind, const QString&) override {}
};

} // namespace

Session::Session(QObject* parent)
    : QObject(parent), m_nullUi(std::make_unique<NullUi>())
{
    m_ui = m_nullUi.get();
    m_clock.start();
    m_statusTimer.setInterval(tunables().statusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &Session::onStatusTimer);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &Session::onWatchdogTimer);
    m_hold.setSingleShot(true);
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (auto action = std::move(m_afterHold)) {
            m_afterHold = nullptr;
            action();
        }
        drain();
    });
    m_entryTimer.setSingleShot(true);
    m_entryTimer.setInterval(0);
    connect(&m_entryTimer, &QTimer::timeout, this, &Session::runDeferredEntry);
    connect(this, &Session::stateChanged, this, &Session::lookAtDeferredEntry);
    registerCoreSteps();
    m_firmware = std::make_unique<FirmwareTransfer>(*this);
    registerKind1Handler(*this);
    m_k306 = std::make_unique<K306Handler>(*this);
}

Session::~Session()
{
    closeLink();
}

void Session::setUi(SessionUi* ui)
{
    m_ui = ui ? ui : m_nullUi.get();
}

bool Session::isTcp() const
{
    return m_link && m_link->kind() == Link::Kind::Tcp;
}

// ------------------------------------------------------------------ link

void Session::connectTcp(const QString& host, quint16 port)
{
    closeLink();
    linkFlags = 0;
    // A TCP box is never a USB family; the identity reply may still promote it to a K306.
    deviceKind = 0;
    m_host = host;
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    auto tcp = std::make_unique<TcpLink>();
    TcpLink* raw = tcp.get();
    connect(raw, &Link::opened, this, &Session::onLinkOpened);
    connect(raw, &Link::openFailed, this, [this, raw](const QString& reason) {
        if (m_link.get() != raw)
            return;
        const QString host = m_host;
        m_link.reset();
        emit connectFailed(host, reason);
    });
    connect(raw, &Link::packetReceived, this, &Session::onPacket);
    connect(raw, &Link::down, this, &Session::onLinkDown);
    m_link = std::move(tcp);
    raw->open(host, port);
}

bool Session::connectUsb(const QString& path, uint16_t productId, QString* error)
{
    closeLink();
    m_peer = QStringLiteral("USB ") + path;
    auto usb = std::make_unique<UsbLink>();
    if (!usb->open(path, error))
        return false;
    connect(usb.get(), &Link::packetReceived, this, &Session::onPacket);
    connect(usb.get(), &Link::down, this, &Session::onLinkDown);
    m_link = std::move(usb);
    const int kind = deviceKindForProduct(productId);
    adoptLink(nullptr, kind < 0 ? 0 : kind);
    return true;
}

void Session::adoptLink(std::unique_ptr<Link> link, int kind)
{
    if (link) {
        closeLink();
        connect(link.get(), &Link::packetReceived, this, &Session::onPacket);
        connect(link.get(), &Link::down, this, &Session::onLinkDown);
        m_link = std::move(link);
    }
    linkFlags = lf::LinkUp;
    deviceKind = kind;
    statusSinceConnect = false;
    m_heard = false;
    m_owed = 0;
    emit connected();
    buf.clearTx();
    if (kind == 0 || kind == 3) {
        buf.setCode(cmd::Identify);
        if (sendPacket())
            setStep(990);
        if (kind == 0)
            enableStatusTimer();
    }
    ui().showLinkState(linkFlags, dialogueStep);
}

void Session::onLinkOpened()
{
    // The connection is up: identify the box and start polling.
    linkFlags |= lf::LinkUp;
    statusSinceConnect = false;
    m_heard = false;
    m_owed = 0;
    emit connected();
    buf.clearTx();
    buf.setCode(cmd::Identify);
    if (sendPacket())
        setStep(990);
    enableStatusTimer();
}

void Session::onLinkDown(const QString& reason)
{
    if (!m_link)
        return;
    // A box that restarts, or that closes once it has answered the network
    // configuration the disconnect sent, ends the link as expected.
    const bool expected = (linkFlags & lf::Rebooting) || (m_disconnecting && m_networkAnswered);
    closeLink();
    resetLinkUi();
    emit linkClosed();
    if (!expected && !m_quietClose)
        ui().showMessage(MsgKind::Error, QStringLiteral("The connection to the box was lost: %1").arg(reason));
}

void Session::closeLink()
{
    m_statusTimer.stop();
    m_watchdog.stop();
    m_deadline = -1;
    m_hold.stop();
    m_afterHold = nullptr;
    m_resumeStep = false;
    m_queue.clear();
    m_entryDeferred = false;
    m_entryTimer.stop();
    if (m_link) {
        m_link->disconnect(this);
        m_link->close();
        m_link.reset();
    }
}

void Session::resetLinkUi()
{
    linkFlags &= ~lf::LinkUp;
    statusSinceConnect = false;
    inputMask = flag3Mask = outputMask = subSignalMask = 0;
    dialogueStep = 0;
    hideWaitDialog();
    m_blockDepth = 0;
    setBusyCursor(false);
    setMainEnabled(true);
    // A closed link ends a silence without an answer: the indicator goes,
    // but nobody is told that the box answers again.
    if (m_silent) {
        m_silent = false;
        ui().showBoxSilent(false);
    }
    ui().linkReset();
    ui().showLinkState(linkFlags, dialogueStep);
    emit stateChanged();
}

// ------------------------------------------------------------------ sending

bool Session::sendPacket()
{
    if (!(linkFlags & lf::LinkUp)) {
        dialogueStep = 0;
        setBusyCursor(false);
        setMainEnabled(true);
        ui().showLinkState(linkFlags, dialogueStep);
        emit stateChanged();
        emit packetHeld(QByteArray(reinterpret_cast<const char*>(buf.cmd()), kTcpPacketSize));
        return false;
    }
    if (linkFlags & lf::Refresh)
        return false;
    if (!m_link)
        return false;
    const uint32_t code = rd32(buf.cmd() + 4);
    if (code >= cmd::ReadIdentity && code <= cmd::ReadGridLevels)
        m_readExpect = code;
    m_lastSentCode = code;
    emit packetSent(QByteArray(reinterpret_cast<const char*>(buf.cmd()), kTcpPacketSize));
    ++m_sends;
    if (code != cmd::Reboot)
        ++m_owed;
    const bool ok = m_link->send(buf.tx);
    ui().showLinkState(linkFlags, dialogueStep);
    // A request that starts a wait arms the bound; one already running goes on
    // (inside a reply, the reply's own handling restarts it).
    if (!m_dispatching)
        keepWatchdog();
    return ok;
}

bool Session::sendCommand(uint32_t code)
{
    buf.clearTx();
    buf.setCode(code);
    return sendPacket();
}

bool Session::sendSetting(const char* mnemonic, int32_t value, uint32_t code)
{
    putSetting(buf, settingText(mnemonic, value), code, Clear::All);
    return sendPacket();
}

bool Session::sendThenStep(uint32_t step)
{
    if (!sendPacket())
        return false;
    setStep(step);
    return true;
}

void Session::setStep(uint32_t step)
{
    dialogueStep = step;
    rearmWatchdog();
    emit stateChanged();
}

// ------------------------------------------------------------------ on-screen aids

uint8_t Session::patternCode(int index)
{
    static const uint8_t codes[] = {0x00, 0x07, 0x01, 0x02, 0x03, 0x06, 0x0F};
    if (index < 0 || index >= int(sizeof codes))
        index = 0;
    return codes[index];
}

bool Session::sendTestPattern(int index)
{
    buf.clearTx();
    shape::testPattern(buf, patternCode(index));
    return sendPacket();
}

bool Session::showWarpCursor()
{
    const ToolWindowState& t = store.tool[store.active()];
    buf.clearTx();
    shape::paramGroup(buf, cmd::Cursor, 0xA0, linkCode());
    buf.put16(10, uint16_t(t.warpRow * 17 + t.warpColumn));
    return sendPacket();
}

bool Session::hideWarpCursor()
{
    buf.clearTx();
    shape::paramGroup(buf, cmd::Cursor, 0xA0, linkCode());
    buf.put16(10, 0xFFFF);
    return sendPacket();
}

bool Session::sendBlendMarker(int state)
{
    buf.clearTx();
    shape::windowParam(buf, uint8_t(store.active()), 4, 1, 0xAE);
    buf.put8(13, linkCode());
    buf.put8(14, uint8_t(state));
    buf.put8(15, 0);
    return sendPacket();
}

// ------------------------------------------------------------------ page entry

void Session::pageEntry(bool modelMatches)
{
    if (!linkUp())
        return;
    if (modelMatches) {
        if (sendTestPattern(0))
            setStep(2021);
    } else {
        setStep(0);
    }
}

void Session::pageEntryUntested(bool modelMatches)
{
    if (modelMatches) {
        if (sendTestPattern(0))
            setStep(2021);
    } else {
        setStep(0);
    }
}

void Session::selectWindow(int w)
{
    store.activeWindow = uint32_t(w & 3);
    if (linkUp()) {
        buf.clearTx();
        buf.setCode(cmd::SelectWindow);
        buf.put8(8, uint8_t(w));
        if (sendThenStep(2025))
            return;
        if (linkUp())
            return;
    }
    runPageShow();
}

void Session::runPageShow()
{
    m_entryDeferred = false;
    m_entryTimer.stop();
    if (ui().activePageHasShow())
        ui().runActivePageShow();
}

void Session::deferPageEntry()
{
    m_entryDeferred = true;
    lookAtDeferredEntry();
}

void Session::setHandMoving(bool on)
{
    m_handMoving = on;
    if (!on)
        lookAtDeferredEntry();
}

void Session::lookAtDeferredEntry()
{
    // Looked at once the step that ended the chain has returned.
    if (m_entryDeferred && dialogueStep == 0 && !m_entryTimer.isActive())
        m_entryTimer.start();
}

void Session::runDeferredEntry()
{
    if (!m_entryDeferred)
        return;
    // No entry for a link that is going, nor for a box that stopped
    // answering (the page shows the store; the next tab change asks again).
    if (!linkUp() || m_disconnecting || m_silent || (linkFlags & lf::Rebooting)) {
        m_entryDeferred = false;
        return;
    }
    // Still busy: the end of the reply or the hold under way looks again.
    if (dialogueStep != 0 || m_dispatching || m_resumeStep || m_hold.isActive() || !m_queue.isEmpty() ||
        refreshDepth > 0 || m_blockDepth > 0 || m_handMoving)
        return;
    runPageShow();
}

// ------------------------------------------------------------------ wait dialog, cursor, window

void Session::showWaitDialog(int intervalMs)
{
    if (!linkUp())
        return;
    if (!m_statusTimer.isActive())
        linkFlags |= lf::TimerStopped;
    linkFlags |= lf::WaitDialog;
    ui().waitDialogShow();
    setBusyCursor(true);
    setMainEnabled(false);
    m_statusTimer.start(intervalMs);
    rearmWatchdog();
}

void Session::hideWaitDialog()
{
    const bool shown = linkFlags & lf::WaitDialog;
    linkFlags &= ~lf::WaitDialog;
    if (shown)
        ui().waitDialogHide();
    setBusyCursor(false);
    setMainEnabled(true);
}

void Session::setMainEnabled(bool enabled)
{
    m_wantEnabled = enabled;
    // While a hold runs the window stays disabled; the last wish applies at its end.
    if (m_blockDepth == 0)
        ui().setMainEnabled(enabled);
}

void Session::setBusyCursor(bool busy)
{
    m_wantBusy = busy;
    if (m_blockDepth == 0)
        ui().setBusyCursor(busy);
}

void Session::blockWindow(int ms)
{
    if (!linkUp())
        return;
    setBusyCursor(true);
    setMainEnabled(false);
    ++m_blockDepth;
    ui().setBusyCursor(true);
    ui().setMainEnabled(false);
    ui().showHold(ms);
    // Replies keep flowing while the window is held; what they ask of the
    // cursor and the window is applied when the hold ends.
    waitUntil([this] { return !linkUp(); }, ms);
    if (m_blockDepth > 0)
        --m_blockDepth;
    if (m_blockDepth == 0) {
        ui().setBusyCursor(m_wantBusy);
        ui().setMainEnabled(m_wantEnabled);
        ui().showHold(0);
        lookAtDeferredEntry();
    }
}

// ------------------------------------------------------------------ status poll

bool Session::pollAllowed() const
{
    // Only where the poll starts at connect: TCP links and USB boxes of the
    // main family; not to a box told to restart.
    return m_link && linkUp() && (isTcp() || deviceKind == 0) && !(linkFlags & lf::Rebooting);
}

void Session::enableStatusTimer()
{
    if (!pollAllowed())
        return;
    if (!m_statusTimer.isActive())
        m_statusTimer.start();
}

void Session::onStatusTimer()
{
    if (!pollAllowed()) {
        m_statusTimer.stop();
        return;
    }
    if (dialogueStep != 0)
        return;
    buf.clearTx();
    buf.setCode(cmd::StatusPoll);
    m_statusTimer.setInterval(tunables().statusIntervalMs);
    // Normally the next poll waits for this one's answer; a silent box is
    // asked again at the normal period, quietly, until it answers.
    if (!m_silent)
        m_statusTimer.stop();
    linkFlags |= lf::StatusPending;
    if (!sendPacket()) {
        // Refused (a refresh is running) or failed: poll again later.
        linkFlags &= ~lf::StatusPending;
        enableStatusTimer();
    }
    rearmWatchdog();
}

void Session::statusReply()
{
    std::memcpy(store.inputStatus, buf.rep() + 8, 128);
    std::memcpy(store.boxWindowSettings, buf.rep() + 136, 128);
    std::memcpy(store.windowStatus2, buf.rep() + 264, 128);
    statusSinceConnect = true;
    statusDisplay();
    buf.clearReplyCode();
    linkFlags &= ~lf::StatusPending;
    enableStatusTimer();
    emit stateChanged();
}

void Session::statusDisplay()
{
    const bool paired = store.paired();
    bool change = false;
    linkFlags &= ~lf::TimerStopped;

    const uint8_t* in = store.inputStatus;
    const uint8_t inputByte[4] = {in[0], paired ? in[32 + 8] : in[32], in[64], paired ? in[96 + 8] : in[96]};
    uint32_t inMask = 0;
    for (int w = 0; w < 4; ++w)
        if (inputByte[w])
            inMask |= 1u << w;

    uint32_t f3Mask = 0, subMask = 0;
    for (int w = 0; w < 4; ++w) {
        const uint8_t* e = in + 32 * w;
        if (e[3])
            f3Mask |= 1u << w;
        if (e[8])
            subMask |= 1u << (8 * w);
        if (e[16])
            subMask |= 1u << (8 * w + 1);
        if (e[24])
            subMask |= 1u << (8 * w + 2);
        const uint8_t* s = store.windowStatus + 32 * w;
        for (int off : {6, 14, 22, 30})
            if (rd16(e + off) != rd16(s + off))
                change = true;
    }

    const uint8_t* bws = store.boxWindowSettings;
    const uint8_t outBit = paired ? 2 : 1;
    const bool outputs[4] = {bool(bws[4] & 1), bool(bws[32 + 4] & outBit), bool(bws[64 + 4] & 1),
                             bool(bws[96 + 4] & outBit)};
    uint32_t outMask = 0;
    for (int w = 0; w < 4; ++w)
        if (outputs[w])
            outMask |= 1u << w;
    ui().paintIndicators(inMask, outMask);

    auto remember = [&change](uint32_t& word, uint32_t value) {
        if (word != value) {
            word = value;
            change = true;
        }
    };
    remember(inputMask, inMask);
    remember(flag3Mask, f3Mask);
    remember(outputMask, outMask);
    remember(subSignalMask, subMask);

    if (linkFlags & lf::UserChange) {
        change = true;
        linkFlags &= ~lf::UserChange;
    }

    const int a = store.active();
    const uint8_t* boxActive = bws + 32 * a;
    const uint8_t* ours = reinterpret_cast<const uint8_t*>(&store.window[a]);
    for (int off : {7, 16, 17, 22})
        if (boxActive[off] != ours[off])
            change = true;
    if (!change) {
        for (int w = 0; w < 4 && !change; ++w)
            if (bws[32 * w + 5] != store.window[w].outputTiming)
                change = true;
    }

    if (change && linkUp()) {
        const bool pageChain = dialogueStep >= 2021 && dialogueStep <= 2025;
        if (dialogueStep == 0 || pageChain) {
            buf.clearTx();
            buf.setCode(cmd::ReadIdentity);
            sendThenStep(2039);
        } else {
            // A longer dialogue runs: keep the change for the next status reply.
            linkFlags |= lf::UserChange;
        }
    } else if ((linkFlags & lf::WaitDialog) && !closesWaitDialogItself(dialogueStep)) {
        hideWaitDialog();
    }
}

bool Session::closesWaitDialogItself(uint32_t step)
{
    // The read-out, the upload that ends in one and the re-read keep the wait
    // dialog up until their last step; a status reply that was already on its
    // way when they began must not let the user in half-way.
    return (step >= 990 && step <= 1023) || (step >= 2001 && step <= 2013) || (step >= 2039 && step <= 2043);
}

void Session::resetAllWindows()
{
    store.resetAllWindows();
    statusDisplay();
    inputMask = flag3Mask = outputMask = subSignalMask = 0;
    store.activeWindow = 0;
}

// ------------------------------------------------------------------ model

int Session::modelClass(uint8_t flags)
{
    if (flags & 0x10)
        return 0x10;
    if (flags & 0x20)
        return 0x20;
    if ((flags & 0x40) || !(flags & 0xF0))
        return 0x40;
    return 0x80;
}

void Session::applyModelLayout()
{
    const int cls = modelClass(store.modelFlags);
    store.overlapCentre = (cls == 0x20 || cls == 0x80) ? 1800 : 2560;
    if (cls != 0x40 && store.modelCode[3] == 'L')
        linkFlags |= lf::ReducedBlend;
    ui().applyModelLayout();
}

// ------------------------------------------------------------------ reply handling

void Session::onPacket(const QByteArray& replyPacket)
{
    emit packetArrived(replyPacket);
    if (m_owed > 0)
        --m_owed;
    m_queue.enqueue(replyPacket);
    drain();
}

void Session::drain()
{
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!m_hold.isActive() && (m_resumeStep || !m_queue.isEmpty())) {
        // A reply counts as an answer only when it was acted on: it moved the
        // step, answered the status request or made the step send. Junk and
        // packets nobody waited for leave the bound running.
        const uint32_t stepBefore = dialogueStep;
        const bool pendingBefore = linkFlags & lf::StatusPending;
        const quint64 sendsBefore = m_sends;
        if (m_resumeStep) {
            m_resumeStep = false;
            performStep();
            tail();
        } else {
            const QByteArray p = m_queue.dequeue();
            // Over TCP every reply is a whole 512-byte block; a shorter one is
            // the head of a reply whose tail stalled past the stream's quiet.
            // Acting on it would store zeros for what never arrived, so it is
            // passed over like junk and the bound decides.
            if (m_link && m_link->kind() == Link::Kind::Tcp && p.size() < kTcpPacketSize) {
                keepWatchdog();
                emit replyHandled();
                continue;
            }
            buf.setReply(reinterpret_cast<const uint8_t*>(p.constData()), int(p.size()));
            runHandler();
        }
        if (m_resumeStep)
            continue;  // held for its pause; taken when its step runs
        const bool answered = dialogueStep != stepBefore || m_sends != sendsBefore ||
                              (pendingBefore && !(linkFlags & lf::StatusPending));
        if (answered && linkUp()) {
            m_heard = true;
            setSilent(false);
            rearmWatchdog();
        } else {
            keepWatchdog();
        }
        emit replyHandled();
    }
    m_dispatching = false;
    // A bound that ran out while a reply was being handled is looked at now.
    keepWatchdog();
    lookAtDeferredEntry();
}

void Session::runHandler()
{
    if (deviceKind == 0) {
        handleKind0();
        return;
    }
    auto it = m_kindHandlers.find(deviceKind);
    if (it != m_kindHandlers.end())
        it->second();
}

void Session::handleKind0()
{
    if (!buf.replyValid())
        return;
    if (buf.replyCode() == reply::Status) {
        statusReply();
        return;
    }
    if (linkFlags & lf::WaitDialog) {
        ui().waitDialogAdvance();
        if (dialogueStep < 2001 && tunables().readoutPaceMs > 0) {
            // Pace the read-out that follows an upload; later replies wait in the queue.
            m_resumeStep = true;
            m_hold.start(tunables().readoutPaceMs);
            return;
        }
    }
    performStep();
    tail();
}

void Session::performStep()
{
    auto it = m_steps.find(dialogueStep);
    if (it == m_steps.end())
        return;
    if (it->second.readsBlock && buf.replyCode() != m_readExpect)
        return;  // an answer to something else; the block is still to come
    it->second.fn();
}

void Session::tail()
{
    buf.clearReplyCode();
    ui().showLinkState(linkFlags, dialogueStep);
    emit stateChanged();
}

void Session::holdThen(int ms, std::function<void()> action)
{
    if (ms <= 0) {
        action();
        return;
    }
    m_afterHold = std::move(action);
    m_hold.start(ms);
}

void Session::registerStep(uint32_t step, StepFn fn, bool readsBlock)
{
    m_steps[step] = StepEntry{std::move(fn), readsBlock};
}

std::vector<uint32_t> Session::registeredSteps() const
{
    std::vector<uint32_t> steps;
    steps.reserve(m_steps.size());
    for (const auto& e : m_steps)
        steps.push_back(e.first);
    std::sort(steps.begin(), steps.end());
    return steps;
}

void Session::registerKindHandler(int kind, KindHandler fn)
{
    m_kindHandlers[kind] = std::move(fn);
}

void Session::enterHandlerDirectly()
{
    const bool nested = m_dispatching;
    m_dispatching = true;  // replies arriving meanwhile wait their turn
    if (deviceKind == 1) {
        runHandler();
    } else {
        performStep();
        tail();
    }
    m_dispatching = nested;
    if (!nested)
        drain();
}

bool Session::waitUntil(const std::function<bool()>& pred, int ms)
{
    if (pred())
        return true;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto check = [&] {
        if (pred())
            loop.quit();
    };
    connect(this, &Session::stateChanged, &loop, check);
    connect(this, &Session::replyHandled, &loop, check);
    connect(this, &Session::linkClosed, &loop, check);
    for (;;) {
        const qint64 left = ms - elapsed.elapsed();
        if (left <= 0)
            return pred();
        bound.start(int(left));
        // A thread (or program) that is ending runs no event loop any more:
        // exec() returns at once with a non-zero value, and waiting on would
        // only spin. Whatever waits gives up and lets the caller go.
        const int rc = loop.exec();
        // The loop may run a few more events after the wish to quit; look again.
        if (pred())
            return true;
        if (rc != 0)
            return false;
    }
}

bool Session::waitWhileAnswering(const std::function<bool()>& pred, int quietMs)
{
    for (;;) {
        bool moved = false;
        auto watch = connect(this, &Session::replyHandled, this, [&moved] { moved = true; });
        waitUntil([&] { return moved || pred(); }, quietMs);
        disconnect(watch);
        if (pred())
            return true;
        if (!moved)
            return false;
    }
}

int Session::longestBoundMs()
{
    const Tunables& t = tunables();
    return qMax(qMax(t.replyBoundMs, t.applyBoundMs), qMax(t.firmwareBoundMs, t.firmwareReplyBoundMs));
}

bool Session::settled() const
{
    return dialogueStep == 0 && m_queue.isEmpty() && !m_hold.isActive() && !m_resumeStep;
}

bool Session::spinOnce()
{
    // Lets queued hand-overs and zero-time timers run; false when the
    // thread (or program) is ending and runs no event loop any more.
    QEventLoop spin;
    QTimer::singleShot(0, &spin, &QEventLoop::quit);
    return spin.exec() == 0;
}

bool Session::waitIdle(int ms)
{
    QElapsedTimer t;
    t.start();
    auto quiet = [this] { return !linkUp() || settled(); };
    for (;;) {
        const qint64 left = ms - t.elapsed();
        if (left <= 0)
            return false;
        if (!waitUntil(quiet, int(left)))
            return quiet() && linkUp();
        if (!spinOnce())
            return false;
        if (quiet())
            return linkUp();
    }
}

bool Session::waitIdleWhileAnswering()
{
    // Each step is bounded by the watchdog; a box that keeps answering keeps
    // its chain going, one that falls quiet for longer than any step's bound
    // has been given up on by the watchdog already.
    const int quiet = longestBoundMs() + 2000;
    auto idle = [this] { return !linkUp() || settled(); };
    for (;;) {
        if (!waitWhileAnswering(idle, quiet))
            return false;
        if (!spinOnce())
            return false;
        if (idle())
            return linkUp();
    }
}

// ------------------------------------------------------------------ refresh guard

RefreshGuard::RefreshGuard(Session& s) : m_s(s)
{
    ++s.refreshDepth;
    s.linkFlags |= lf::Refresh;
}

RefreshGuard::~RefreshGuard()
{
    if (--m_s.refreshDepth <= 0) {
        m_s.refreshDepth = 0;
        m_s.linkFlags &= ~lf::Refresh;
    }
}

} // namespace mx
