// The dialogue engine against an in-process simulated box: read-out,
// status poll, upload, tidy-up before disconnecting, and the bounds on every
// wait.
#include "model/SettingsFile.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tests/support/GuiHarness.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SimLink.h"
#include "tools/boxsim/BoxSim.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <thread>
#include <QThread>
#include <cstring>
#include <memory>

using namespace mx;

namespace {

// Drives the session's dialogue engine against an in-process box simulator and checks what it
// sends, what it stores and what it shows. Each test builds a Rig, which sets the simulator's
// model flags and firmware and wires a recording UI into the session. On connect, the Rig hands
// the session a SimLink that appends every outgoing packet to a log it shares with the rig. Tests
// then act on the session, wait for it to go idle, and compare three things: the logged command
// codes and packet bytes, the session's store against the simulator's store, and the UI's recorded
// state. The global tunables are reset in init before every test, and several tests then lengthen
// or shorten them so that a wait can be seen or the watchdog is forced to fire.
struct Rig {
    // Declared before the session so that it is destroyed after it, because the link that the
    // session adopts holds a pointer to this simulator.
    BoxSim sim;
    Session s;
    RecordingUi ui;
    // Non-owning: the unique_ptr made in connect() is moved into the session, and only this raw
    // pointer stays with the rig.
    SimLink* link = nullptr;
    // Shared with each SimLink made in connect(), so the rig is a second owner and the recorded
    // packets outlive the link object.
    std::shared_ptr<QList<QByteArray>> log = std::make_shared<QList<QByteArray>>();

    // The simulator is configured before any connection so the read-out sees these flags and
    // firmware. 231017 lies above the 230814 gate that firmwareGates shows. resetAllWindows runs
    // while no link exists, the case startUpResetDoesNotStartReRead checks.
    explicit Rig(uint8_t flags, bool pattern = false, uint32_t firmware = 231017)
    {
        sim.setModelFlags(flags);
        sim.setFirmwareVersion(firmware);
        if (pattern)
            sim.setPatternFill(true);
        s.setUi(&ui);
        s.resetAllWindows();
    }
    void connect()
    {
        // The raw pointer is taken before the unique_ptr is moved, since the moved-from pointer is
        // null afterwards.
        auto l = std::make_unique<SimLink>(&sim, log);
        link = l.get();
        s.adoptLink(std::move(l), 0);
    }
    // Packets sent, also after the link is gone.
    QList<QByteArray> sent() const { return *log; }
    void clearSent() { log->clear(); }
    // Returns the result of waitIdle with a 5 s default bound. Tests assert it, so a dialogue that
    // never ends fails the test instead of hanging it.
    bool idle(int ms = 5000)
    {
        return s.waitIdle(ms);
    }
    // Adopting the link starts the read-out by itself (readOutSequence checks its codes), and
    // waiting for idle lets it run to the end.
    bool connectAndRead()
    {
        connect();
        return idle();
    }
};

// Keeps order and duplicates, so that whole request sequences can be compared with QCOMPARE.
QList<uint32_t> codes(const QList<QByteArray>& packets)
{
    QList<uint32_t> c;
    for (const QByteArray& p : packets)
        c << codeOf(p);
    return c;
}

// A reply of the box with only the magic and a reply code.
QByteArray replyWithCode(uint32_t code)
{
    // A zeroed 512-byte packet, then the two magic bytes, then the code little-endian in bytes
    // 4..7. For example, code 0x4321 gives p[4]=0x21, p[5]=0x43 and p[6]=p[7]=0.
    QByteArray p(512, '\0');
    p[0] = char(0x66);
    p[1] = char(0x0D);
    for (int i = 0; i < 4; ++i)
        p[4 + i] = char(code >> (8 * i));
    return p;
}

// Makes the status blocks agree with the records, so the next status display sees no change.
void makeStatusQuiet(Rig& r)
{
    SettingsStore& st = r.s.store;
    // Copies the 128-byte blocks so that the input status equals the window status and the box's
    // window settings equal the edited ones, then runs the status display on them.
    auto agree = [&] {
        std::memcpy(st.inputStatus, st.windowStatus, 128);
        std::memcpy(st.boxWindowSettings, st.window, 128);
        r.s.statusDisplay();
    };
    agree();      // remembers the masks (and may re-read once)
    // The first call may have started a re-read. Waiting lets it finish before the second call,
    // which must then find nothing to do and leave the step at 0.
    QVERIFY(r.idle());
    agree();
    QCOMPARE(r.s.dialogueStep, 0u);
}

bool sameBlock(const SettingsStore& a, const SettingsStore& b, Block blk)
{
    // Compares the whole block as raw bytes over the size that blockSize reports for it.
    return std::memcmp(a.block(blk), b.block(blk), size_t(SettingsStore::blockSize(blk))) == 0;
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test. The tunables are global and several tests raise or shorten them, so
    // each test starts again from quick timings and 300 ms reply and apply bounds. These bounds
    // are short enough for the tests that wait out the watchdog.
    void init()
    {
        mx::test::GuiHarness::quickTimings();  // no pacing, polls only where a test asks for one
        tunables().replyBoundMs = 300;
        tunables().applyBoundMs = 300;
    }

    void sendPacketRules()
    {
        // Checks when sendCommand and sendSetting refuse to send, and the byte layout of a setting
        // packet.
        Rig r(0x14);
        // Link down: nothing goes out and a running dialogue is abandoned.
        r.s.dialogueStep = 1003;
        // No link is adopted yet, so the send fails and also clears the running step 1003 back to
        // 0.
        QVERIFY(!r.s.sendCommand(cmd::ReadWall));
        QCOMPARE(r.s.dialogueStep, 0u);

        QVERIFY(r.connectAndRead());
        // Drops the read-out's packets so that only what this test sends is inspected.
        r.link->clearSent();
        {
            // While a guard lives, the Refresh link flag is set and settings are held back. Nested
            // guards must keep the flag until the outermost one is destroyed.
            RefreshGuard g(r.s);
            {
                RefreshGuard inner(r.s);
            }
            // An inner refresh ending must not end the outer one.
            QVERIFY(r.s.linkFlags & lf::Refresh);
            QVERIFY(!r.s.sendSetting("BRI", 80));
        }
        QVERIFY(!(r.s.linkFlags & lf::Refresh));
        // The refused sendSetting inside the guard put nothing on the link.
        QVERIFY(r.link->sent().isEmpty());
        QVERIFY(r.s.sendSetting("BRI", 80));
        const QByteArray p = r.link->sent().last();
        QCOMPARE(p.size(), 512);
        QCOMPARE(p.left(4), QByteArray(4, '\0'));  // reserved word stays 0 after a reply left the magic
        // Bytes 8..19 carry the setting as text: s, 00, the name, the value signed and padded to
        // three digits (80 becomes +080), then CR LF, twelve bytes in all.
        QCOMPARE(p.mid(8, 12), QByteArray("s00BRI+080\r\n"));
    }

    void readOutSequence_data()
    {
        // flags is given to the simulator as its model flags. blend says whether the blend, warp
        // and grid-level reads must follow the basic reads.
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("blend");
        QTest::newRow("warp/blend class") << 0x14 << true;
        QTest::newRow("paired class") << 0x84 << true;
        QTest::newRow("basic model") << 0x02 << false;
    }
    void readOutSequence()
    {
        QFETCH(int, flags);
        QFETCH(bool, blend);
        Rig r(uint8_t(flags), true);
        QVERIFY2(r.connectAndRead(), qPrintable(r.ui.messages.join('|') + QString::number(r.s.dialogueStep)));
        // These seven reads are made for every model. With blending, five blend codes, eight warp
        // halves, the warp types and four grid-level reads follow: 7+5+8+1+4 = 25, the count that
        // other tests expect for 0x14.
        QList<uint32_t> want = {cmd::Identify, cmd::ReadIdentity, cmd::ReadStatus, cmd::ReadPicture,
                                cmd::ReadWall, cmd::ReadPip, cmd::ReadEdid};
        if (blend) {
            want << cmd::ReadBlendEdges << cmd::ReadBlendColour << cmd::ReadBlendOffset << cmd::ReadBlendCorners
                 << cmd::ReadEdgeMask;
            for (int i = 0; i < 8; ++i)
                want << cmd::ReadWarpHalf;
            want << cmd::ReadWarpTypes << cmd::ReadGridLevels << cmd::ReadGridLevels << cmd::ReadGridLevels
                 << cmd::ReadGridLevels;
        }
        // A model without blending ends the read-out with a status display,
        // which compares against zeros and re-reads once.
        QList<uint32_t> sentCodes = r.link->sentCodes();
        // The five codes after the read-out come from the status display's single re-read. They
        // are checked on their own and cut off so that the rest compares exactly with want.
        if (!blend) {
            QCOMPARE(sentCodes.mid(want.size()), (QList<uint32_t>{cmd::ReadIdentity, cmd::ReadWall, cmd::ReadStatus,
                                                                  cmd::ReadPip, cmd::ReadPicture}));
            sentCodes = sentCodes.mid(0, want.size());
        }
        QCOMPARE(sentCodes, want);
        QCOMPARE(r.ui.layouts, QStringList{QStringLiteral("standard")});
        QVERIFY(r.ui.tabsShown);
        // The expected version text is the first three characters of the model code, then M, then
        // the simulator's firmware number 231017.
        QCOMPARE(r.ui.mcuVersion, r.s.store.modelCodeText().left(3) + QStringLiteral("M231017"));

        // The store holds the box's blocks byte for byte.
        const SettingsStore& box = r.sim.store();
        // Every block that the read-out fetched must equal the simulator's copy byte for byte.
        QList<Block> blocks = {Block::Picture, Block::Wall, Block::Pip, Block::SubColour, Block::Edid, Block::Window};
        if (blend)
            blocks << Block::BlendEdges << Block::BlendColour << Block::BlendOffset << Block::BlendCorners
                   << Block::EdgeMask << Block::WarpGrid << Block::WarpGridType << Block::WarpCorners
                   << Block::WarpCurve << Block::GridLevelFlag;
        for (Block b : blocks)
            QVERIFY2(sameBlock(r.s.store, box, b), SettingsStore::blockName(b));
        // The grid levels are 400 bytes for each of the four windows and are compared outside the
        // block list.
        if (blend)
            for (int w = 0; w < 4; ++w)
                QCOMPARE(std::memcmp(r.s.store.gridLevels[w], box.gridLevels[w], 400), 0);
        QCOMPARE(std::memcmp(r.s.store.windowStatus, box.windowStatus, 128), 0);
        QCOMPARE(r.s.store.modelFlags, uint8_t(flags));
        // The requests of the grid reads are written over the previous one.
        if (blend) {
            // The seven basic and five blend requests put the first ReadWarpHalf at index 12.
            // Index 13 is the second of the eight, and its bytes 8 and 10 are checked.
            const QByteArray half = r.link->sent().at(13);
            QCOMPARE(codeOf(half), cmd::ReadWarpHalf);
            QCOMPARE(byteOf(half, 8), uint8_t(0));
            QCOMPARE(byteOf(half, 10), uint8_t(85));
        }
    }

    void firmwareGates_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<bool>("pages");
        QTest::newRow("230813 too old") << 230813 << false;
        QTest::newRow("230814 accepted") << 230814 << true;
    }
    void firmwareGates()
    {
        QFETCH(int, firmware);
        QFETCH(bool, pages);
        // The firmware is set through the Rig, so the version gate sees it during the read-out.
        Rig r(0x14, false, uint32_t(firmware));
        QVERIFY(r.connectAndRead());
        QCOMPARE(r.ui.tabsShown, pages);
        QCOMPARE(r.ui.messages.contains(QStringLiteral("Firmware version is too old!!")), !pages);
        // A refused box stops after 2 packets, while an accepted 0x14 box gets the full 25-request
        // read-out.
        QCOMPARE(r.link->sentCodes().size(), pages ? 25 : 2);
    }

