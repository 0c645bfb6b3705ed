// The firmware steps in the engine, without a window: the first step run
// before any reply has arrived, and the kind-1 handler of a USB box that
// serves firmware only (the simulated box behind the link interface, as a
// USB link), with its own step numbers, memo lines and messages.
#include "support/FirmwareImages.h"
#include "support/RecordingUi.h"
#include "support/SimLink.h"

#include "protocol/Firmware.h"
#include "protocol/FirmwareUi.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tools/cli/cmd_firmware.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace mx;
using namespace mx::test;

namespace {

// A UI double that is both the recording UI and the firmware UI, so the session's firmware calls
// land in the same object the tests inspect. Both flags start true, so a later false proves the
// transfer turned them off.
class FirmwareRecordingUi : public RecordingUi, public FirmwareUi {
public:
    FirmwareUi* firmwareUi() override { return this; }
    void setStartButton(bool enabled) override
    {
        startEnabled = enabled;
        // The events list also gets the tx and rx entries that Rig adds, which lets a test check
        // whether a button change came before or after a given packet.
        events << QStringLiteral("button %1").arg(enabled);
    }
    void setPagesEnabled(bool enabled) override { pagesEnabled = enabled; }
    void log(const QString& line) override { memo << line; }
    bool startEnabled = true;
    bool pagesEnabled = true;
    QStringList memo;
    QStringList events;
};

// Builds a session on a simulated link, with no window. Kind 1 makes a firmware-only box behind a
// USB link, and any other kind a TCP link. The setup runs before the link is adopted, so a mask or
// fault is in place from the first packet. With silent set, the link stops answering after zero
// replies.
struct Rig {
    explicit Rig(int kind, const std::function<void(BoxSim&)>& setup = {}, bool silent = false)
    {
        // Tunables are shared by every test, so each rig resets them first. The long status
        // interval keeps status polls out of the packet log, and the short probe retry keeps the
        // empty-probe cases fast.
        tunables() = Tunables();
        tunables().statusIntervalMs = 600000;
        tunables().probeRetryMs = 10;
        sim.setFirmwareOnly(kind == 1);
        if (setup)
            setup(sim);
        s.setUi(&ui);
        // The session takes ownership at adoptLink, so the raw pointer kept here is only valid
        // while the session still holds the link. The shared log outlives it.
        auto l = std::make_unique<SimLink>(&sim, log);
        link = l.get();
        link->setKind(kind == 1 ? Link::Kind::Usb : Link::Kind::Tcp);
        if (silent)
            link->goSilentAfter(0);
        // A set of every step seen at a state change, so tests can ask whether a step was ever
        // reached, not in what order.
        QObject::connect(&s, &Session::stateChanged, [this] { steps << s.dialogueStep; });
        QObject::connect(&s, &Session::packetSent, [this](const QByteArray& p) { ui.events << QStringLiteral("tx %1").arg(codeOf(p)); });
        QObject::connect(&s, &Session::packetArrived, [this](const QByteArray& p) { ui.events << QStringLiteral("rx %1").arg(codeOf(p)); });
        // Adopted last, after the signals are connected, so any packet sent on adoption is
        // recorded.
        s.adoptLink(std::move(l), kind);
    }
    QString file(const QByteArray& data)
    {
        // Always the same name with a .BIN extension, so each call overwrites the file from the
        // previous one.
        const QString path = dir.filePath(QStringLiteral("image.BIN"));
        writeFile(path, data);
        return path;
    }
    // Returns false if the transfer does not start. Otherwise it returns whether it ended within
    // 60 s, and the outcome is left for the caller to check.
    bool run(const QByteArray& data)
    {
        link->clearSent();
        if (s.firmware().start(file(data)) != FirmwareTransfer::StartResult::Started)
            return false;
        return s.waitUntil([this] { return !s.firmware().running(); }, 60000);
    }
    QList<uint32_t> codes() const
    {
        // From the shared log: the link itself is gone once the session closed it.
        QList<uint32_t> out;
        for (const QByteArray& p : *log) {
            const uint32_t c = codeOf(p);
            // Only a chunk code equal to the previous code is dropped, and other repeats stay. For
            // example, Probe, Probe, LargeBegin, LargeChunk×N, LargeEnd becomes Probe, Probe,
            // LargeBegin, LargeChunk, LargeEnd.
            if (out.isEmpty() || out.last() != c || !(c == cmd::FwMainChunk || c == cmd::FwLoaderChunk || c == cmd::FwLargeChunk))
                out << c;
        }
        return out;  // runs of chunks folded into one
    }

