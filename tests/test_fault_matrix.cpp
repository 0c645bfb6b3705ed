// Every chain of the tool against every fault a box or a network can show:
// the real window (offscreen) and the simulated box on a thread of its own.
// One table, chain x fault. In every row the fault is armed when the chain
// starts, so it strikes in the middle of it, and the row then checks what
// an installer relies on:
//   - the window is never left disabled with no reply coming for longer than
//     the bound of the wait (plus a margin for a loaded machine),
//   - at most one message per silence (message boxes stay open for a while,
//     with replies and timers running behind them),
//   - the window is usable afterwards (no step, no wait dialog, no hourglass),
//   - a Disconnect completes within 2 s, also while a late answer is on its
//     way (which then changes nothing),
//   - the store holds, per record and window, either what it held before or
//     what the box holds: never a mix, zeros of a cut reply or garbage,
//   - a settings file saved during and after the chain is the old complete
//     file or a new complete one,
//   - a later connect to the box, healthy again, works and reads it out.
// Which checks a row skips, and why, is stated in checksFor().
#include "support/FirmwareImages.h"
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"
#include "support/StoreCompare.h"

#include "ui/ProgressForm.h"
#include "ui/Widgets.h"
#include "maintenance/FirmwarePage.h"
#include "model/SettingsFile.h"
#include "protocol/Firmware.h"
#include "protocol/Tunables.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <QScopeGuard>

#include <cstring>
#include <memory>

using namespace mx;
using namespace mx::test;