    void subWindowColourFirmwareRule()
    {
        // The 1004 step takes the colours only from firmware 210628 on; the
        // version gate refuses such boxes, so drive the step directly.
        for (uint32_t fw : {210627u, 210628u}) {
            Rig r(0x14, true);
            QVERIFY(r.connectAndRead());
            // The firmware is changed only in the store, after the gate has already passed, and
            // the sub colours are zeroed. A copied block then shows up as equality with the
            // simulator.
            r.s.store.firmwareVersion = fw;
            std::memset(r.s.store.subColour, 0, 96);
            r.s.dialogueStep = 1004;
            QVERIFY(r.s.sendCommand(cmd::ReadPip));
            // Waits until the ReadPip reply has moved the step on from 1004.
            QTRY_VERIFY(r.s.dialogueStep != 1004);
            const bool taken = std::memcmp(r.s.store.subColour, r.sim.store().subColour, 96) == 0;
            QCOMPARE(taken, fw >= 210628);
            // Ends the dialogue before this rig is destroyed and the next firmware value gets a
            // fresh one.
            r.s.setStep(0);
        }
    }

    void statusReplyDoesNotAdvanceAndGarbageIsIgnored()
    {
        // An unasked status reply and an all-0xEE packet arrive just before the ReadPicture
        // answer. Neither may advance the read-out or be stored: all 25 requests still go out, and
        // the picture block matches the simulator's.
        Rig r(0x14);
        bool injected = false;
        // Cleared because this test builds its own link without the rig's shared log, so the rig's
        // pointer must not be used.
        r.link = nullptr;
        auto l = std::make_unique<SimLink>(&r.sim);
        SimLink* link = l.get();
        // Sees each simulator reply before delivery. Only the first ReadPicture reply is diverted:
        // the injected pair is emitted on the next event-loop turn, and the real reply is
        // re-emitted 5 ms later.
        link->filter = [&](const QByteArray& rep) {
            if (!injected && codeOf(rep) == cmd::ReadPicture) {
                injected = true;
                // A status reply and a garbage packet arrive before the picture block.
                QByteArray status = r.sim.respond(QByteArray(512, '\0').replace(4, 4, QByteArray("\x1f\x60\0\0", 4))).value(0);
                QByteArray garbage(512, char(0xEE));
                QTimer::singleShot(0, link, [link, status, garbage] {
                    emit link->packetReceived(status);
                    emit link->packetReceived(garbage);
                });
                QTimer::singleShot(5, link, [link, rep] { emit link->packetReceived(rep); });
                return QByteArray();
            }
            return rep;
        };
        r.s.adoptLink(std::move(l), 0);
        QVERIFY(r.idle());
        QVERIFY(injected);
        QCOMPARE(link->sentCodes().size(), 25);
        // The 48 picture bytes come from the delayed real reply, not from the status or garbage
        // packet.
        QVERIFY(std::memcmp(&r.s.store.picture, &r.sim.store().picture, 48) == 0);
    }

