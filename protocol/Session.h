#pragma once
// The dialogue engine: the global state of one connection (LinkFlags,
// DialogueStep, DeviceKind, the two packet buffers, the settings store), the
// reply dispatch, SendPacket and the multi-packet chains. It reaches the
// front end only through SessionUi.
#include "model/SettingsStore.h"
#include "protocol/Codes.h"
#include "protocol/Packet.h"
#include "protocol/SessionUi.h"
#include "protocol/SettingCommand.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QTimer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace mx {

class Link;
class FirmwareTransfer;
class WarpChains;
class K306Handler;

class Session : public QObject {
    Q_OBJECT
    friend class WarpChains;
public:
    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    void setUi(SessionUi* ui);
    SessionUi& ui() { return *m_ui; }

    // ---- state of the connection
    SettingsStore store;
    PacketBuffers buf;
    uint32_t linkFlags = 0;
    uint32_t dialogueStep = 0;
    int deviceKind = 0;
    // The four remembered status words.
    uint32_t inputMask = 0, flag3Mask = 0, outputMask = 0, subSignalMask = 0;
    uint32_t uploadWindow = 0, uploadPiece = 0;
    int refreshDepth = 0;  // nesting of RefreshGuard
    // Network configuration waiting for the disconnect (TCP links).
    bool pendingDhcp = true;
    bool pendingStatic = false;
    uint8_t pendingOctets[12] = {};
    // When above 0, the disconnect waits this long for the box's answer to
    // the network configuration it sends (a tool that must know the box took
    // it); the window does not wait. A box known to be silent is not waited for.
    int networkAnswerWaitMs = 0;
    // The box answered the network configuration sent at the last disconnect.
    bool networkAnswered() const { return m_networkAnswered; }

    // ---- link
    bool linkUp() const { return linkFlags & lf::LinkUp; }
    bool isTcp() const;
    uint8_t linkCode() const { return isTcp() ? 2 : 1; }
    Link* link() const { return m_link.get(); }
    // Starts a TCP connection; ends in connected() or connectFailed().
    void connectTcp(const QString& host, quint16 port);
    // Opens a USB box by hidraw path. DeviceKind comes from the product ID.
    bool connectUsb(const QString& path, uint16_t productId, QString* error);
    // The address of the last connect: "HOST:PORT", or "USB " and the hidraw path.
    QString peerName() const { return m_peer; }
    // Adopts an already open link (tests, other transports).
    void adoptLink(std::unique_ptr<Link> link, int kind);
    // The user's disconnect: SendNetworkOnDisconnect (bounded waits), then
    // ResetLinkUi and the link closed. Safe to call from anywhere; from
    // inside a reply step it runs once the step has returned.
    void disconnectLink();
    bool disconnecting() const { return m_disconnecting; }
    // Closing the program: the tidy-up runs only while the box answers, each
    // wait and the whole of it bounded, and nothing is shown.
    void closeForExit();
    // True when the last disconnect could not finish its tidy-up because the
    // box stopped answering (the link was closed all the same).
    bool tidyUpFailed() const { return m_tidyUpFailed; }
    // The box left a status request or a step unanswered; cleared by the
    // next reply that answers one.
    bool boxSilent() const { return m_silent; }
    // The box has answered something since the link opened.
    bool boxHasAnswered() const { return m_heard; }
    // Commands sent since the link opened that no packet has come back for
    // yet (the box answers each one; a bound that runs out writes them off).
    int repliesOwed() const { return m_owed; }
    // Stops waiting for the replies owed so far (a command the box will never
    // answer must not hold up every later wait for an idle box).
    void forgetOwedReplies() { m_owed = 0; }
    // True when a packet off the link is a valid reply to command `code`
    // (the box echoes the code of the command it answers).
    static bool answers(const QByteArray& reply, uint32_t code);
    // The box left the answer to a command that starts no dialogue (a
    // setting's echo) unanswered for the caller's bound: it is taken to be
    // silent, as when a bound runs out, and `text` is shown once per silence.
    void boxLeftUnanswered(const QString& text);
    // Whether this link is polled for status at all (TCP, or USB of kind 0).
    bool pollAllowed() const;

    // ---- sending
    // SendPacket: true when the packet really went out.
    bool sendPacket();
    // Clear, write code (+ optional byte 8), send.
    bool sendCommand(uint32_t code);
    // "s00" + mnemonic + value, code 0x6100 unless given; clears the whole buffer.
    bool sendSetting(const char* mnemonic, int32_t value, uint32_t code = cmd::Setting);
    // Sets DialogueStep (and arms the watchdog) only when the packet was sent.
    bool sendThenStep(uint32_t step);
    void setStep(uint32_t step);

    // ---- on-screen aids
    bool sendTestPattern(int index);
    bool showWarpCursor();
    bool hideWarpCursor();
    bool sendBlendMarker(int state);
    static uint8_t patternCode(int index);

    // ---- warp adjustment and raw grid (their commands and reply steps)
    WarpChains& warp() { return *m_warp; }