namespace {

enum Chain {
    ReadOut, ReRead, Upload, TidyUp, PipMode, WallReset, BlendReset, WarpGrid, EdidApply, OutputTiming, Profile,
    FwLoader17FFF, Fw18000, Fw5FFFF, Fw60000, K306Panel, ChainCount
};
const char* const kChainNames[] = {"read-out", "re-read", "upload", "tidy-up", "PIP mode", "wall reset", "blend reset",
                                   "warp grid mode", "EDID apply", "output timing", "profile load",
                                   "firmware 0x17FFF loader", "firmware 0x18000", "firmware 0x5FFFF",
                                   "firmware 0x60000", "K306 panel"};
static_assert(sizeof kChainNames / sizeof kChainNames[0] == ChainCount);

enum Fault { NoFault, NoAnswer, Late, LatePastBound, Garbage, SplitShort, SplitLong, Joined, Dropped, Reboot, FaultCount };
const char* const kFaultNames[] = {"none", "no answer", "late", "late past the bound", "garbage",
                                   "split, short pause", "split, long pause", "joined", "dropped", "reboot"};
static_assert(sizeof kFaultNames / sizeof kFaultNames[0] == FaultCount);

// The bounds of this test: every wait for the box, and the pauses.
constexpr int kBoundMs = 300;
constexpr int kLateMs = kBoundMs / 3;  // a late answer, still within the bound
constexpr int kMarginMs = 1000;     // a loaded machine with two cores
constexpr int kStreamPauseMs = 150; // a partial block is taken as a reply after this quiet
constexpr int kRebootMs = 800;
constexpr int kBoxOpenMs = 100;     // how long each message box stays open
constexpr int kBoxOpenLongMs = 350; // ... in the rows where it outlasts the bound
constexpr int kPollMs = 350;        // the status poll's period: longer than the bound, so each unanswered poll runs out

// The command of the chain (counted from the moment it starts) whose
// reply the fault hits: the middle of each chain.
int faultAt(Chain c)
{
    switch (c) {
    case ReadOut: return 4;        // identity, identity read, status read, then the records
    case ReRead: return 3;         // the status request that starts it, then the records
    case Upload: return 5;
    case TidyUp: return 2;
    case PipMode: return 3;        // mode, status request, then the re-read
    case WallReset: return 2;      // the reset, then the re-read behind the held window
    case BlendReset: return 2;
    case WarpGrid: return 3;
    case EdidApply: return 2;
    case OutputTiming: return 1;   // one command
    case Profile: return 3;        // profile, box ID, then the apply
    case K306Panel: return 1;      // one exchange
    default: return 6;             // firmware: a few packets into the image
    }
}

enum Check {
    CheckDisabled = 1, CheckMessages = 2, CheckUsable = 4, CheckDisconnect = 8, CheckStore = 16, CheckSave = 32,
    CheckReconnect = 64, CheckFaultHit = 128, CheckAll = 255
};

// The table of which checks apply where.
int checksFor(Chain c, Fault f, QString* skipped)
{
    int checks = CheckAll;
    auto skip = [&](int check, const char* why) {
        checks &= ~check;
        *skipped += QLatin1String(why) + QLatin1String("; ");
    };
    if (f == NoFault)
        skip(CheckFaultHit, "no fault to strike");
    // The firmware chains and the K306 panel read no settings records.
    if (c >= FwLoader17FFF)
        skip(CheckStore, "the chain reads no settings records");
    // Pages whose chains set values the user chose: those come from the
    // window, not from a reply.
    if (c == BlendReset || c == WarpGrid || c == EdidApply || c == OutputTiming || c == TidyUp)
        skip(CheckStore, "the chain carries the user's values to the box");
    // The tidy-up is the disconnect itself.
    if (c == TidyUp)
        skip(CheckDisconnect, "the chain is the disconnect (timed as the chain)");
    return checks;
}

bool isSilenceMessage(const QString& text)
{
    return text.contains(QLatin1String("does not answer")) || text.contains(QLatin1String("did not answer")) ||
           text.contains(QLatin1String("connection to the box was lost"));
}

// Longest time the window stayed disabled with no reply arriving and no
// message box open.
class DisabledWatch : public QObject {
public:
    DisabledWatch(QWidget* window, Session& s) : m_window(window)
    {
        m_clock.start();
        connect(&s, &Session::packetArrived, this, [this] { m_since = m_clock.elapsed(); });
        connect(&m_timer, &QTimer::timeout, this, [this] { sample(); });
        m_timer.start(5);
    }
    qint64 longest() const { return m_longest; }

private:
    void sample()
    {
        const qint64 now = m_clock.elapsed();
        if (m_window->isEnabled() || Messages::openCount() > 0) {
            m_since = now;
            return;
        }
        m_longest = qMax(m_longest, now - m_since);
    }
    QWidget* m_window;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_since = 0;
    qint64 m_longest = 0;
};

// Waits with the event loop running (QTest's waits sleep between looks,
// which would slow every exchange of a transfer).
bool waitFor(const std::function<bool()>& pred, int ms)
{
    if (pred())
        return true;
    QEventLoop loop;
    QTimer look, bound;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(5);
    bound.setSingleShot(true);
    bound.start(ms);
    loop.exec();
    return pred();
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One row: a window and a box, the chain's preparation, the fault, the
// chain, and the checks. Each phase stops at its first failed check.
class Row {
public:
    Row(Chain c, Fault f, int checks)
        : c(c), f(f), checks(checks), sim([c](BoxSim& b) { setUpBox(c, b); }), s(h.session())
    {
        // In every other row a message box outlasts the bound: a reply that
        // waits behind it is not missing, and no second box opens meanwhile.
        boxOpenMs = (c + f) % 2 ? kBoxOpenLongMs : kBoxOpenMs;
        Messages::setInterceptor([this](const MessageRequest& m) { return onMessage(m); });
    }

    bool firmwareChain() const { return c >= FwLoader17FFF && c <= Fw60000; }

    // ---- before the chain
    void prepare();
    void arm();
    // ---- the chain and what the user does meanwhile
    void start();
    void disconnectDuringSilence();
    void leaveWhileAnswerPending();
    void waitOver();
    // ---- the checks
    void checkAfterChain();
    void checkDisconnect();
    void connectWhileRebooting();
    void reconnect();
    void report();

private:
    static void setUpBox(Chain c, BoxSim& b)
    {
        b.setRecording(false);
        b.setModelFlags(0x14);
        // Settings in their pattern where the chain reads them, so what the
        // tool stores can be told apart from what it held.
        if (c == ReadOut || c == ReRead || c == Profile)
            b.setPatternFill(true);
        if (c == WarpGrid)
            b.store().warpGridType[0] = 5;
        if (c == K306Panel)
            b.setK306(true);
    }
    int onMessage(const MessageRequest& m);
    void saveNow();
    bool struck();
    bool disconnectTimed();
    bool over();
    void openPage();

    const Chain c;
    const Fault f;
    const int checks;
    SimThread sim;
    GuiHarness h;
    Session& s;
    QTemporaryDir dir;
    std::unique_ptr<DisabledWatch> watch;
    int boxOpenMs = kBoxOpenMs;
    int silenceMessages = 0, shown = 0, depth = 0, deepest = 0;
    QStringList nested;  // boxes opened while another was open
    QString savePath, uploadPath, firmwarePath;
    QList<QByteArray> savedImages;  // what the settings file may hold: the old image or one saved
    SettingsStore beforeChain;
    BoxSim::Faults faults;
    int settleMs = 100;
    QElapsedTimer chainClock;
    qint64 chainMs = 0;
    qint64 disconnectMs = -1;
    bool linkEndedMidChain = false;
};

int Row::onMessage(const MessageRequest& m)
{
    h.messages << m;
    ++shown;
    deepest = qMax(deepest, ++depth);
    if (depth > 1)
        nested << m.text;
    auto leave = qScopeGuard([this] { --depth; });
    silenceMessages += isSilenceMessage(m.text) ? 1 : 0;
    // The box stays open a while, as a user reads it: replies and timers go
    // on behind it. Questions are answered Yes / OK.
    QEventLoop loop;
    QTimer::singleShot(boxOpenMs, &loop, &QEventLoop::quit);
    loop.exec();
    return int(m.buttons == MessageRequest::Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok);
}

void Row::saveNow()
{
    h.main().settingsFiles().chooseFile = [this](bool) { return savePath; };
    const QByteArray image = settingsFileImage(s.store);
    if (h.click(QStringLiteral("BtnSaveSetting")))
        savedImages << image;
}

bool Row::struck()
{
    int n = 0;
    sim.run([&n](BoxSim& b) { n = b.faultHits(); });
    return n > 0;
}

// The user's Disconnect, timed: false when the link is still up after 2 s.
bool Row::disconnectTimed()
{
    QElapsedTimer t;
    t.start();
    if (s.linkUp() && !h.click(QStringLiteral("LinkBtn")))
        return false;
    const bool down = waitFor([this] { return !s.linkUp(); }, 2000);
    disconnectMs = t.elapsed();
    return down && disconnectMs < 2000;
}

bool Row::over()
{
    if (Messages::openCount() > 0 || h.main().waitForm()->isVisible())
        return false;
    if (firmwareChain() && s.firmware().running())
        return false;
    return !s.linkUp() || (s.dialogueStep == 0 && h.main().isEnabled());
}

void Row::openPage()
{
    QVERIFY(h.connectLocal(sim.port()));
    // The first status answer may start a re-read: let it be over first.
    s.statusTimer().start(0);
    QVERIFY(waitFor([this] { return s.statusSinceConnect; }, 5000));
    QVERIFY(h.waitAnswered());
    if (c == K306Panel)
        QCOMPARE(s.deviceKind, 3);
    int page = -1;
    switch (c) {
    case PipMode: page = MainWindow::PipPageIdx; break;
    case WallReset: page = MainWindow::WallPageIdx; break;
    case BlendReset: page = MainWindow::Blend1PageIdx; break;
    case WarpGrid: page = MainWindow::WarpPageIdx; break;
    case EdidApply: page = MainWindow::EdidPageIdx; break;
    case OutputTiming: page = MainWindow::OutputPageIdx; break;
    case Profile: page = MainWindow::SystemPageIdx; break;
    default: page = firmwareChain() ? int(MainWindow::FirmwarePageIdx) : -1; break;
    }
    if (page >= 0) {
        h.showPage(page);
        QVERIFY(h.waitAnswered());
    }
}

void Row::prepare()
{
    // A settings file that is there before the chain: saving must leave it
    // whole, old or new.
    savePath = dir.filePath(QStringLiteral("saved.BSF"));
    SettingsStore old;
    old.setModelFlags(0x14);
    old.resetAllWindows();
    old.picture[0].brightness = 77;
    QString error;
    QVERIFY2(writeSettingsFile(old, savePath, &error), qPrintable(error));
    savedImages << readAll(savePath);

    // The window, connected and on the chain's page (the read-out connects under the fault).
    if (c != ReadOut) {
        openPage();
        if (QTest::currentTestFailed())
            return;
    }
    if (firmwareChain()) {
        auto* fwPage = qobject_cast<FirmwarePage*>(h.main().page(MainWindow::FirmwarePageIdx));
        QVERIFY(fwPage);
        QByteArray image;
        switch (c) {
        case FwLoader17FFF: image = firmwareBytes(0x17FFF, true); break;
        case Fw18000: image = firmwareBytes(0x18000); break;
        case Fw5FFFF: image = firmwareBytes(0x5FFFF, false, 0x2010); break;
        default: image = firmwareBytes(0x60000); break;
        }
        firmwarePath = dir.filePath(QStringLiteral("image.BIN"));
        QVERIFY(writeFile(firmwarePath, image));
        fwPage->chooseFile = [this] { return firmwarePath; };
        QVERIFY(h.click(QStringLiteral("BtnLoad")));
    }
    if (c == EdidApply) {
        auto* list = h.find<QComboBox>(QStringLiteral("CBEIDID1"));
        QVERIFY(list && list->isEnabled());
        list->setCurrentIndex(13);  // custom: the bars and Apply are the user's
        emit list->activated(13);
        QVERIFY(h.waitAnswered());
    }
    if (c == Upload) {
        SettingsStore file;
        file.setModelFlags(0x14);
        file.overlapCentre = 2560;
        file.resetAllWindows();
        for (int w = 0; w < kWindows; ++w)
            file.picture[w].brightness = uint8_t(20 + w);
        uploadPath = dir.filePath(QStringLiteral("upload.BSF"));
        QVERIFY2(writeSettingsFile(file, uploadPath, &error), qPrintable(error));
    }
    // What the chain reads is changed on the box behind the tool's back.
    if (c == ReRead)
        sim.run([](BoxSim& b) {
            b.setPatternFill(false);
            b.changeStatus();
        });
    if (c == PipMode || c == WallReset)
        sim.run([](BoxSim& b) { b.setPatternFill(true); });
}

// The fault, armed as the chain starts, aimed at its middle.
void Row::arm()
{
    const int at = faultAt(c);
    switch (f) {
    case NoFault: break;
    case NoAnswer: faults.noAnswerAfter = at - 1; break;
    case Late: faults.delayMs = kLateMs; faults.at = at; break;
    case LatePastBound: faults.delayMs = kBoundMs + 250; faults.at = at; break;
    case Garbage: faults.garbageEvery = 1; faults.at = at; break;
    case SplitShort: faults.splitPauseMs = kStreamPauseMs / 4; faults.splitAt = 20; faults.at = at; break;
    case SplitLong: faults.splitPauseMs = kStreamPauseMs + 150; faults.splitAt = 20; faults.at = at; break;
    case Joined: faults.join = true; faults.joinHoldMs = 60; faults.at = at; break;
    case Dropped: faults.dropAfter = at; break;
    case Reboot: faults.rebootAfter = at; faults.rebootMs = kRebootMs; break;
    default: break;
    }
    sim.run([this](BoxSim& b) { b.setFaults(faults); });
    // What may still be on its way once the chain is over: a late answer, the tail of a split one.
    settleMs = f == LatePastBound ? faults.delayMs - kBoundMs + 150 : f == SplitLong ? faults.splitPauseMs + 100 : 100;
}

void Row::start()
{
    watch = std::make_unique<DisabledWatch>(&h.main(), s);
    beforeChain = s.store;
    chainClock.start();
    switch (c) {
    case ReadOut: h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port()); break;
    case ReRead: s.statusTimer().start(0); break;
    case Upload:
        h.main().settingsFiles().chooseFile = [this](bool) { return uploadPath; };
        QVERIFY(h.click(QStringLiteral("BtnLoadSetting")));
        beforeChain = s.store;  // the file's values, as the tool sends them
        break;
    case TidyUp:
        // The chain is the disconnect itself.
        QVERIFY2(disconnectTimed(), qPrintable(QString::number(disconnectMs)));
        break;
    case PipMode:
        QVERIFY(h.click(QStringLiteral("BtnPIP9")));
        beforeChain = s.store;  // the mode, as the user chose it
        break;
    case WallReset: QVERIFY(h.click(QStringLiteral("BtnReset"))); break;
    case BlendReset: QVERIFY(h.click(QStringLiteral("BtnEdgeReset"))); break;
    case WarpGrid: QVERIFY(h.click(QStringLiteral("BtnWP9x5"))); break;
    case EdidApply:
        QVERIFY(h.dragScrollBar(QStringLiteral("SBEDID_W1"), 1927));
        QVERIFY(h.dragScrollBar(QStringLiteral("SBEDID_H1"), 1081));
        QVERIFY(h.click(QStringLiteral("BTNEDID1")));
        break;
    case OutputTiming: {
        // The preset group of the box's model class is the one shown.
        QString preset;
        for (const char* name : {"UOutbtn5", "MOutbtn5", "GOutbtn5"})
            if (auto* b = h.find<QAbstractButton>(QLatin1String(name)); b && b->isVisibleTo(&h.main()))
                preset = QLatin1String(name);
        QVERIFY(h.click(preset));
        break;
    }
    case Profile: QVERIFY(h.click(QStringLiteral("BtnLdPF2"))); break;
    case K306Panel: QVERIFY(h.click(QStringLiteral("CBTXEn4"))); break;
    default: QVERIFY(h.click(QStringLiteral("ProgBtn"))); break;
    }
    // Saving while the chain runs.
    if (checks & CheckSave)
        saveNow();
}

// A box that stays silent: the watchdog ends what waited, the status poll
// goes on quietly for a while (one message however many polls go
// unanswered), then the user's Disconnect lets go of the box at once.
void Row::disconnectDuringSilence()
{
    if (f != NoAnswer || !(checks & CheckDisconnect))
        return;
    QVERIFY(waitFor([this] { return struck(); }, 5000));
    QVERIFY(waitFor([this] { return !s.linkUp() || s.boxSilent(); }, 5000));
    int polls = 0;
    const auto counting = QObject::connect(&s, &Session::packetSent, [&polls](const QByteArray& p) {
        polls += codeOf(p) == cmd::StatusPoll ? 1 : 0;
    });
    pause(2 * kPollMs + 50);
    QObject::disconnect(counting);
    if (s.linkUp())
        QVERIFY2(polls >= 1, "the status poll stopped on the silent box");
    QVERIFY(waitFor([this] { return !s.linkUp() || (h.main().isEnabled() && Messages::openCount() == 0); }, 5000));
    QVERIFY2(silenceMessages <= 1, qPrintable(h.texts().join(QLatin1String(" | "))));
    QVERIFY2(disconnectTimed(), qPrintable(QString::number(disconnectMs)));
    linkEndedMidChain = true;
}

// Closing the window, or in every other row pressing Disconnect, while a
// slow box's answer is on its way: no message, and over within 2 s; the
// answer that arrives afterwards finds no link and changes nothing. (A
// chain that disables the whole window while it waits, as choosing a warp
// grid does, leaves only the close.) The window is shown again for the
// checks that follow.
void Row::leaveWhileAnswerPending()
{
    if (f != Late || c == TidyUp)
        return;
    // Closing during a firmware transfer asks first and waits for it (the
    // finder's close tests keep that question open); only Disconnect is
    // checked here for those rows.
    if (firmwareChain() && !(c % 2))
        return;
    QVERIFY(waitFor([this] { return struck(); }, 5000));
    const int before = shown;
    auto* disconnect = h.find<QAbstractButton>(QStringLiteral("LinkBtn"));
    if (c % 2 && disconnect && disconnect->isEnabled()) {
        QVERIFY2(disconnectTimed(), qPrintable(QString::number(disconnectMs)));
    } else {
        QElapsedTimer t;
        t.start();
        h.main().close();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!s.linkUp());
    }
    // Past the moment the late answer is sent.
    pause(kLateMs + 100);
    QCOMPARE(shown, before);
    QVERIFY(!s.linkUp());
    h.main().show();
    linkEndedMidChain = true;
}