    void repliesAreHandledOneAtATimeOnTheMainThread()
    {
        // Three replies are emitted from a worker thread. The handler of step 4242 must run on the
        // main thread and must never nest, even though it spins the event loop for 20 ms. After
        // the third reply it ends the dialogue.
        Rig r(0x14);
        QVERIFY(r.connectAndRead());
        int depth = 0, maxDepth = 0, handled = 0;
        bool mainThread = true;
        r.s.registerStep(4242, [&] {
            ++depth;
            maxDepth = qMax(maxDepth, depth);
            mainThread = mainThread && QThread::currentThread() == qApp->thread();
            // A step that spins the event loop (like a message box) must not
            // see the next reply inside it.
            QTest::qWait(20);
            ++handled;
            --depth;
            if (handled == 3)
                r.s.setStep(0);
        });
        r.s.dialogueStep = 4242;
        // A 512-byte reply with the magic and a code byte. While the step is 4242, the registered
        // handler is the one that runs.
        QByteArray reply(512, '\0');
        reply[0] = char(0x66);
        reply[1] = char(0x0D);
        reply[4] = 0x77;
        std::thread t([&] {
            for (int i = 0; i < 3; ++i)
                emit r.link->packetReceived(reply);
        });
        // All three emits happen before the main thread handles any of them. A nested delivery
        // would therefore show up inside the handler's own qWait and raise maxDepth above 1.
        t.join();
        QTRY_COMPARE(handled, 3);
        QCOMPARE(maxDepth, 1);
        QVERIFY(mainThread);
    }

    void handlerEnteredAgainWithoutAPacket()
    {
        // After handling, the buffer's reply code reads 0 while the magic stays. runHandler can
        // still run the current step's handler again without any packet.
        Rig r(0x04);
        QVERIFY(r.connectAndRead());
        // Stopped so that no status poll reply adds handler runs or replyHandled signals.
        r.s.statusTimer().stop();
        int runs = 0;
        r.s.registerStep(4243, [&runs] { ++runs; });
        r.s.dialogueStep = 4243;
        QSignalSpy handled(&r.s, &Session::replyHandled);
        r.link->inject(replyWithCode(0x4321));
        QTRY_COMPARE(handled.size(), 1);
        QCOMPARE(runs, 1);
        QCOMPARE(r.s.buf.replyCode(), 0u);  // written 0 after handling; the magic stays
        r.s.runHandler();
        QCOMPARE(runs, 2);
        r.s.dialogueStep = 0;
    }

    void uploadBasicOneWindow()
    {
        // Flags 0x01 give a one-window model, so the upload sends one packet for each of blocks
        // C3, C4, C6 and C7, two for C5, and one commit.
        Rig r(0x01);
        QVERIFY(r.connectAndRead());
        r.link->clearSent();
        r.s.store.picture[0].brightness = 77;
        QVERIFY(r.s.startUpload());
        QVERIFY(r.idle());
        QList<uint32_t> blocks;
        // Records the block byte of each BlockWrite in order, using CF for the commit, and stops
        // at the first other packet. The seven block packets are indices 0..6.
        for (const QByteArray& p : r.link->sent()) {
            if (codeOf(p) == cmd::BlockWrite)
                blocks << byteOf(p, 10);
            else if (codeOf(p) == cmd::BlockCommit)
                blocks << 0xCF;
            else
                break;
        }
        QCOMPARE(blocks, (QList<uint32_t>{0xC3, 0xC4, 0xC5, 0xC5, 0xC6, 0xC7, 0xCF}));
        // Indices 7..9 follow the block packets: a setting, the apply, then Identify to read the
        // box again.
        const QList<uint32_t> tailCodes = codes(r.link->sent().mid(7, 3));
        QCOMPARE(tailCodes, (QList<uint32_t>{cmd::Setting, cmd::ApplySettings, cmd::Identify}));
        // The setting sent after the commit uses an upper-case S and the BID name.
        QCOMPARE(r.link->sent().at(7).mid(8, 6), QByteArray("S00BID"));
        const QByteArray apply = r.link->sent().at(8);
        QCOMPARE(byteOf(apply, 9), uint8_t(2));
        QCOMPARE(byteOf(apply, 12), uint8_t(0x3F));
        QCOMPARE(byteOf(apply, 13), uint8_t(0));
        QCOMPARE(apply.mid(14, 6), QByteArray("+000\r\n"));  // the box-ID text stays behind
        // The edited brightness reached the simulator's window 0.
        QCOMPARE(r.sim.store().picture[0].brightness, uint8_t(77));
        QVERIFY(!r.ui.waitShown);
    }

    void uploadPairedFourWindows()
    {
        // Each window gets distinct values in several blocks. After the upload, the simulator's
        // blocks must match the store window by window, so each window must have been written to
        // its own place.
        Rig r(0x84);
        QVERIFY(r.connectAndRead());
        // A store of our own, different from the box's.
        for (int w = 0; w < 4; ++w) {
            r.s.store.warpGrid[w][w + 10] = {uint16_t(100 + w), uint16_t(200 + w)};
            r.s.store.warpCurve[w][3] = {uint16_t(300 + w), 5};
            r.s.store.gridLevels[w][97] = {1, 2, uint8_t(60 + w), 40};
            r.s.store.gridLevelFlag[w] = uint8_t(90 + w);
            r.s.store.blendOffset[w].zone[8][2] = uint8_t(w + 1);
            r.s.store.edgeMask[w][7] = {uint16_t(800 + w), 1};
            r.s.store.picture[w].contrast = uint8_t(10 + w);
        }
        // (The packets themselves: uploadPacketFields.)
        QVERIFY(r.s.startUpload());
        QVERIFY(r.idle());
        // The box now holds what the tool sent (warp points 0..152, 100 grid entries).
        const SettingsStore& box = r.sim.store();
        for (int w = 0; w < 4; ++w) {
            // 153 warp points of 4 bytes each, 612 bytes per window.
            QCOMPARE(std::memcmp(box.warpGrid[w], r.s.store.warpGrid[w], 153 * 4), 0);
            QCOMPARE(std::memcmp(box.gridLevels[w], r.s.store.gridLevels[w], 400), 0);
            QCOMPARE(box.gridLevelFlag[w], r.s.store.gridLevelFlag[w]);
            QCOMPARE(std::memcmp(&box.blendOffset[w], &r.s.store.blendOffset[w], 30), 0);
            QCOMPARE(std::memcmp(box.edgeMask[w], r.s.store.edgeMask[w], 32), 0);
        }
        // Window 2's contrast was set to 10 + 2 = 12.
        QCOMPARE(box.picture[2].contrast, uint8_t(12));
    }

    void uploadWaitsForTheLastCommitReply()
    {
        Rig r(0x01);
        // With this fault the simulator sends no extra reply after the last commit, so the upload
        // can only end through the watchdog.
        r.sim.setFaults([] {
            BoxSim::Faults f;
            f.noCommitExtra = true;
            return f;
        }());
        QVERIFY(r.connectAndRead());
        QSignalSpy expired(&r.s, &Session::watchdogExpired);
        QVERIFY(r.s.startUpload());
        QVERIFY(r.idle());
        QCOMPARE(expired.size(), 1);  // stuck at 2011 until the watchdog ends it
        QVERIFY(!r.ui.waitShown);
        QVERIFY(r.ui.mainEnabled);
        // The watchdog ends only the wait. The link stays up and the UI is usable again.
        QVERIFY(r.s.linkUp());
    }

