// "Copy diagnostic report" in the window, connected to the simulated box:
// the report on the clipboard holds the versions, the link's counts and
// the last 50 packets, the newest of them the last one the box received.
#include "support/GuiHarness.h"
#include "support/SimThread.h"

#include "protocol/DiagnosticReport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

class TestDiagnosticReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GuiHarness::quickTimings(); }

    void copiedFromTheWindow()
    {
        // The simulator reports firmware 240105, and the report must quote this same number.
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x22);
            b.setFirmwareVersion(240105);
        });
        GuiHarness h;
        QVERIFY(h.connectLocal(sim.port()));
        // waitAnswered lets the exchange finish, so the counts and the packet log are complete
        // when the report is taken.
        QVERIFY(h.waitAnswered());
        auto* action = h.main().findChild<QAction*>(QStringLiteral("ActCopyDiagnosticReport"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Copy diagnostic report"));
        QVERIFY(h.main().actions().contains(action));  // offered by the window's context menu
        // The clipboard is cleared first, so any text read after trigger can only come from the
        // action.
        QGuiApplication::clipboard()->clear();
        action->trigger();
        const QString report = QGuiApplication::clipboard()->text();
        QVERIFY(report.contains(QStringLiteral("box firmware: 240105")));
        QVERIFY(report.contains(QStringLiteral("state:        up (Ethernet)")));
        QVERIFY(report.contains(QStringLiteral("connects:     1 ok, 0 failed")));
        QVERIFY(report.contains(QStringLiteral("[last 50 packets]")));
        // Everything after the header is split into lines, with empty lines dropped. The log must
        // then hold exactly 50 of them.
        const QStringList packets = report.section(QStringLiteral("[last 50 packets]\n"), 1).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(packets.size(), 50);
        // Lines holding " > " are packets sent to the box. The last such line, after the marker,
        // must match the hex of the last packet the simulator received.
        const QString lastSent = packets.filter(QStringLiteral(" > ")).last().section(QStringLiteral(" > "), 1);
        QCOMPARE(lastSent, packetHex(sim.received().last()));
        QVERIFY(h.texts().contains(QStringLiteral("The diagnostic report is on the clipboard.")));
    }

    // packetHex always shows the first 8 bytes, then bytes up to the last non-zero one, and counts
    // the zeros after that. A packet of 512 zeros gives 8 bytes and "+504"; a non-zero byte at
    // index 9 gives 10 bytes and "+502". A 2-byte packet has no zero tail to count.
    void packetHexTrimsTheZeroTail_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("hex");
        QTest::newRow("head only") << QByteArray(512, '\0') << "00 00 00 00 00 00 00 00 (+504 zero bytes)";
        QByteArray p(512, '\0');
        p[4] = 0x01;
        p[9] = char(0xAB);
        QTest::newRow("a byte past the head") << p << "00 00 00 00 01 00 00 00 00 ab (+502 zero bytes)";
        QTest::newRow("short") << QByteArray("\x01\x02", 2) << "01 02";
    }
    void packetHexTrimsTheZeroTail()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, hex);
        QCOMPARE(packetHex(packet), hex);
    }
};

QTEST_MAIN(TestDiagnosticReport)
#include "test_diagnostic_report.moc"