void Row::waitOver()
{
    QVERIFY2(waitFor([this] { return over(); }, 20000), qPrintable(QStringLiteral("step %1").arg(s.dialogueStep)));
    // What is still on its way (a late answer, the tail of a split one, a
    // re-read started by a status answer) arrives and settles.
    pause(settleMs);
    QVERIFY2(waitFor([this] { return over(); }, 20000), qPrintable(QStringLiteral("step %1").arg(s.dialogueStep)));
    chainMs = chainClock.elapsed();
}

void Row::checkAfterChain()
{
    if (checks & CheckFaultHit)
        QVERIFY2(struck(), "the fault never struck: the chain is shorter than expected");
    if (checks & CheckDisabled)
        QVERIFY2(watch->longest() <= kBoundMs + kMarginMs,
                 qPrintable(QStringLiteral("window disabled %1 ms with no reply").arg(watch->longest())));
    if (checks & CheckMessages) {
        QVERIFY2(deepest <= 1, qPrintable(QLatin1String("a box on top of a box: ") + nested.join(QLatin1String(" | "))));
        QVERIFY2(silenceMessages <= 1, qPrintable(h.texts().join(QLatin1String(" | "))));
        if (f == NoFault || f == Late || f == SplitShort)
            QVERIFY2(silenceMessages == 0, qPrintable(h.texts().join(QLatin1String(" | "))));
    }
    if (checks & CheckUsable) {
        QVERIFY(h.main().isEnabled());
        QCOMPARE(s.dialogueStep, 0u);
        QVERIFY(!h.main().waitForm()->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        // The pages and the Start button come back after every end of a transfer.
        QVERIFY(h.main().pageControl()->isEnabled());
        if (firmwareChain() && s.linkUp())
            QVERIFY(h.find<QWidget>(QStringLiteral("ProgBtn"))->isEnabled());
        // The K306 panel works again while its box is connected.
        if (c == K306Panel)
            QCOMPARE(h.find<QWidget>(QStringLiteral("CBTXEn4"))->isEnabled(), s.linkUp());
        // The quiet indicator says what the engine knows.
        QCOMPARE(h.find<QWidget>(QStringLiteral("STSilent"))->isVisible(), s.linkUp() && s.boxSilent());
    }
    if (checks & CheckStore) {
        const QString mixed = mixedElement(s.store, &beforeChain, sim.store());
        QVERIFY2(mixed.isEmpty(), qPrintable(mixed + QLatin1String(": neither as before nor as the box has it")));
    }
    if (checks & CheckSave) {
        saveNow();
        QVERIFY2(savedImages.contains(readAll(savePath)), "the settings file is neither the old one nor a whole new one");
    }
}

void Row::checkDisconnect()
{
    if ((checks & CheckDisconnect) && !linkEndedMidChain) {
        QVERIFY2(disconnectTimed(), qPrintable(QString::number(disconnectMs)));
        QVERIFY(h.main().isEnabled());
    }
    if (checks & CheckMessages)
        QVERIFY2(silenceMessages <= 1, qPrintable(h.texts().join(QLatin1String(" | "))));
}

// A connect while the box restarts fails, once, and leaves the window usable.
void Row::connectWhileRebooting()
{
    if (f != Reboot || s.linkUp())
        return;
    bool rebooting = false;
    sim.run([&rebooting](BoxSim& b) { rebooting = b.rebooting(); });
    if (!rebooting) {
        qInfo("the box was up again before a connect could be tried");
        return;
    }
    const int before = shown;
    QSignalSpy failed(&s, &Session::connectFailed);
    h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
    QVERIFY(waitFor([&] { return failed.size() > 0 || s.linkUp(); }, tunables().connectTimeoutMs + 1000));
    QVERIFY(waitFor([] { return Messages::openCount() == 0; }, 2000));
    QCOMPARE(failed.size(), 1);
    QVERIFY(shown <= before + 1);
    QVERIFY(h.main().isEnabled());
}

// The box, healthy again, is read as ever.
void Row::reconnect()
{
    if (!(checks & CheckReconnect))
        return;
    sim.run([](BoxSim& b) { b.setFaults(BoxSim::Faults()); });
    QVERIFY(waitFor([this] {
        bool busy = true;
        sim.run([&busy](BoxSim& b) { busy = b.rebooting() || b.hasClient(); });
        return !busy;
    }, 5000));
    const int messagesBefore = shown;
    QVERIFY(h.connectLocal(sim.port()));
    QVERIFY(s.linkUp());
    QCOMPARE(s.dialogueStep, 0u);
    QVERIFY(!s.boxSilent());
    QCOMPARE(shown, messagesBefore);
    const SettingsStore box = sim.store();
    if (c == K306Panel) {
        QCOMPARE(s.deviceKind, 3);
    } else {
        QCOMPARE(s.store.firmwareVersion, box.firmwareVersion);
        // Read out whole: every record as the box has it.
        const QString differs = mixedElement(s.store, &box, box);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }
    h.main().close();
}

void Row::report()
{
    qInfo("chain over after %lld ms; %d messages; disabled with no reply for at most %lld ms; %d saves: %s", chainMs,
          shown, watch ? watch->longest() : 0, int(savedImages.size() - 1),
          qPrintable(h.texts().join(QLatin1String(" | "))));
}

} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        GuiHarness::quickTimings();
        Tunables& t = tunables();
        t.replyBoundMs = t.applyBoundMs = t.firmwareBoundMs = kBoundMs;
        t.holdShortMs = t.holdLongMs = 200;
        t.pipModeWaitMs = t.subInputWaitMs = 300;
        t.streamPauseMs = kStreamPauseMs;
        t.connectTimeoutMs = 1500;
        // The status poll runs, as it does for a user: between the chains,
        // and quietly on a box that has fallen silent.
        t.statusIntervalMs = kPollMs;
    }
    void chainUnderFault_data();
    void chainUnderFault();
};