    void cleanupChainWithThreeWindows()
    {
        // Flags 0x13 give three windows. Disconnect sends four packets per window in window order,
        // then selects window 0 and sends EBC +001 before the link closes.
        Rig r(0x13);
        QVERIFY(r.connectAndRead());
        r.s.store.activeWindow = 2;
        r.clearSent();
        r.s.disconnectLink();
        QList<QByteArray> sent = r.sent();
        QList<uint32_t> want;
        for (int w = 0; w < 3; ++w)
            want << cmd::SelectWindow << cmd::TestPattern << cmd::Cursor << cmd::WindowParam;
        want << cmd::SelectWindow << cmd::Setting;
        QCOMPARE(codes(sent), want);
        // The SelectWindow packets sit at indices 0, 4, 8 and 12, with windows 0, 1, 2 and finally
        // 0. Window 0 is reselected even though window 2 was active.
        QCOMPARE(byteOf(sent.at(4), 8), uint8_t(1));
        QCOMPARE(byteOf(sent.at(8), 8), uint8_t(2));
        QCOMPARE(byteOf(sent.at(12), 8), uint8_t(0));
        QCOMPARE(sent.last().mid(8, 12), QByteArray("s00EBC+001\r\n"));
        QCOMPARE(r.s.store.activeWindow, 0u);
        QVERIFY(!r.s.linkUp());
    }

    void noCleanupWithoutBlendBitsOrWhileRebooting()
    {
        // Flags 0x04 share no bit with 0xB0, which networkConfigurationAtDisconnect ties to the
        // tidy-up, so disconnect sends nothing.
        Rig basic(0x04);
        QVERIFY(basic.connectAndRead());
        basic.clearSent();
        basic.s.disconnectLink();
        QVERIFY(basic.sent().isEmpty());

        Rig reboot(0x14);
        QVERIFY(reboot.connectAndRead());
        reboot.clearSent();
        // A box marked Rebooting gets nothing at disconnect, not even the pending network change.
        reboot.s.linkFlags |= lf::Rebooting | lf::NetworkPending;
        reboot.s.disconnectLink();
        QVERIFY(reboot.sent().isEmpty());
    }

    void silentBoxNeverHoldsTheTool_data()
    {
        // silentAt is passed to goSilentAfter. The phase column picks whether the silence hits the
        // read-out, the upload or only the disconnect.
        QTest::addColumn<int>("silentAt");
        QTest::addColumn<int>("phase");  // 0 read-out, 1 upload, 2 clean-up
        QTest::newRow("read-out") << 6 << 0;
        QTest::newRow("upload") << 40 << 1;
        QTest::newRow("clean-up") << 5 << 2;
    }
    void silentBoxNeverHoldsTheTool()
    {
        // In each phase every wait must end within its bound, and the UI must be usable again
        // afterwards. Disconnect must still close the link and leave the step at 0.
        QFETCH(int, silentAt);
        QFETCH(int, phase);
        Rig r(0x14, true);
        r.connect();
        if (phase == 0) {
            r.link->goSilentAfter(silentAt);
            // 3 s is ample against the 300 ms reply bound set in init.
            QVERIFY(r.idle(3000));
            QVERIFY(!r.ui.messages.isEmpty());
            // What was read stays; the rest was never read.
            QCOMPARE(std::memcmp(&r.s.store.picture, &r.sim.store().picture, 48), 0);
            QVERIFY(r.ui.mainEnabled);
        } else {
            QVERIFY(r.idle());
            r.link->goSilentAfter(silentAt);
            if (phase == 1) {
                // Starting the upload still succeeds, and its waits end through the watchdog.
                QVERIFY(r.s.startUpload());
                QVERIFY(r.idle(3000));
                QVERIFY(!r.ui.waitShown);
                QVERIFY(r.ui.mainEnabled);
            }
        }
        // The watchdog ends the waits of the disconnect; it returns with the link closed.
        r.s.disconnectLink();
        QVERIFY(!r.s.linkUp());
        QCOMPARE(r.s.dialogueStep, 0u);
    }

    void statusDisplayAndReRead()
    {
        // A 20 ms poll interval lets the QTRY waits below see a StatusPoll soon after.
        tunables().statusIntervalMs = 20;
        Rig r(0x84);
        QVERIFY(r.connectAndRead());
        // The first status reply compares against zeros and re-reads.
        QTRY_VERIFY(r.link->sentCodes().contains(cmd::StatusPoll));
        QVERIFY(r.idle());
        // Paired: window 2's input panel follows byte 8 of entry 1.
        r.sim.store().inputStatus[32] = 0;
        r.sim.store().inputStatus[32 + 8] = 1;
        r.link->clearSent();
        QTRY_VERIFY(r.link->sentCodes().contains(cmd::StatusPoll));
        QVERIFY(r.idle());
        QVERIFY(r.ui.inputPanels & 0x2);
        // The odd window of a pair reports its output in bit 1 of its own entry.
        QCOMPARE(r.ui.outputPanels, 0xFu);

        // A volume change on the active window re-reads; on another window it does not.
        r.s.statusTimer().stop();
        QVERIFY(r.idle());
        // The window settings and status are made equal to what the box reported, so only the
        // bytes toggled below differ.
        r.s.store.activeWindow = 0;
        std::memcpy(r.s.store.window, r.s.store.boxWindowSettings, 128);
        std::memcpy(r.s.store.windowStatus, r.s.store.inputStatus, 128);
        // Byte 22 of entry 1 (window 1) is flipped while window 0 is active, so the display must
        // not start a re-read.
        r.s.store.boxWindowSettings[32 * 1 + 22] ^= 1;
        r.s.dialogueStep = 0;
        r.link->clearSent();
        r.s.statusDisplay();
        QCOMPARE(r.s.dialogueStep, 0u);
        // Byte 22 of window 0's entry is flipped as well, and window 0 is active, so the display
        // starts the re-read at step 2039.
        r.s.store.boxWindowSettings[22] ^= 1;
        r.s.statusDisplay();
        QCOMPARE(r.s.dialogueStep, 2039u);
        QVERIFY(r.idle());
    }

    void lateAnswerIsNotStoredAsABlock()
    {
        // A fire-and-forget command's answer arrives after a re-read chain
        // started: the chain must store only the answers to its own reads.
        Rig r(0x14, true);
        QVERIFY(r.connectAndRead());
        // The stray answer is queued ahead of the chain's own replies.
        r.link->inject(replyWithCode(cmd::WindowParam));  // the blend marker's answer
        // The control that starts the re-read shows the hourglass; the chain's end undoes it.
        r.ui.busy = true;
        r.ui.mainEnabled = false;
        // A setting is sent without waiting for its answer, then the re-read chain is started at
        // 2033 by hand.
        QVERIFY(r.s.sendSetting("RXT", 2));
        r.s.setStep(2033);
        QVERIFY(r.idle());
        // The 64 wall bytes and 216 PiP bytes must equal the simulator's, which shows that neither
        // late answer was stored as a block.
        QCOMPARE(std::memcmp(&r.s.store.wall, &r.sim.store().wall, 64), 0);
        QCOMPARE(std::memcmp(&r.s.store.pip, &r.sim.store().pip, 216), 0);
        QVERIFY(!r.ui.busy);
        QVERIFY(r.ui.mainEnabled);
    }