    // ---- page entry
    // Step 4 of a standard page show: when connected and the model matches,
    // DialogueStep 2021 and the test pattern off; connected but no match: 0.
    void pageEntry(bool modelMatches);
    // The Information page's variant: chooses without testing the link.
    void pageEntryUntested(bool modelMatches);
    // The window selector (BtnWinClick), after the front end pressed the button.
    void selectWindow(int w);
    // A page shown while a chain runs only shows the store: its entry would
    // cut the chain short. The entry of the page shown when the chain has
    // ended runs then, once.
    void deferPageEntry();
    bool pageEntryDeferred() const { return m_entryDeferred; }
    // A move by hand has positions still to send (a drag in the warp picture
    // let go, its last position not yet with the box): a page entry or a
    // window change waits for it as for a chain.
    void setHandMoving(bool on);
    bool handMoving() const { return m_handMoving; }

    // ---- wait dialog
    void showWaitDialog(int intervalMs);
    void hideWaitDialog();
    // Window disabled with the hourglass for ms while replies keep flowing.
    void blockWindow(int ms);

    // ---- status poll
    QTimer& statusTimer() { return m_statusTimer; }
    void enableStatusTimer();
    void statusDisplay();
    // The start-up reset: defaults, status display, remembered words, window 0.
    void resetAllWindows();

    // ---- model
    // The model values of ApplyModelLayout (OverlapCentre) and the front end's part.
    void applyModelLayout();
    static int modelClass(uint8_t flags);  // 0x10, 0x20, 0x40 or 0x80

    // ---- settings upload (TntButton4Click)
    // Returns false when the engine stayed busy past the bound (nothing sent).
    bool startUpload();

    // ---- settings files
    // Writes the whole store; error text on failure. Refused silently while a
    // dialogue runs or when the name does not end in .bsf (returns true then
    // with *written false).
    bool saveSettingsFile(const QString& path, QString* error, bool* written = nullptr);
    // Loads a file: offline it reshapes the tool for the file's model,
    // connected it uploads it into the box. Messages go through the UI.
    // Returns true when the store was changed.
    bool loadSettingsFile(const QString& path);
    // Its first half: the name and the file checked and read, or a message
    // through the UI and false.
    bool readFileToLoad(const QString& path, QByteArray* data);
    // The same for a file's bytes already read.
    bool loadSettingsData(const QByteArray& data);

    // ---- reply handling
    // A reply from the link: queued, handled in order, never nested.
    void onPacket(const QByteArray& replyPacket);
    // Runs the reply handler of the current DeviceKind on what ReceiveBuffer holds.
    void runHandler();
    using StepFn = std::function<void()>;
    // Page and maintenance steps plug in here. A step that stores the block
    // of a read request (0x6001..0x600F) runs only on the reply to that
    // request: a late answer to an earlier command must not be stored as
    // settings.
    void registerStep(uint32_t step, StepFn fn, bool readsBlock = false);
    // True once a status reply has arrived on the current connection.
    bool statusSinceConnect = false;
    using KindHandler = std::function<void()>;
    void registerKindHandler(int kind, KindHandler fn);
    // The step numbers that have a registered step, in order.
    std::vector<uint32_t> registeredSteps() const;
    // The bound on the current wait runs out now, as if its timer had
    // expired (tests and the fuzzer drive time this way instead of waiting).
    void expireBoundNow() { onWatchdog(); }
    // Runs the current step at once, without a reply: the firmware start,
    // whose first step sends without waiting, also before any reply has
    // arrived. Kind 1 counts its steps its own way and gets its handler;
    // every other kind runs the registered step.
    void enterHandlerDirectly();
    // The firmware transfer (its images and steps).
    FirmwareTransfer& firmware() { return *m_firmware; }
    // The kind-3 (K306) handler with the box's last status.
    K306Handler& k306() { return *m_k306; }

    // Wait (processing events) until pred holds or ms pass; true if it held.
    bool waitUntil(const std::function<bool()>& pred, int ms);
    // Wait until no dialogue runs and no reply is waiting to be handled (a
    // chain that ends may start another, e.g. a re-read). False if the link
    // went down or ms passed.
    bool waitIdle(int ms);
    // Waits until pred holds while the box keeps answering: false once no
    // reply has come for quietMs (or the thread or program is ending).
    bool waitWhileAnswering(const std::function<bool()>& pred, int quietMs);
    // waitIdle without a whole bound: as long as replies keep coming, but
    // never longer than the longest step bound after the last one.
    bool waitIdleWhileAnswering();
    // The longest bound the watchdog gives any step.
    static int longestBoundMs();
    // One pass of the event loop for what is queued; false when the thread
    // or program is ending.
    static bool spinOnce();
    // No dialogue runs, no reply waits to be handled and no hold or resumed
    // step is pending (what waitIdle waits for, without waiting).
    bool settled() const;