    BoxSim sim;
    Session s;
    FirmwareRecordingUi ui;
    std::shared_ptr<QList<QByteArray>> log = std::make_shared<QList<QByteArray>>();
    SimLink* link = nullptr;
    QSet<uint32_t> steps;
    QTemporaryDir dir;
};

// Each value becomes its low 16 bits as four hex digits after a space. For example, 0x12345 gives
// " 2345".
QString sums(const QList<uint32_t>& values)
{
    QString s;
    for (uint32_t v : values)
        s += QString::asprintf(" %04X", unsigned(v & 0xFFFF));
    return s;
}

} // namespace

class TestFirmwareKinds : public QObject {
    Q_OBJECT
private slots:
    void firstStepWithoutAnyReply()
    {
        // A box that never answered (not even the identity) still gets the
        // firmware: the first step goes out at once.
        Rig r(0, {}, true);
        // The identity request is the only packet that goes out, and the step stays at 990 with no
        // reply to move it.
        QTest::qWait(20);
        QCOMPARE(r.link->sentCodes(), QList<uint32_t>{cmd::Identify});
        QCOMPARE(r.s.dialogueStep, 990u);
        QVERIFY(r.s.firmware().start(r.file(firmwareBytes(0x18000))) == FirmwareTransfer::StartResult::Started);
        QCOMPARE(r.link->sentCodes(), (QList<uint32_t>{cmd::Identify, cmd::FwMainBegin}));
        QCOMPARE(r.s.dialogueStep, 202u);
        QVERIFY(!r.ui.pagesEnabled);
        QVERIFY(!r.ui.startEnabled);
    }

    // On kind 1 nothing is sent at connect, the step stays 0 and no status timer runs.
    void kind1SendsNothingAtConnect()
    {
        Rig r(1);
        QTest::qWait(20);
        QCOMPARE(r.link->sentCodes(), QList<uint32_t>{});
        QCOMPARE(r.s.dialogueStep, 0u);
        QVERIFY(!r.s.statusTimer().isActive());
        // A stray packet at step 0 is ignored, magic or not.
        r.link->inject(QByteArray(512, '\x55'));
        QTest::qWait(20);
        QCOMPARE(r.link->sentCodes(), QList<uint32_t>{});
    }

    void kind1DisconnectSendsNothing()
    {
        // The store still holds the model of an earlier box with blending.
        Rig r(1);
        r.s.store.setModelFlags(0x14);
        r.s.disconnectLink();
        QVERIFY(!r.s.linkUp());
        // Nothing at all was logged during the disconnect.
        QCOMPARE(r.log->size(), 0);  // no clean-up chain the box could never end
        QVERIFY(r.ui.messages.isEmpty());
    }

    void kind1Loader()
    {
        Rig r(1);
        // A loader image, whose expected path is steps 254–257, not 230–233, ending in a reboot.
        const QByteArray image = firmwareBytes(0x1234, true);
        QVERIFY(r.run(image));
        QCOMPARE(r.codes(), (QList<uint32_t>{cmd::FwLoaderBegin, cmd::FwLoaderChunk, cmd::FwLoaderEnd, cmd::Reboot}));
        for (uint32_t s : {254u, 255u, 256u, 257u})
            QVERIFY2(r.steps.contains(s), qPrintable(QString::number(s)));
        for (uint32_t s : {230u, 231u, 232u, 233u})
            QVERIFY(!r.steps.contains(s));
        QCOMPARE(r.s.firmware().outcome(), FirmwareTransfer::Outcome::Done);
        QVERIFY(r.s.linkFlags & lf::Rebooting);
        QVERIFY(r.s.linkUp());  // a USB link goes when the device does
        // The simulated box's image may be longer than what was sent, so only its prefix is
        // compared.
        QCOMPARE(r.sim.firmwareImage(1).left(image.size()), image);
    }