    void reReadTakesOnlyItsBlocks()
    {
        Rig r(0x14, true);
        QVERIFY(r.connectAndRead());
        r.s.statusTimer().stop();
        SettingsStore& st = r.s.store;
        // A full copy, so that the blocks the re-read must not touch can be compared afterwards.
        const SettingsStore before = st;
        // The box changed many things; the re-read takes only its own blocks.
        SettingsStore& box = r.sim.store();
        box.picture[1].brightness ^= 0xFF;
        box.wall[2].hZoom ^= 0xFF;
        box.pip[3].size ^= 0xFF;
        box.subColour[0].entry[1].red ^= 0xFF;
        box.window[1].volume ^= 0xFF;
        box.windowStatus[40] ^= 0xFF;
        box.blendEdges[0].width[0] ^= 0xFF;
        box.activeWindow = 2;
        box.firmwareVersion = 240101;
        st.firmwareVersion = 210627;  // the re-read takes the colours whatever the version
        uint32_t flagsSeen = 0;
        r.ui.pageHasShow = true;
        // Captures the link flags at the moment the page is shown, so the ReShow bit can be seen
        // while it is set.
        r.ui.onPageShow = [&] { flagsSeen = r.s.linkFlags; };
        r.s.buf.clearTx();
        // The re-read is started by hand: a cleared buffer with a ReadIdentity request, then step
        // 2039 once it is sent.
        r.s.buf.setCode(cmd::ReadIdentity);
        QVERIFY(r.s.sendThenStep(2039));
        QVERIFY(r.idle());
        // These five blocks and the window status are the only ones the re-read takes from the
        // box.
        for (Block b : {Block::Picture, Block::Wall, Block::Pip, Block::SubColour, Block::Window})
            QVERIFY2(sameBlock(st, box, b), SettingsStore::blockName(b));
        QCOMPARE(std::memcmp(st.windowStatus, box.windowStatus, 128), 0);
        // The blend edges, the box's window settings, the active window, the model flags and the
        // firmware keep their earlier values, although the simulator changed them.
        QVERIFY(sameBlock(st, before, Block::BlendEdges));
        QCOMPARE(std::memcmp(st.boxWindowSettings, before.boxWindowSettings, 128), 0);
        QCOMPARE(st.activeWindow, before.activeWindow);
        QCOMPARE(st.modelFlags, before.modelFlags);
        QCOMPARE(st.firmwareVersion, 210627u);
        // The page is shown once more with bit 6 set, which is cleared again.
        QCOMPARE(r.ui.pageShows, 1);
        QVERIFY(flagsSeen & lf::ReShow);
        QVERIFY(!(r.s.linkFlags & lf::ReShow));
    }

    void refusedIdentity()
    {
        Rig r(0x14);
        // With the refuse fault the box answers the first request with a refusal.
        r.sim.setFaults([] {
            BoxSim::Faults f;
            f.refuse = true;
            return f;
        }());
        QVERIFY(r.connectAndRead());
        // Only the Identify went out. The read-out stops there with one message, and the UI is
        // usable while the link stays up.
        QCOMPARE(r.link->sentCodes(), QList<uint32_t>{cmd::Identify});
        QCOMPARE(r.ui.messages, QStringList{QStringLiteral("The box refused the connection.")});
        QVERIFY(r.ui.mainEnabled);
        QVERIFY(r.s.linkUp());
    }

