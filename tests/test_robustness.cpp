// Bad input from the box or from files never crashes the tool or leaves it
// stuck: random replies at every step, random and truncated setting files.
#include "model/SettingsFile.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SimLink.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstring>
#include <memory>

using namespace mx;

class TestRobustness : public QObject {
    Q_OBJECT
private slots:
    void randomRepliesAtEveryStep()
    {
        tunables() = Tunables();
        tunables().readoutPaceMs = 0;
        tunables().uploadPaceMs = 0;
        tunables().replyBoundMs = 50;
        tunables().statusIntervalMs = 60000;
        QRandomGenerator rng(12345);
        BoxSim sim;
        sim.setModelFlags(0x84);
        Session s;
        RecordingUi ui;
        s.setUi(&ui);
        s.resetAllWindows();
        auto link = std::make_unique<SimLink>(&sim);
        SimLink* l = link.get();
        l->goSilentAfter(0);
        s.adoptLink(std::move(link), 0);
        const uint32_t steps[] = {990, 1000, 1001, 1004, 1005, 1011, 1018, 1019, 1020, 1023, 2001, 2002, 2003,
                                  2004, 2005, 2007, 2009, 2010, 2011, 2012, 2013, 2021, 2022, 2025, 2026, 2029,
                                  2030, 2033, 2035, 2039, 2042, 2043, 7, 99999};
        for (int round = 0; round < 400; ++round) {
            s.dialogueStep = steps[rng.bounded(int(sizeof steps / sizeof steps[0]))];
            QByteArray reply(int(rng.bounded(1, 700)), '\0');
            for (char& c : reply)
                c = char(rng.bounded(256));
            if (rng.bounded(2)) {  // mostly well-formed headers, random bodies
                reply[0] = char(0x66);
                reply[1] = char(0x0D);
                reply[2] = reply[3] = 0;
                if (rng.bounded(4) == 0) {
                    reply[4] = char(0x1F);
                    reply[5] = char(0x60);
                    reply[6] = reply[7] = 0;
                }
            }
            emit l->packetReceived(reply);
            QCoreApplication::processEvents();
        }
        // The watchdog brings every stuck dialogue back to idle, the window
        // is usable, and the same engine then reads a box that answers as if
        // nothing had happened.
        QVERIFY(QTest::qWaitFor([&] { return s.dialogueStep == 0; }, 2000));
        QVERIFY(ui.mainEnabled);
        QVERIFY(!ui.waitShown);
        // (Random identities may have made it a K306: connecting again starts afresh.)
        s.adoptLink(std::make_unique<SimLink>(&sim), 0);
        QVERIFY(s.waitIdle(5000));
        QVERIFY(!s.boxSilent());
        QCOMPARE(s.store.firmwareVersion, sim.store().firmwareVersion);
        QCOMPARE(std::memcmp(&s.store.picture, &sim.store().picture, sizeof s.store.picture), 0);
        QCOMPARE(std::memcmp(&s.store.wall, &sim.store().wall, sizeof s.store.wall), 0);
        QCOMPARE(s.store.modelFlags, uint8_t(0x84));
    }

    void randomAndCutFiles()
    {
        QRandomGenerator rng(777);
        SettingsStore base;
        base.setModelFlags(0x14);
        base.overlapCentre = 2560;
        base.resetAllWindows();
        const QByteArray good = settingsFileImage(base);
        for (int round = 0; round < 300; ++round) {
            QByteArray data = good.left(int(rng.bounded(good.size() + 1)));
            for (int k = int(rng.bounded(20)); k > 0 && !data.isEmpty(); --k)
                data[int(rng.bounded(data.size()))] = char(rng.bounded(256));
            if (rng.bounded(3) == 0 && data.size() > 6)
                data[5] = char(rng.bounded(9));  // any version
            SettingsFileHeader h;
            auto store = std::make_unique<SettingsStore>(base);
            if (parseSettingsFile(data, &h, nullptr)) {
                QVERIFY(data.size() >= requiredSettingsFileSize(h.version));
                applySettingsFile(*store, data, h);
                foldPairedWindows(*store);
            }
        }
    }
};

QTEST_MAIN(TestRobustness)
#include "test_robustness.moc"