    void kind1StandardGivesTheButtonBackEarly()
    {
        Rig r(1);
        QVERIFY(r.run(firmwareBytes(0x18000)));
        QCOMPARE(r.codes(), (QList<uint32_t>{cmd::FwMainBegin, cmd::FwMainChunk, cmd::FwMainEnd, cmd::FwMainVerify}));
        // The button is back after the verify went out, before its reply.
        const int tx = int(r.ui.events.indexOf(QStringLiteral("tx %1").arg(cmd::FwMainVerify)));
        // The search starts at the verify packet, so an earlier "button 1" from connecting is not
        // counted.
        const int button = int(r.ui.events.indexOf(QStringLiteral("button 1"), tx));
        const int rx = int(r.ui.events.indexOf(QStringLiteral("rx %1").arg(cmd::FwMainVerify)));
        QVERIFY(tx >= 0 && button > tx && rx > button);
        QVERIFY(r.ui.messages.last().startsWith(QStringLiteral("Process Done!! [ ")));
        QVERIFY(!(r.s.linkFlags & lf::Rebooting));  // no reboot from 205 on kind 1
        QVERIFY(r.s.linkUp());
        QVERIFY(r.ui.pagesEnabled);
    }

    // The mask sets which of the four channels answer, bad makes the box's sums wrong, and
    // emptyProbes counts the empty probe answers before a real one.
    void kind1Large_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("bad");
        QTest::addColumn<int>("emptyProbes");
        QTest::newRow("four channels") << 0x0F << false << 2;
        QTest::newRow("four channels, sums wrong") << 0x0F << true << 0;
        QTest::newRow("channels 1 and 3, sums wrong") << 0x05 << true << 0;
    }
    void kind1Large()
    {
        QFETCH(int, mask);
        QFETCH(bool, bad);
        QFETCH(int, emptyProbes);
        Rig r(1, [=](BoxSim& b) {
            b.setChannelMask(uint8_t(mask));
            BoxSim::Faults f;
            f.badChecksum = bad;
            f.emptyProbes = emptyProbes;
            b.setFaults(f);
        });
        const QByteArray image = firmwareBytes(0x60000);
        QVERIFY(r.run(image));
        // codes() does not fold probes, so there are emptyProbes + 1 of them before the large
        // transfer.
        const QList<uint32_t> expected = QList<uint32_t>(emptyProbes + 1, cmd::FwProbe) +
                                         QList<uint32_t>{cmd::FwLargeBegin, cmd::FwLargeChunk, cmd::FwLargeEnd};
        QCOMPARE(r.codes(), expected);
        const uint32_t sum = byteSum(image);
        QList<uint32_t> box;
        for (int j = 0; j < 4; ++j)
            box << ((mask >> j) & 1 ? (bad ? sum + 1 + uint32_t(j) : sum) : 0u);
        QStringList memo{QString::asprintf("Channel Satatus:%x", unsigned(mask)), QStringLiteral("CheckSum Start Time")};
        QCOMPARE(r.ui.memo.mid(0, 2), memo);
        for (int j = 0; j < 4; ++j)
            QCOMPARE(r.ui.memo.at(3 + j), QString::asprintf("CheckSum %d:%08X", j + 1, unsigned(box[j])));
        QCOMPARE(r.ui.memo.at(7), QStringLiteral("CheckSum Stop Time"));
        QCOMPARE(r.ui.memo.last(), QString::number(emptyProbes));  // the probe retries
        if (bad) {
            QList<uint32_t> answered;
            for (int j = 0; j < 4; ++j)
                if ((mask >> j) & 1)
                    answered << box[j];
            // The error lists only answered channels. Mask 0x05 gives two four-digit sums, for
            // channels 1 and 3.
            QCOMPARE(r.ui.messages, QStringList{QStringLiteral("Process Error!!") + sums(answered)});
        } else {
            QVERIFY(r.ui.messages.last().startsWith(QStringLiteral("Process Done!! [ ")));
            // On success the second-to-last memo line repeats the final message.
            QCOMPARE(r.ui.memo.at(r.ui.memo.size() - 2), r.ui.messages.last());
        }
        QVERIFY(!(r.s.linkFlags & lf::Rebooting));  // kind 1 keeps the link after 304
        QVERIFY(r.ui.startEnabled);
        QVERIFY(r.ui.pagesEnabled);
        QCOMPARE(r.s.dialogueStep, 0u);
    }

    // Six empty answers use up every probe: exactly six probes go out, no transfer follows, and
    // the page and button come back.
    void kind1BoardNotFound()
    {
        Rig r(1, [](BoxSim& b) {
            BoxSim::Faults f;
            f.emptyProbes = 6;
            b.setFaults(f);
        });
        QVERIFY(r.run(firmwareBytes(0x60000)));
        QCOMPARE(r.link->sentCodes(), QList<uint32_t>(6, cmd::FwProbe));
        QCOMPARE(r.ui.messages, QStringList{QString::fromLatin1(fwtext::BoardNotFound)});
        QVERIFY(r.ui.pagesEnabled);
        QVERIFY(r.ui.startEnabled);
    }

    void unknownChannelBitsAreNoSuccess()
    {
        // A probe answer that names no known channel leaves nothing confirmed.
        Rig r(0, [](BoxSim& b) { b.setChannelMask(0x30); });
        // The connect dialogue must finish first, or the transfer would start in the middle of it.
        QVERIFY(r.s.waitIdle(10000));
        QVERIFY(r.run(firmwareBytes(0x60000)));
        QCOMPARE(r.s.firmware().outcome(), FirmwareTransfer::Outcome::ChecksumError);
        // With no known channel confirmed, the error carries a single zero sum and no reboot
        // follows.
        QCOMPARE(r.ui.messages, QStringList{QStringLiteral("Process Error!!0000")});
        QVERIFY(!r.link->sentCodes().contains(cmd::Reboot));
    }

    // Two progress styles: one line per step, or a terminal bar redrawn in place.
    void cliOnKind1_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("lines") << false;
        QTest::newRow("terminal") << true;
    }
    void cliOnKind1()
    {
        // The command-line tool's transfer on a kind-1 box behind the link interface.
        QFETCH(bool, terminal);
        Rig r(1);
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // The first callback always returns true. The second disconnects the session's link, which
        // is why the link is down at the end.
        CliContext c{r.s, r.ui, out, err, [] { return true; }, [&r] { r.s.disconnectLink(); }, terminal};
        const QString path = r.file(firmwareBytes(0x18000));
        QCOMPARE(cmdFirmware({path}, c), 0);
        QVERIFY(outText.contains(QStringLiteral("confirmed")));
        if (terminal) {
            // One line redrawn in place, ending full.
            QVERIFY(errText.contains(QLatin1Char('\r')));
            // A full bar is 40 '#' signs at 100 %.
            QVERIFY(errText.contains(QStringLiteral("[") + QString(40, QLatin1Char('#')) + QStringLiteral("] 100 %")));
            QVERIFY(!errText.contains(QStringLiteral("firmware: ")));
        } else {
            // In line mode each progress report is its own line, and 50 % is one of them.
            QVERIFY(errText.contains(QStringLiteral("firmware: 50 %\n")));
            QVERIFY(!errText.contains(QLatin1Char('\r')));
        }
        QCOMPARE(r.codes(), (QList<uint32_t>{cmd::FwMainBegin, cmd::FwMainChunk, cmd::FwMainEnd, cmd::FwMainVerify}));
        QVERIFY(!r.s.linkUp());  // closed by the tool afterwards
    }
};

QTEST_MAIN(TestFirmwareKinds)
#include "test_firmware_kinds.moc"
