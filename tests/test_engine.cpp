// The dialogue engine against an in-process simulated box: read-out,
// status poll, upload, tidy-up before disconnecting, and the bounds on every
// wait.
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SimLink.h"
#include "tools/boxsim/BoxSim.h"

#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <thread>
#include <QThread>
#include <cstring>
#include <memory>

using namespace mx;

namespace {

struct Rig {
    BoxSim sim;
    Session s;
    RecordingUi ui;
    SimLink* link = nullptr;
    std::shared_ptr<QList<QByteArray>> log = std::make_shared<QList<QByteArray>>();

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
        auto l = std::make_unique<SimLink>(&sim, log);
        link = l.get();
        s.adoptLink(std::move(l), 0);
    }
    // Packets sent, also after the link is gone.
    QList<QByteArray> sent() const { return *log; }
    void clearSent() { log->clear(); }
    bool idle(int ms = 5000)
    {
        return s.waitIdle(ms);
    }
    bool connectAndRead()
    {
        connect();
        return idle();
    }
};

QList<uint32_t> codes(const QList<QByteArray>& packets)
{
    QList<uint32_t> c;
    for (const QByteArray& p : packets)
        c << codeOf(p);
    return c;
}

bool sameBlock(const SettingsStore& a, const SettingsStore& b, Block blk)
{
    return std::memcmp(a.block(blk), b.block(blk), size_t(SettingsStore::blockSize(blk))) == 0;
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        tunables() = Tunables();
        tunables().readoutPaceMs = 0;
        tunables().uploadPaceMs = 0;
        tunables().replyBoundMs = 300;
        tunables().applyBoundMs = 300;
        tunables().statusIntervalMs = 60000;  // polls only where a test asks for one
    }

    void sendPacketRules()
    {
        Rig r(0x14);
        // Link down: nothing goes out and a running dialogue is abandoned.
        r.s.dialogueStep = 1003;
        QVERIFY(!r.s.sendCommand(cmd::ReadWall));
        QCOMPARE(r.s.dialogueStep, 0u);

        QVERIFY(r.connectAndRead());
        r.link->clearSent();
        {
            RefreshGuard g(r.s);
            {
                RefreshGuard inner(r.s);
            }
            // An inner refresh ending must not end the outer one.
            QVERIFY(r.s.linkFlags & lf::Refresh);
            QVERIFY(!r.s.sendSetting("BRI", 80));
        }
        QVERIFY(!(r.s.linkFlags & lf::Refresh));
        QVERIFY(r.link->sent().isEmpty());
        QVERIFY(r.s.sendSetting("BRI", 80));
        const QByteArray p = r.link->sent().last();
        QCOMPARE(p.size(), 512);
        QCOMPARE(p.left(4), QByteArray(4, '\0'));  // reserved word stays 0 after a reply left the magic
        QCOMPARE(p.mid(8, 12), QByteArray("s00BRI+080\r\n"));
    }

    void readOutSequence_data()
    {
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
        if (!blend) {
            QCOMPARE(sentCodes.mid(want.size()), (QList<uint32_t>{cmd::ReadIdentity, cmd::ReadWall, cmd::ReadStatus,
                                                                  cmd::ReadPip, cmd::ReadPicture}));
            sentCodes = sentCodes.mid(0, want.size());
        }
        QCOMPARE(sentCodes, want);
        QCOMPARE(r.ui.layouts, QStringList{QStringLiteral("standard")});
        QVERIFY(r.ui.tabsShown);
        QCOMPARE(r.ui.mcuVersion, r.s.store.modelCodeText().left(3) + QStringLiteral("M231017"));

        // The store holds the box's blocks byte for byte.
        const SettingsStore& box = r.sim.store();
        QList<Block> blocks = {Block::Picture, Block::Wall, Block::Pip, Block::SubColour, Block::Edid, Block::Window};
        if (blend)
            blocks << Block::BlendEdges << Block::BlendColour << Block::BlendOffset << Block::BlendCorners
                   << Block::EdgeMask << Block::WarpGrid << Block::WarpGridType << Block::WarpCorners
                   << Block::WarpCurve << Block::GridLevelFlag;
        for (Block b : blocks)
            QVERIFY2(sameBlock(r.s.store, box, b), SettingsStore::blockName(b));
        if (blend)
            for (int w = 0; w < 4; ++w)
                QCOMPARE(std::memcmp(r.s.store.gridLevels[w], box.gridLevels[w], 400), 0);
        QCOMPARE(std::memcmp(r.s.store.windowStatus, box.windowStatus, 128), 0);
        QCOMPARE(r.s.store.modelFlags, uint8_t(flags));
        // The requests of the grid reads are written over the previous one.
        if (blend) {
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
        Rig r(0x14, false, uint32_t(firmware));
        QVERIFY(r.connectAndRead());
        QCOMPARE(r.ui.tabsShown, pages);
        QCOMPARE(r.ui.messages.contains(QStringLiteral("Firmware version is too old!!")), !pages);
        QCOMPARE(r.link->sentCodes().size(), pages ? 25 : 2);
    }

    void subWindowColourFirmwareRule()
    {
        // The 1004 step takes the colours only from firmware 210628 on; the
        // version gate refuses such boxes, so drive the step directly.
        for (uint32_t fw : {210627u, 210628u}) {
            Rig r(0x14, true);
            QVERIFY(r.connectAndRead());
            r.s.store.firmwareVersion = fw;
            std::memset(r.s.store.subColour, 0, 96);
            r.s.dialogueStep = 1004;
            QVERIFY(r.s.sendCommand(cmd::ReadPip));
            QTRY_VERIFY(r.s.dialogueStep != 1004);
            const bool taken = std::memcmp(r.s.store.subColour, r.sim.store().subColour, 96) == 0;
            QCOMPARE(taken, fw >= 210628);
            r.s.setStep(0);
        }
    }

    void statusReplyDoesNotAdvanceAndGarbageIsIgnored()
    {
        Rig r(0x14);
        bool injected = false;
        r.link = nullptr;
        auto l = std::make_unique<SimLink>(&r.sim);
        SimLink* link = l.get();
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
        QVERIFY(std::memcmp(&r.s.store.picture, &r.sim.store().picture, 48) == 0);
    }

    void repliesAreHandledOneAtATimeOnTheMainThread()
    {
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
        QByteArray reply(512, '\0');
        reply[0] = char(0x66);
        reply[1] = char(0x0D);
        reply[4] = 0x77;
        std::thread t([&] {
            for (int i = 0; i < 3; ++i)
                emit r.link->packetReceived(reply);
        });
        t.join();
        QTRY_COMPARE(handled, 3);
        QCOMPARE(maxDepth, 1);
        QVERIFY(mainThread);
    }

    void uploadBasicOneWindow()
    {
        Rig r(0x01);
        QVERIFY(r.connectAndRead());
        r.link->clearSent();
        r.s.store.picture[0].brightness = 77;
        QVERIFY(r.s.startUpload());
        QVERIFY(r.idle());
        QList<uint32_t> blocks;
        for (const QByteArray& p : r.link->sent()) {
            if (codeOf(p) == cmd::BlockWrite)
                blocks << byteOf(p, 10);
            else if (codeOf(p) == cmd::BlockCommit)
                blocks << 0xCF;
            else
                break;
        }
        QCOMPARE(blocks, (QList<uint32_t>{0xC3, 0xC4, 0xC5, 0xC5, 0xC6, 0xC7, 0xCF}));
        const QList<uint32_t> tailCodes = codes(r.link->sent().mid(7, 3));
        QCOMPARE(tailCodes, (QList<uint32_t>{cmd::Setting, cmd::ApplySettings, cmd::Identify}));
        QCOMPARE(r.link->sent().at(7).mid(8, 6), QByteArray("S00BID"));
        const QByteArray apply = r.link->sent().at(8);
        QCOMPARE(byteOf(apply, 9), uint8_t(2));
        QCOMPARE(byteOf(apply, 12), uint8_t(0x3F));
        QCOMPARE(byteOf(apply, 13), uint8_t(0));
        QCOMPARE(apply.mid(14, 6), QByteArray("+000\r\n"));  // the box-ID text stays behind
        QCOMPARE(r.sim.store().picture[0].brightness, uint8_t(77));
        QVERIFY(!r.ui.waitShown);
    }

    void uploadPairedFourWindows()
    {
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
        r.link->clearSent();
        QVERIFY(r.s.startUpload());
        QVERIFY(r.idle());
        QMap<int, QList<int>> perBlock;  // block -> windows, in order
        int c0Pieces = 0, c8Pieces = 0;
        for (const QByteArray& p : r.link->sent()) {
            if (codeOf(p) == cmd::BlockWrite) {
                const int block = byteOf(p, 10);
                const int window = byteOf(p, 8);
                const uint16_t len = uint16_t(byteOf(p, 14) | (byteOf(p, 15) << 8));
                if (block == 0xC0 || block == 0xC1 || block == 0xC2 || block == 0xC8)
                    QCOMPARE(bool(len & 0x8000), bool(window & 1));
                if (block == 0xC0 && window == 0)
                    ++c0Pieces;
                if (block == 0xC8 && window == 0)
                    ++c8Pieces;
                if (perBlock[block].isEmpty() || perBlock[block].last() != window)
                    perBlock[block] << window;
            } else if (codeOf(p) == cmd::BlockCommit) {
                perBlock[0xCF] << byteOf(p, 8);
            }
        }
        QCOMPARE(c0Pieces, 13);
        QCOMPARE(c8Pieces, 9);
        for (int b : {0xC0, 0xC1, 0xC8, 0xC2})
            QCOMPARE(perBlock[b], (QList<int>{0, 1, 2, 3}));
        for (int b : {0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xCF})
            QCOMPARE(perBlock[b], (QList<int>{0, 2}));
        // The box now holds what the tool sent (warp points 0..152, 100 grid entries).
        const SettingsStore& box = r.sim.store();
        for (int w = 0; w < 4; ++w) {
            QCOMPARE(std::memcmp(box.warpGrid[w], r.s.store.warpGrid[w], 153 * 4), 0);
            QCOMPARE(std::memcmp(box.gridLevels[w], r.s.store.gridLevels[w], 400), 0);
            QCOMPARE(box.gridLevelFlag[w], r.s.store.gridLevelFlag[w]);
            QCOMPARE(std::memcmp(&box.blendOffset[w], &r.s.store.blendOffset[w], 30), 0);
            QCOMPARE(std::memcmp(box.edgeMask[w], r.s.store.edgeMask[w], 32), 0);
        }
        QCOMPARE(box.picture[2].contrast, uint8_t(12));
    }

    void uploadWaitsForTheLastCommitReply()
    {
        Rig r(0x01);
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
        QVERIFY(r.s.linkUp());
    }

    void cleanupChainWithThreeWindows()
    {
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
        QCOMPARE(byteOf(sent.at(4), 8), uint8_t(1));
        QCOMPARE(byteOf(sent.at(8), 8), uint8_t(2));
        QCOMPARE(byteOf(sent.at(12), 8), uint8_t(0));
        QCOMPARE(sent.last().mid(8, 12), QByteArray("s00EBC+001\r\n"));
        QCOMPARE(r.s.store.activeWindow, 0u);
        QVERIFY(!r.s.linkUp());
    }

    void noCleanupWithoutBlendBitsOrWhileRebooting()
    {
        Rig basic(0x04);
        QVERIFY(basic.connectAndRead());
        basic.clearSent();
        basic.s.disconnectLink();
        QVERIFY(basic.sent().isEmpty());

        Rig reboot(0x14);
        QVERIFY(reboot.connectAndRead());
        reboot.clearSent();
        reboot.s.linkFlags |= lf::Rebooting | lf::NetworkPending;
        reboot.s.disconnectLink();
        QVERIFY(reboot.sent().isEmpty());
    }

    void silentBoxNeverHoldsTheTool_data()
    {
        QTest::addColumn<int>("silentAt");
        QTest::addColumn<int>("phase");  // 0 read-out, 1 upload, 2 clean-up
        QTest::newRow("read-out") << 6 << 0;
        QTest::newRow("upload") << 40 << 1;
        QTest::newRow("clean-up") << 5 << 2;
    }
    void silentBoxNeverHoldsTheTool()
    {
        QFETCH(int, silentAt);
        QFETCH(int, phase);
        Rig r(0x14, true);
        r.connect();
        if (phase == 0) {
            r.link->goSilentAfter(silentAt);
            QVERIFY(r.idle(3000));
            QVERIFY(!r.ui.messages.isEmpty());
            // What was read stays; the rest was never read.
            QCOMPARE(std::memcmp(&r.s.store.picture, &r.sim.store().picture, 48), 0);
            QVERIFY(r.ui.mainEnabled);
        } else {
            QVERIFY(r.idle());
            r.link->goSilentAfter(silentAt);
            if (phase == 1) {
                QVERIFY(r.s.startUpload());
                QVERIFY(r.idle(3000));
                QVERIFY(!r.ui.waitShown);
                QVERIFY(r.ui.mainEnabled);
            }
        }
        QElapsedTimer t;
        t.start();
        r.s.disconnectLink();
        QVERIFY(!r.s.linkUp());
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(r.s.dialogueStep, 0u);
    }

    void statusDisplayAndReRead()
    {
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

        // A volume change on the active window re-reads; on another window it does not.
        r.s.statusTimer().stop();
        QVERIFY(r.idle());
        r.s.store.activeWindow = 0;
        std::memcpy(r.s.store.window, r.s.store.boxWindowSettings, 128);
        std::memcpy(r.s.store.windowStatus, r.s.store.inputStatus, 128);
        r.s.store.boxWindowSettings[32 * 1 + 22] ^= 1;
        r.s.dialogueStep = 0;
        r.link->clearSent();
        r.s.statusDisplay();
        QCOMPARE(r.s.dialogueStep, 0u);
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
        QByteArray stray(512, '\0');
        stray[0] = char(0x66);
        stray[1] = char(0x0D);
        stray[4] = char(0x20);
        stray[5] = char(0x61);  // the blend marker's answer
        r.link->inject(stray);
        QVERIFY(r.s.sendSetting("RXT", 2));
        r.s.setStep(2033);
        QVERIFY(r.idle());
        QCOMPARE(std::memcmp(&r.s.store.wall, &r.sim.store().wall, 64), 0);
        QCOMPARE(std::memcmp(&r.s.store.pip, &r.sim.store().pip, 216), 0);
    }

    void startUpResetDoesNotStartReRead()
    {
        Session s;
        RecordingUi ui;
        s.setUi(&ui);
        s.resetAllWindows();
        QCOMPARE(s.dialogueStep, 0u);
        QCOMPARE(s.inputMask, 0u);
        QCOMPARE(s.store.activeWindow, 0u);
    }

    void readOutPacingWhileWaitDialogShows()
    {
        // After an upload the box is identified and read again with the wait
        // dialog up; each read-out reply then waits before its step runs.
        tunables().readoutPaceMs = 40;
        Rig r(0x04);
        QVERIFY(r.connectAndRead());
        r.s.linkFlags |= lf::WaitDialog;
        r.s.statusTimer().stop();
        QElapsedTimer t;
        t.start();
        r.s.buf.clearTx();
        r.s.buf.setCode(cmd::Identify);
        QVERIFY(r.s.sendThenStep(990));
        QVERIFY(r.idle());
        QVERIFY2(t.elapsed() >= 6 * 40, qPrintable(QString::number(t.elapsed()) + QStringLiteral(" ") + QString::number(r.link->sentCodes().size())));  // 990 and 1000..1005
    }
};

QTEST_MAIN(TestEngine)
#include "test_engine.moc"
