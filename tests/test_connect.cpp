// Connecting and disconnecting the window, end to end over TCP on 127.0.0.1.
#include "link/UsbLock.h"
#include "protocol/Tunables.h"
#include "protocol/UsbBoxes.h"
#include "tests/support/GuiHarness.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimThread.h"
#include "tests/support/StallServer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <climits>
#include <cstring>

using namespace mx;
using mx::test::GuiHarness;

namespace {
// Waits up to 5 s for the link to come up and then up to 5 s for the session to go idle; either
// timeout returns false, so callers wrap it in QVERIFY.
bool connectAndRead(GuiHarness& h, quint16 port)
{
    h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), port);
    if (!QTest::qWaitFor([&] { return h.session().linkUp(); }, 5000))
        return false;
    return h.session().waitIdle(5000);
}

QString caption(GuiHarness& h, const char* name)
{
    // A missing button yields an empty caption, so a compare fails instead of dereferencing null.
    auto* b = h.find<QAbstractButton>(QLatin1String(name));
    return b ? b->text() : QString();
}
} // namespace

class TestConnect : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test; the short bounds keep failure cases quick, and the 400 ms connect
    // timeout is the one quoted in the no-answer message.
    void init()
    {
        GuiHarness::quickTimings();
        tunables().replyBoundMs = 1000;
        tunables().connectTimeoutMs = 400;
        // The process id in the lock name keeps two test processes running at once from sharing
        // one USB lock.
        tunables().usbLockName = QStringLiteral("morvex-test-%1").arg(QCoreApplication::applicationPid());
    }

    void connectReadAndDisconnect()
    {
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        GuiHarness h;
        h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
        // Right after connectTo the caption already reads Connecting; QTRY then waits for the link
        // to finish.
        QCOMPARE(caption(h, "LinkBtn"), QStringLiteral("Connecting"));
        QTRY_COMPARE(caption(h, "LinkBtn"), QStringLiteral("Disconnect"));
        QVERIFY(h.session().waitIdle(5000));
        const QList<QByteArray> sent = sim.received();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(codeOf(sent.first()), cmd::Identify);
        // The read-out starts with Identify and reads the grid levels exactly four times.
        QVERIFY(sim.receivedWithCode(cmd::ReadGridLevels).size() == 4);
        // The USB choice is disabled while linked and comes back once the link is down.
        QVERIFY(h.find<QRadioButton>(QStringLiteral("RBUSB"))->isEnabled() == false);

        h.click(QStringLiteral("LinkBtn"));
        QTRY_COMPARE(caption(h, "LinkBtn"), QStringLiteral("Connect"));
        QVERIFY(!h.session().linkUp());
        // Disconnecting resets the dialogue step to 0.
        QCOMPARE(h.session().dialogueStep, 0u);
        QVERIFY(h.find<QRadioButton>(QStringLiteral("RBUSB"))->isEnabled());
        // The box was tidied up before the link closed.
        QTRY_COMPARE(sim.received().last().mid(8, 12), QByteArray("s00EBC+001\r\n"));
        // A clean connect and disconnect shows no messages.
        QVERIFY(h.texts().isEmpty());
    }

    void refusedAndTimedOut_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::newRow("refused") << false;
        QTest::newRow("no answer") << true;
    }
    void refusedAndTimedOut()
    {
        QFETCH(bool, stall);
        StallServer stallServer;
        quint16 port = 0;
        // The stall row connects to the StallServer's port and expects the 400 ms no-answer text.
        if (stall) {
            QVERIFY(stallServer.start());
            port = stallServer.port();
        } else {
            // The probe listens only to get a free port; it is destroyed at the end of this block,
            // so nothing listens there when the window connects and the attempt is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        GuiHarness h;
        h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), port);
        QTRY_VERIFY_WITH_TIMEOUT(!h.texts().isEmpty(), 5000);
        // The host, the port and why.
        const QString why = stall ? QStringLiteral("No answer within 400 ms.") : QStringLiteral("Connection refused.");
        // Exactly one message is shown, naming the port picked above.
        QCOMPARE(h.texts(), QStringList{QStringLiteral("Can't link to 127.0.0.1, port %1: %2").arg(port).arg(why)});
        QCOMPARE(caption(h, "LinkBtn"), QStringLiteral("Connect"));
        QVERIFY(!h.session().linkUp());
    }

    void boxClosingTheConnectionTakesTheLinkDown()
    {
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x04); });
        GuiHarness h;
        QVERIFY(connectAndRead(h, sim.port()));
        // dropClient closes the connection from the box's side while the window is idle.
        sim.run([](BoxSim& b) { b.dropClient(); });
        QTRY_VERIFY(!h.session().linkUp());
        QCOMPARE(caption(h, "LinkBtn"), QStringLiteral("Connect"));
        QVERIFY(!h.texts().isEmpty());
    }

    void silentBoxDoesNotHoldTheWindow()
    {
        // This overrides the 1000 ms set in init for this test only, since init runs again before
        // the next.
        tunables().replyBoundMs = 300;
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x14);
            BoxSim::Faults f;
            // The box goes silent after five packets, partway through the read-out.
            f.noAnswerAfter = 5;
            b.setFaults(f);
        });
        GuiHarness h;
        h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(!h.texts().isEmpty(), 5000);
        QVERIFY(h.texts().first().contains(QStringLiteral("does not answer")));
        // After the timeout the dialogue step is back at 0 and the window stays enabled.
        QCOMPARE(h.session().dialogueStep, 0u);
        QVERIFY(h.main().isEnabled());
        // Disconnecting a box that no longer answers completes.
        h.click(QStringLiteral("LinkBtn"));
        QTRY_COMPARE(caption(h, "LinkBtn"), QStringLiteral("Connect"));
    }

    void secondInstanceCannotTakeUsb()
    {
        GuiHarness h;
        // One fake USB box is made; its node gives the lock name taken below.
        const QStringList nodes = h.fakeUsbBoxes(1);
        h.click(QStringLiteral("RBTCP"));  // lets go of what the window took at its start
        UsbLock other;
        // Holding the box's lock from here occupies it as another running instance would.
        QVERIFY(other.tryAcquire(usbBoxLockName(nodes[0])));
        auto* usb = h.find<QRadioButton>(QStringLiteral("RBUSB"));
        auto* tcp = h.find<QRadioButton>(QStringLiteral("RBTCP"));
        h.click(QStringLiteral("RBUSB"));
        QVERIFY(h.texts().contains(QStringLiteral("USB mode already used by another programe!! ")));
        // The refusal leaves TCP selected and USB unchecked.
        QVERIFY(tcp->isChecked());
        QVERIFY(!usb->isChecked());
        // The lock is released so it is not left held after the test.
        other.release();
    }

    void saveAndLoadThroughTheWindow()
    {
        // The temporary directory and the saved file are removed when the test ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("w.BSF"));
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x22);
            b.setPatternFill(true);
        });
        GuiHarness h;
        // chooseFile is replaced so no dialog opens; it returns the same path for save and load.
        h.main().settingsFiles().chooseFile = [&](bool) { return file; };
        QVERIFY(connectAndRead(h, sim.port()));
        h.click(QStringLiteral("BtnSaveSetting"));
        QVERIFY(QFile::exists(file));
        h.click(QStringLiteral("LinkBtn"));
        QTRY_VERIFY(!h.session().linkUp());

        // Offline: the window takes the file's model.
        GuiHarness offline;
        offline.main().settingsFiles().chooseFile = [&](bool) { return file; };
        offline.click(QStringLiteral("BtnLoadSetting"));
        // With no link, the load takes the file's model flags and the stored overlap centre.
        QCOMPARE(offline.session().store.modelFlags, uint8_t(0x22));
        QCOMPARE(offline.session().store.overlapCentre, 1800u);
        // The first 48 bytes of the picture store match what the connected window saved.
        QCOMPARE(std::memcmp(&offline.session().store.picture, &h.session().store.picture, 48), 0);
        QVERIFY(!offline.find<QWidget>(QStringLiteral("BtnWin3"))->isEnabled());
        // No message mentions File, so the offline load raised no model refusal.
        QVERIFY(!offline.texts().join(QLatin1Char('|')).contains(QStringLiteral("File")));

        // Connected to a box of another class: refused, nothing changes.
        SimThread other([](BoxSim& b) { b.setModelFlags(0x14); });
        GuiHarness h2;
        h2.main().settingsFiles().chooseFile = [&](bool) { return file; };
        QVERIFY(connectAndRead(h2, other.port()));
        h2.click(QStringLiteral("BtnLoadSetting"));
        // (Several windows in one test process: all but the first also report the USB lock.)
        QCOMPARE(h2.texts().last(), QStringLiteral("File is not for this Model!!"));
        // The refused load sends no block write to the box.
        QVERIFY(other.receivedWithCode(cmd::BlockWrite).isEmpty());
    }
};

QTEST_MAIN(TestConnect)
#include "test_connect.moc"