    // The 3000/5000 ms holds and all waits end early when the link goes.
    bool busy() const { return dialogueStep != 0; }

signals:
    void connected();
    void connectFailed(const QString& host, const QString& reason);
    void linkClosed();
    void packetSent(const QByteArray& commandPacket);   // 512 bytes from CommandPacket 0
    // A packet that did not go out because no link is up: offline, a change
    // stays in the store (and a settings file saved from it).
    void packetHeld(const QByteArray& commandPacket);
    void packetArrived(const QByteArray& replyPacket);  // every reply as it came off the link
    void replyHandled();
    void stateChanged();
    void watchdogExpired();
    // true: the box stopped answering; false: a reply came again (a link
    // that closes ends a silence without this signal).
    void silenceChanged(bool silent);

private:
    friend class K306Handler;
    void handleKind0();
    void performStep();
    void tail();
    void drain();
    void dispatchOne();
    void onLinkOpened();
    void onLinkDown(const QString& reason);
    void resetLinkUi();
    void closeLink();
    void doDisconnect();
    // False when the box did not answer the tidy-up.
    bool sendNetworkOnDisconnect();
    bool awaitingReply() const;
    // A request went out or a reply answered one: the bound starts again.
    void rearmWatchdog();
    // Anything else (junk, unsolicited packets): the bound runs on.
    void keepWatchdog();
    // The timer fires at the deadline or earlier (it is not restarted for every exchange).
    void armWatchdogTimer();
    void onWatchdogTimer();
    // The bound has run out.
    void onWatchdog();
    void setSilent(bool silent);
    int boundForStep(uint32_t step) const;
    int currentBound() const;
    int tidyUpWaitMs() const;
    void onStatusTimer();
    void statusReply();
    // Steps of the chains that end by closing the wait dialog themselves.
    static bool closesWaitDialogItself(uint32_t step);
    void registerCoreSteps();
    void registerReadOutSteps();
    void registerUploadSteps();
    void registerWarpSteps();

    // read-out helpers
    void storeIdentity(bool full);
    void storeWindowStatus();
    void storePip(bool versionGate);
    void endReadOut(bool early);
    void refreshActivePageAndButtons();
    // The active page's show handler (its entry included).
    void runPageShow();
    void lookAtDeferredEntry();
    void runDeferredEntry();
    void sendReadout(uint32_t code, uint32_t next);
    void sendWarpHalf(int window, int firstPoint, uint32_t next);
    void sendGridLevels(int window, uint32_t next);
    void setMainEnabled(bool enabled);
    void setBusyCursor(bool busy);
    void holdThen(int ms, std::function<void()> action);

    // upload helpers
    bool uploadNextWindow(bool pairsSkipped);
    // Both return true when the packet went out.
    bool sendBlock(uint8_t block, int window, int piece);
    bool sendCommit(int window);

    SessionUi* m_ui = nullptr;
    std::unique_ptr<SessionUi> m_nullUi;
    std::unique_ptr<Link> m_link;
    QString m_host;
    QString m_peer;
    QTimer m_statusTimer;
    QTimer m_watchdog;
    QTimer m_hold;
    QQueue<QByteArray> m_queue;
    bool m_dispatching = false;
    bool m_disconnecting = false;
    bool m_quietClose = false;      // closing the program: no messages, short waits
    bool m_tidyUpFailed = false;
    bool m_networkAnswered = false;
    bool m_silent = false;
    bool m_heard = false;
    int m_owed = 0;
    quint64 m_sends = 0;            // packets sent, to tell a reply that was acted on
    uint32_t m_lastSentCode = 0;    // the command whose answer is awaited
    QElapsedTimer m_clock;
    qint64 m_deadline = -1;         // when the awaited reply is overdue (m_clock ms), -1 none
    qint64 m_timerDue = -1;         // when m_watchdog fires (m_clock ms), while it runs
    int m_blockDepth = 0;
    bool m_wantEnabled = true;
    bool m_wantBusy = false;
    bool m_resumeStep = false;
    std::function<void()> m_afterHold;
    bool m_entryDeferred = false;
    bool m_handMoving = false;
    QTimer m_entryTimer;
    struct StepEntry {
        StepFn fn;
        bool readsBlock = false;
    };
    std::unordered_map<uint32_t, StepEntry> m_steps;
    uint32_t m_readExpect = 0;  // code of the last read request sent
    std::unordered_map<int, KindHandler> m_kindHandlers;
    std::unique_ptr<FirmwareTransfer> m_firmware;
    std::shared_ptr<WarpChains> m_warp;
    std::unique_ptr<K306Handler> m_k306;
};

// RAII refresh guard: LinkFlags bit 1 is set while any guard lives (nested
// guards keep it set until the outermost ends).
class RefreshGuard {
public:
    explicit RefreshGuard(Session& s);
    ~RefreshGuard();
    RefreshGuard(const RefreshGuard&) = delete;
    RefreshGuard& operator=(const RefreshGuard&) = delete;

private:
    Session& m_s;
};

} // namespace mx