void TestFaultMatrix::chainUnderFault_data()
{
    QTest::addColumn<int>("chain");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("checks");
    QTest::addColumn<QString>("skipped");
    for (int c = 0; c < ChainCount; ++c)
        for (int f = 0; f < FaultCount; ++f) {
            QString skipped;
            const int checks = checksFor(Chain(c), Fault(f), &skipped);
            QTest::addRow("%s / %s", kChainNames[c], kFaultNames[f]) << c << f << checks << skipped;
        }
}

void TestFaultMatrix::chainUnderFault()
{
    QFETCH(int, chain);
    QFETCH(int, fault);
    QFETCH(int, checks);
    QFETCH(QString, skipped);
    if (!skipped.isEmpty())
        qInfo("not checked here: %s", qPrintable(skipped));
    Row row(Chain(chain), Fault(fault), checks);
    const std::function<void()> phases[] = {
        [&] { row.prepare(); },          [&] { row.arm(); },
        [&] { row.start(); },            [&] { row.disconnectDuringSilence(); },
        [&] { row.leaveWhileAnswerPending(); }, [&] { row.waitOver(); },
        [&] { row.checkAfterChain(); },  [&] { row.checkDisconnect(); },
        [&] { row.connectWhileRebooting(); }, [&] { row.reconnect(); },
    };
    for (const auto& phase : phases) {
        phase();
        if (QTest::currentTestFailed())
            return;
    }
    row.report();
}

QTEST_MAIN(TestFaultMatrix)
#include "test_fault_matrix.moc"