    void networkConfigurationAtDisconnect_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("dhcp");
        QTest::newRow("static, after the tidy-up") << 0x13 << false;
        QTest::newRow("static, no tidy-up") << 0x04 << false;
        QTest::newRow("DHCP") << 0x04 << true;
    }
    void networkConfigurationAtDisconnect()
    {
        // Flags 0x13 share the 0x10 bit with 0xB0 and get the tidy-up first. 0x04 shares none and
        // sends only the network packet.
        QFETCH(int, flags);
        QFETCH(bool, dhcp);
        Rig r{uint8_t(flags)};
        QVERIFY(r.connectAndRead());
        r.s.statusTimer().stop();
        // Twelve octets that must appear unchanged in bytes 9..20 of the network packet when the
        // address is static.
        const uint8_t octets[12] = {10, 0, 0, 5, 255, 255, 0, 0, 10, 0, 0, 1};
        r.s.linkFlags |= lf::NetworkPending;
        r.s.pendingDhcp = dhcp;
        r.s.pendingStatic = !dhcp;
        std::memcpy(r.s.pendingOctets, octets, 12);
        r.clearSent();
        r.s.disconnectLink();
        const QList<QByteArray> sent = r.sent();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(codeOf(sent.last()), cmd::NetworkConfig);
        // Exactly one network packet, and it is the last one sent.
        QCOMPARE(codes(sent).count(cmd::NetworkConfig), 1);
        QCOMPARE(sent.size() > 1, bool(flags & 0xB0));  // the tidy-up comes first
        // Byte 8 is 1 for DHCP and 0 for a static address. The simulator stores the same value in
        // its first network byte.
        QCOMPARE(byteOf(sent.last(), 8), uint8_t(dhcp ? 1 : 0));
        if (!dhcp)
            QCOMPARE(sent.last().mid(9, 12), QByteArray(reinterpret_cast<const char*>(octets), 12));
        QCOMPARE(r.sim.store().networkSettings[0], uint8_t(dhcp ? 1 : 0));
    }

    void startUpResetDoesNotStartReRead()
    {
        // The defaults differ from the (empty) status blocks, so the status
        // display sees a change; without a link no re-read may even be
        // prepared (a refused send would also leave the step at 0, so the
        // buffer and the engine's signals are what tell).
        Session s;
        RecordingUi ui;
        s.setUi(&ui);
        QSignalSpy changed(&s, &Session::stateChanged);
        s.resetAllWindows();
        QCOMPARE(s.dialogueStep, 0u);
        // Bytes 4..7 of the command buffer, where the code goes, are still 0, so no request was
        // prepared.
        QCOMPARE(rd32(s.buf.cmd() + 4), 0u);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(s.inputMask, 0u);
        QCOMPARE(s.store.activeWindow, 0u);
    }

    void pausesHoldTheNextStep_data()
    {
        // count is how many packets of the given code go out before the pause holds the engine.
        // step is where the dialogue must be waiting.
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<uint32_t>("code");
        QTest::addColumn<int>("count");  // packets of that code sent while the pause runs
        QTest::addColumn<uint32_t>("step");
        QTest::newRow("read-out reply under the wait dialog") << 0x04 << false << cmd::ReadIdentity << 0 << 990u;
        QTest::newRow("warp piece") << 0x14 << true << cmd::BlockWrite << 2 << 2001u;
        QTest::newRow("commit") << 0x04 << true << cmd::BlockCommit << 1 << 2010u;
    }
    void pausesHoldTheNextStep()
    {
        // The pauses are long here: what must wait is seen waiting, not timed.
        QFETCH(int, flags);
        QFETCH(bool, upload);
        QFETCH(uint32_t, code);
        QFETCH(int, count);
        QFETCH(uint32_t, step);
        // A 60 s reply bound stops the watchdog from ending the held step within the test.
        tunables().replyBoundMs = 60000;
        Rig r{uint8_t(flags)};
        QVERIFY(r.connectAndRead());
        // The pace is set only after the read-out, so the read-out runs fast and just the tested
        // phase is slowed.
        tunables().readoutPaceMs = upload ? 0 : 60000;
        tunables().uploadPaceMs = upload ? 60000 : 0;
        r.s.statusTimer().stop();
        r.link->clearSent();
        if (upload) {
            QVERIFY(r.s.startUpload());
        } else {
            // After an upload the box is identified and read again with the wait dialog up.
            r.s.linkFlags |= lf::WaitDialog;
            r.s.buf.clearTx();
            r.s.buf.setCode(cmd::Identify);
            QVERIFY(r.s.sendThenStep(990));
        }
        // 50 ms is far shorter than the 60 s pace. A step that is being held therefore shows
        // unchanged counts and step rather than a timing.
        QTest::qWait(50);
        // For example, the warp-piece row sees only two BlockWrite pieces before the pause, with
        // the upload held at 2001.
        QCOMPARE(int(r.link->sentCodes().count(code)), count);
        QCOMPARE(r.s.dialogueStep, step);
        if (!upload)
            QCOMPARE(r.ui.waitAdvances, 1);  // the reply that waits has moved the progress bar
    }

    void uploadPacketFields_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("usb");
        QTest::newRow("paired, TCP") << 0x84 << false;
        QTest::newRow("warp/blend, USB") << 0x13 << true;
    }
    void uploadPacketFields()
    {
        QFETCH(int, flags);
        QFETCH(bool, usb);
        Rig r{uint8_t(flags)};
        QVERIFY(r.connectAndRead());
        if (usb)
            r.link->setKind(Link::Kind::Usb);
        // Byte 11 of every block packet carries the link kind: 1 for USB and 2 for TCP.
        const int link = usb ? 1 : 2;
        SettingsStore& st = r.s.store;
        for (int w = 0; w < 4; ++w) {
            st.warpGridType[w] = uint8_t(2 + w);
            st.gridLevelFlag[w] = uint8_t(70 + w);
        }
        r.link->clearSent();
        QVERIFY(r.s.startUpload());
        QVERIFY(r.idle());

        // One line per BlockWrite/BlockCommit: block, window, bytes 9 and 11..15.
        auto line = [](int block, int w, int b9, int b11, int start, int marker, int len) {
            return QStringLiteral("%1 w%2 [9]=%3 [11]=%4 start=%5 marker=%6 len=%7")
                .arg(block, 0, 16).arg(w).arg(b9).arg(b11).arg(start).arg(marker).arg(len, 0, 16);
        };
        QStringList got;
        for (const QByteArray& p : r.link->sent()) {
            const uint32_t c = codeOf(p);
            if (c != cmd::BlockWrite && c != cmd::BlockCommit)
                continue;
            // The length field is little-endian in bytes 14 and 15.
            const int len = byteOf(p, 14) | (byteOf(p, 15) << 8);
            if (c == cmd::BlockCommit)
                got << line(byteOf(p, 10), byteOf(p, 8), byteOf(p, 9), byteOf(p, 11), 0, 0, 0);
            else if (byteOf(p, 10) == 0xC0)  // the warp grid's start point is a u16
                got << line(0xC0, byteOf(p, 8), byteOf(p, 9), byteOf(p, 11), byteOf(p, 12) | (byteOf(p, 13) << 8), 0, len);
            else
                got << line(byteOf(p, 10), byteOf(p, 8), byteOf(p, 9), byteOf(p, 11), byteOf(p, 12), byteOf(p, 13), len);
        }

        // 0x84 gives four paired windows, and 0x13 gives three unpaired windows.
        const bool paired = flags & 0x80;
        const int windows = flags & 0x0F;
        QStringList want;
        auto add = [&](int block, int w, int start, int marker, int len, bool flagged) {
            // On the per-window blocks, odd windows of a paired model get bit 15 in the length
            // field. For example, window 1 with 48 bytes gives 0x8030.
            const int field = len | (flagged && paired && (w & 1) ? 0x8000 : 0);
            // Byte 9 is the length plus 6 (48 gives 54), except for block C1, which always carries
            // 70.
            want << line(block, w, block == 0xC1 ? 70 : len + 6, link, start, marker, field);
        };
        // The warp grid goes in pieces starting at points 0, 12, …, 144: thirteen pieces of 48
        // bytes, except the last, which holds 153 − 144 = 9 points, 36 bytes.
        for (int w = 0; w < windows; ++w)
            for (int p = 0; p <= 144; p += 12)
                add(0xC0, w, p, 0, p == 144 ? 36 : 48, true);
        // Block C1 is sent in three pieces: 16 bytes, then two of 48 marked 0x80, each with the
        // window's grid type as the start byte.
        for (int w = 0; w < windows; ++w)
            for (int piece = 0; piece < 3; ++piece)
                add(0xC1, w, st.warpGridType[w], piece ? 0x80 : 0, piece ? 48 : 16, true);
        // The grid levels go as nine pieces of 12 entries at 4 bytes each. The last piece holds
        // 100 − 96 = 4 entries (16 bytes) and carries the window's gridLevelFlag as its marker.
        for (int w = 0; w < windows; ++w)
            for (int e = 0; e <= 96; e += 12)
                add(0xC8, w, e, e == 96 ? st.gridLevelFlag[w] : 0, e == 96 ? 16 : 48, true);
        // Block C2 is four pieces of 32 bytes, except piece 1 with 30.
        for (int w = 0; w < windows; ++w)
            for (int piece = 0; piece < 4; ++piece)
                add(0xC2, w, piece, 0, piece == 1 ? 30 : 32, true);
        // On a paired model, blocks C3..C7 and the commit go once per pair, so windows 0 and 2 of
        // four. Otherwise they go once per window.
        const int step = paired ? 2 : 1;
        for (int w = 0; w < windows; w += step)
            add(0xC3, w, 0, 0, 12, false);
        for (int w = 0; w < windows; w += step)
            add(0xC4, w, 0, 0, 16, false);
        for (int w = 0; w < windows; w += step) {
            add(0xC5, w, 0, 0, 54, false);
            add(0xC5, w, 1, 0, 24, false);
        }
        for (int w = 0; w < windows; w += step)
            add(0xC6, w, 0, 0, 40, false);
        for (int w = 0; w < windows; w += step)
            add(0xC7, w, 0, 0, 32, false);
        for (int w = 0; w < windows; w += step)
            want << line(0xCF, w, 2, link, 0, 0, 0);
        QCOMPARE(got, want);
    }

    void waitDialogFlags()
    {
        Rig r(0x04);
        QVERIFY(r.connectAndRead());
        // A quiet status display is needed so that the later statusDisplay call closes the dialog
        // instead of starting a re-read.
        makeStatusQuiet(r);
        // Opened while the poll is stopped: bit 9 remembers it; the timer runs again with the given interval.
        r.s.statusTimer().stop();
        // Opened while the poll is stopped: the TimerStopped flag is set, and the timer is
        // restarted with the 4000 ms interval.
        r.s.showWaitDialog(4000);
        QVERIFY(r.s.linkFlags & lf::WaitDialog);
        QVERIFY(r.s.linkFlags & lf::TimerStopped);
        QVERIFY(r.ui.waitShown);
        QVERIFY(!r.ui.mainEnabled);
        QVERIFY(r.ui.busy);
        QVERIFY(r.s.statusTimer().isActive());
        QCOMPARE(r.s.statusTimer().interval(), 4000);
        // Every reply moves the progress bar.
        QVERIFY(r.s.sendSetting("BRI", 10));
        QTRY_COMPARE(r.ui.waitAdvances, 1);
        // The status display clears bit 9 and, seeing no change, closes the dialog.
        r.s.statusDisplay();
        QCOMPARE(r.s.dialogueStep, 0u);
        QVERIFY(!(r.s.linkFlags & (lf::WaitDialog | lf::TimerStopped)));
        QVERIFY(!r.ui.waitShown);
        QVERIFY(r.ui.mainEnabled);
        QVERIFY(!r.ui.busy);
        // Opened while the poll runs: bit 9 stays clear.
        r.s.showWaitDialog(4000);
        QVERIFY(!(r.s.linkFlags & lf::TimerStopped));
        r.s.hideWaitDialog();
    }

    void statusReplyAndTheWaitDialog_data()
    {
        // The step the engine is on when a status reply is handled. staysOpen says whether the
        // wait dialog must survive that reply.
        QTest::addColumn<uint32_t>("step");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("idle") << 0u << false;
        QTest::newRow("page entry") << 2021u << false;
        QTest::newRow("wall re-read") << 2034u << false;
        QTest::newRow("read-out") << 1003u << true;
        QTest::newRow("read-out, first step") << 990u << true;
        QTest::newRow("read-out, last step") << 1023u << true;
        QTest::newRow("upload, first step") << 2001u << true;
        QTest::newRow("upload") << 2005u << true;
        QTest::newRow("apply") << 2013u << true;
        QTest::newRow("re-read, first step") << 2039u << true;
        QTest::newRow("re-read") << 2041u << true;
        QTest::newRow("re-read, last step") << 2043u << true;
    }
    void statusReplyAndTheWaitDialog()
    {
        // A status reply already on its way when a task began must not let the
        // user in before the task closes the wait dialog itself.
        QFETCH(uint32_t, step);
        QFETCH(bool, staysOpen);
        Rig r(0x04);
        QVERIFY(r.connectAndRead());
        // Quiet status, so the only thing the display could do here is close the dialog.
        makeStatusQuiet(r);
        r.s.showWaitDialog(4000);
        r.s.dialogueStep = step;
        // While idle, and in steps 2021 and 2034, the display closes the dialog. In the read-out,
        // upload, apply and re-read steps it must leave the dialog, its flag and the step alone.
        r.s.statusDisplay();
        QCOMPARE(r.ui.waitShown, staysOpen);
        QCOMPARE(bool(r.s.linkFlags & lf::WaitDialog), staysOpen);
        QCOMPARE(r.s.dialogueStep, step);
        // Resets the forced step so the rig is left without a running dialogue.
        r.s.dialogueStep = 0;
    }

    void applyWaitsForItsAnswer()
    {
        // A 60 s apply bound, so only the Applied reply can end step 2013.
        tunables().applyBoundMs = 60000;
        Rig r(0x04);
        QVERIFY(r.connectAndRead());
        r.s.statusTimer().stop();
        r.link->clearSent();
        QSignalSpy handled(&r.s, &Session::replyHandled);
        r.s.setStep(2013);
        // A commit reply arriving during the apply is handled but neither moves the step nor sends
        // anything.
        r.link->inject(replyWithCode(cmd::BlockCommit));
        QTRY_COMPARE(handled.size(), 1);
        QCOMPARE(r.s.dialogueStep, 2013u);
        QVERIFY(r.link->sent().isEmpty());
        // The Applied reply ends the apply and starts identifying and reading the box again.
        r.link->inject(replyWithCode(reply::Applied));
        QVERIFY(r.idle());
        QCOMPARE(r.link->sentCodes().value(0), cmd::Identify);
        QVERIFY(r.link->sentCodes().contains(cmd::ReadEdid));  // identified and read again
    }

    void factoryResetEnd_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("TCP: the link is dropped") << true;
        QTest::newRow("USB: the box goes away by itself") << false;
    }
    void factoryResetEnd()
    {
        QFETCH(bool, tcp);
        Rig r(0x14);
        QVERIFY(r.connectAndRead());
        if (!tcp)
            r.link->setKind(Link::Kind::Usb);
        r.s.linkFlags |= lf::NetworkPending;
        r.clearSent();
        // The factory-reset request is built from a VKY setting template after clearing the whole
        // buffer, then sent with step 2038 next.
        putSetting(r.s.buf, settingTemplate("VKY", "+250"), cmd::FactoryReset, Clear::All);
        QVERIFY(r.s.sendThenStep(2038));
        QTRY_COMPARE(r.s.dialogueStep, 0u);
        // Over TCP the session drops the link itself. Over USB the link stays up from the
        // session's side.
        QTRY_COMPARE(r.s.linkUp(), !tcp);
        QVERIFY(r.s.linkFlags & lf::Rebooting);
        // A rebooting box gets nothing more: no tidy-up, no network packet.
        QCOMPARE(codes(r.sent()), QList<uint32_t>{cmd::FactoryReset});
        QVERIFY(r.ui.messages.isEmpty());
    }

    void windowSelection_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("pageShow");
        // sent lists the codes expected after selecting window 2. Offline nothing goes out, yet
        // the selection is still stored.
        QTest::addColumn<QList<uint32_t>>("sent");
        QTest::newRow("online, page with an entry chain")
            << true << true << QList<uint32_t>{cmd::SelectWindow, cmd::TestPattern, cmd::Cursor, cmd::WindowParam};
        QTest::newRow("online, page without a show handler") << true << false << QList<uint32_t>{cmd::SelectWindow};
        QTest::newRow("offline") << false << true << QList<uint32_t>{};
    }
    void windowSelection()
    {
        QFETCH(bool, online);
        QFETCH(bool, pageShow);
        QFETCH(QList<uint32_t>, sent);
        Rig r(0x14);
        if (online) {
            QVERIFY(r.connectAndRead());
            r.s.statusTimer().stop();
        }
        r.clearSent();
        r.ui.pageHasShow = pageShow;
        // The page's show handler enters the page, which sends the test pattern, cursor and window
        // parameter after the selection.
        r.ui.onPageShow = [&r] { r.s.pageEntry(true); };
        r.s.selectWindow(2);
        if (online)
            QVERIFY(r.idle());
        QCOMPARE(r.s.store.activeWindow, 2u);
        QCOMPARE(r.ui.pageShows, pageShow ? 1 : 0);
        QCOMPARE(codes(r.sent()), sent);
        QCOMPARE(r.s.dialogueStep, 0u);
        if (sent.size() == 4) {
            const QList<QByteArray> p = r.sent();
            // All four packets address the tool's settings for window 2: it is selected, the
            // pattern is off, the cursor is hidden and the marker is off.
            QCOMPARE(byteOf(p[0], 8), uint8_t(2));
            QCOMPARE(byteOf(p[1], 8), uint8_t(0xA5));
            QCOMPARE(byteOf(p[1], 9), uint8_t(0));  // pattern off
            QCOMPARE(p[2].mid(8, 4), QByteArray("\xA0\x02\xFF\xFF", 4));  // cursor hidden, TCP
            QCOMPARE(p[3].mid(8, 8), QByteArray("\x02\x04\x01\x00\xAE\x02\x00\x00", 8));  // marker off
        }
    }

    void onScreenAids_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("code");
        const int codes[] = {0x00, 0x07, 0x01, 0x02, 0x03, 0x06, 0x0F};  // Off, White, Red, Green, Yellow, Cyan, Transparent
        for (int i = 0; i < 7; ++i)
            QTest::newRow(qPrintable(QStringLiteral("pattern %1").arg(i))) << i << codes[i];
        // An index beyond the seven patterns sends the same code as Off.
        QTest::newRow("no such pattern") << 7 << 0x00;
    }
    void onScreenAids()
    {
        QFETCH(int, index);
        QFETCH(int, code);
        Rig r(0x14);
        QVERIFY(r.connectAndRead());
        r.s.statusTimer().stop();
        r.s.store.activeWindow = 7;  // as a box may report it
        // Window 4's tool entry (index 3) gets column 5 and row 2, which gives point 2 × 17 + 5 =
        // 39 = 0x27 as the cursor's low byte.
        r.s.store.tool[3].warpColumn = 5;
        r.s.store.tool[3].warpRow = 2;
        r.clearSent();
        // The three sends go out before any reply is awaited, so indices 0..2 are the pattern, the
        // cursor and the marker in that order.
        QVERIFY(r.s.sendTestPattern(index));
        QVERIFY(r.s.showWarpCursor());
        QVERIFY(r.s.sendBlendMarker(1));
        const QList<QByteArray> p = r.sent();
        QCOMPARE(p[0].mid(8, 2), QByteArray("\xA5", 1) + char(code));
        QCOMPARE(p[1].mid(8, 4), QByteArray("\xA0\x02\x27\x00", 4));  // point 2 * 17 + 5 of window 4
        QCOMPARE(byteOf(p[2], 8), uint8_t(3));                         // the marker of window 4
        QCOMPARE(byteOf(p[2], 14), uint8_t(1));
        QVERIFY(r.idle());
    }

    void watchdogBounds_data()
    {
        QTest::addColumn<uint32_t>("step");
        // The step the wait starts in; step 0 means a status poll request instead of a dialogue
        // step.
        QTest::addColumn<int>("shortBound");  // 0 reply, 1 apply, 2 firmware
        QTest::newRow("read-out") << 1003u << 0;
        QTest::newRow("status request") << 0u << 0;
        QTest::newRow("apply") << 2013u << 1;
        QTest::newRow("firmware") << 203u << 2;
    }
    void watchdogBounds()
    {
        // Only the bound that applies is short: the wait ends only if that one is used.
        QFETCH(uint32_t, step);
        QFETCH(int, shortBound);
        Rig r(0x04);
        QVERIFY(r.connectAndRead());
        r.s.statusTimer().stop();
        // The unused bounds are 600 s, so an expiry within 10 s proves that the 50 ms bound was
        // the one in use.
        tunables().replyBoundMs = shortBound == 0 ? 50 : 600000;
        tunables().applyBoundMs = shortBound == 1 ? 50 : 600000;
        tunables().firmwareBoundMs = shortBound == 2 ? 50 : 600000;
        // The box answers nothing from now on, so every wait can only end through a bound.
        r.link->goSilentAfter(0);
        QSignalSpy expired(&r.s, &Session::watchdogExpired);
        r.s.showWaitDialog(4000);
        if (step) {
            r.s.setStep(step);
        } else {
            // Interval 0 fires the poll on the next event-loop turn. StatusPending shows that its
            // request is out.
            r.s.statusTimer().setInterval(0);
            r.s.statusTimer().start();
            QTRY_VERIFY(r.s.linkFlags & lf::StatusPending);
        }
        QTRY_COMPARE_WITH_TIMEOUT(expired.size(), 1, 10000);
        // The wait ends as a whole.
        QCOMPARE(r.s.dialogueStep, 0u);
        QVERIFY(!(r.s.linkFlags & (lf::StatusPending | lf::WaitDialog)));
        QVERIFY(r.ui.mainEnabled);
        QVERIFY(!r.ui.busy);
        // Ending the wait also leaves the status timer running again.
        QVERIFY(r.s.statusTimer().isActive());
        QVERIFY(r.ui.messages.last().contains(QStringLiteral("does not answer")));
    }

    void loadIntoTheStore_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("boxFlags");
        QTest::addColumn<int>("fileFlags");
        // activeBefore is the window selected before loading. activeAfter is the one expected
        // afterwards when offline.
        QTest::addColumn<int>("activeBefore");
        QTest::addColumn<QList<int>>("brightness");  // per window of the box, after loading
        QTest::addColumn<int>("activeAfter");
        // The box has 4 windows and the file 2, so windows 0 and 1 take 10 and 11 from the file
        // while windows 2 and 3 are reset to 50.
        QTest::newRow("windows the file lacks are reset") << true << 0x14 << 0x12 << 0 << QList<int>{10, 11, 50, 50} << 0;
        // 0x10 & 0x0F is 0, so the file names no window count: the box's window 0 takes 10 from
        // the file and window 1 is reset.
        QTest::newRow("a file without a window count") << true << 0x12 << 0x10 << 0 << QList<int>{10, 50} << 0;
        QTest::newRow("offline, the pressed window stays") << false << 0x14 << 0x14 << 2 << QList<int>{10, 11, 12, 13} << 2;
        // Window 3 was active, but the 2-window file has no window 3, so the selection falls back
        // to 0.
        QTest::newRow("offline, a window the file lacks") << false << 0x14 << 0x12 << 3 << QList<int>{10, 11, 12, 13} << 0;
    }
    void loadIntoTheStore()
    {
        QFETCH(bool, online);
        QFETCH(int, boxFlags);
        QFETCH(int, fileFlags);
        QFETCH(int, activeBefore);
        QFETCH(QList<int>, brightness);
        QFETCH(int, activeAfter);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bsf"));
        {
            // Held in a unique_ptr and written inside its own scope, so the file exists before the
            // rig loads it.
            auto file = std::make_unique<SettingsStore>();
            file->setModelFlags(uint8_t(fileFlags));
            file->resetAllWindows();
            for (int w = 0; w < 4; ++w)
                file->picture[w].brightness = uint8_t(10 + w);
            QVERIFY(writeSettingsFile(*file, path, nullptr));
        }
        Rig r{uint8_t(boxFlags)};
        if (online)
            QVERIFY(r.connectAndRead());
        r.s.store.activeWindow = uint32_t(activeBefore);
        // Online, loading also sends the values to the box, which is why the simulator's
        // brightness is checked too.
        QVERIFY(r.s.loadSettingsFile(path));
        if (online)
            QVERIFY(r.idle());
        QVERIFY(r.ui.messages.isEmpty());
        for (int w = 0; w < brightness.size(); ++w) {
            QCOMPARE(int(r.s.store.picture[w].brightness), brightness[w]);
            if (online)
                QCOMPARE(int(r.sim.store().picture[w].brightness), brightness[w]);
        }
        // Offline, the store adopts the file's model flags and takes its window count from their
        // low nibble. The model layout is rebuilt exactly once.
        if (!online) {
            QCOMPARE(int(r.s.store.modelFlags), fileFlags);
            QCOMPARE(int(r.s.store.windowCount), fileFlags & 0x0F);
            QCOMPARE(int(r.s.store.activeWindow), activeAfter);
            QCOMPARE(r.ui.modelLayouts, 1);
        }
    }
};

QTEST_MAIN(TestEngine)
#include "test_engine.moc"
