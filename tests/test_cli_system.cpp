// morvex-cli profile and network commands as a user runs them, against the
// simulated box: the bytes the box receives and the exit statuses.
#include "protocol/Codes.h"
#include "support/CliRun.h"
#include "support/SimThread.h"
#include "support/Wire.h"

#include <QTest>

using namespace mx;
using mx::test::bytes;
using mx::test::fromCode;

namespace {

using Run = mx::test::CliRun;

// Against the simulated box, with a short bound for a silent one.
Run cli(const SimThread* sim, QStringList args)
{
    // When a sim is given, the host, port and timeout options go in front of the words the test
    // passes, so the command words stay last and in their order; a null sim leaves args unchanged.
    if (sim)
        args = QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                           QString::number(sim->port()), QStringLiteral("--timeout"), QStringLiteral("2000")} +
               args;
    return mx::test::runCliProgram(args);
}

} // namespace

class TestCliSystem : public QObject {
    Q_OBJECT
private slots:
    void profileSaveThenLoad()
    {
        // The model flags are set when the box is built; run then changes the stored brightness
        // before the CLI connects, so the save has a known value to capture.
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        sim.run([](BoxSim& b) { b.store().picture[0].brightness = 33; });
        Run r = cli(&sim, {"profile", "save", "10"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("saved profile 10\n"));
        // value(0) takes the first Setting packet, or an empty array if none was sent, so a
        // missing packet fails the compare instead of crashing; bytes 8 to 19 hold the text
        // checked.
        QCOMPARE(fromCode(sim.received(), cmd::Setting).value(0).mid(8, 12), QByteArray("s00PFV+009\r\n"));

        // The brightness is moved away from 33 after the save, so the compare at the end shows the
        // load restored it.
        sim.run([](BoxSim& b) { b.store().picture[0].brightness = 77; });
        // The log is cleared so the packets checked below come from the load alone.
        sim.clearLog();
        r = cli(&sim, {"profile", "load", "10"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("loaded profile 10\n"));
        // As the indexing shows, the list runs from the first LoadProfile packet onward, so the
        // packets that follow it can be checked in order.
        const QList<QByteArray> chain = fromCode(sim.received(), cmd::LoadProfile);
        // More than four packets makes indexes 0 to 3 valid and requires at least one more after
        // Identify.
        QVERIFY(chain.size() > 4);
        QCOMPARE(chain[0].mid(8, 12), QByteArray("s00PFA+009\r\n"));
        QCOMPARE(codeOf(chain[1]), cmd::Setting);
        QCOMPARE(codeOf(chain[2]), cmd::ApplySettings);
        QCOMPARE(codeOf(chain[3]), cmd::Identify);
        QCOMPARE(int(sim.store().picture[0].brightness), 33);
    }

    void network_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("wire");  // bytes 8.. of the 0x6020 packet
        QTest::newRow("static") << QStringList{"network", "static", "10.9.8.7", "255.255.255.0", "10.9.8.1"}
                                << bytes({0, 10, 9, 8, 7, 255, 255, 255, 0, 10, 9, 8, 1});
        QTest::newRow("dhcp") << QStringList{"network", "dhcp"} << bytes({1});
    }
    void network()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, wire);
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x04); });
        const Run r = cli(&sim, args);
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("sent network configuration: ")));
        const QList<QByteArray> sent = sim.received();
        // The network packet must be the last one sent and sent only once, and its bytes from 8 on
        // must match the row.
        QCOMPARE(codeOf(sent.last()), cmd::NetworkConfig);
        QCOMPARE(fromCode(sent, cmd::NetworkConfig).size(), 1);
        QCOMPARE(sent.last().mid(8, wire.size()), wire);
        // The box's stored setting takes the same first byte, 0 or 1, that went over the wire.
        QCOMPARE(int(sim.store().networkSettings[0]), int(wire[0]));
    }

    // Wrong words are refused before anything is connected.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        // Both sides of the range 1 to 10 are refused, for load and for save.
        QTest::newRow("profile 0") << QStringList{"profile", "load", "0"} << "1 to 10";
        QTest::newRow("profile 11") << QStringList{"profile", "save", "11"} << "1 to 10";
        QTest::newRow("profile word") << QStringList{"profile", "delete", "2"} << "load or save";
        // The one line of a usage error names the command's forms.
        QTest::newRow("profile no number") << QStringList{"profile", "load"} << "profile load N | profile save N";
        // 256 is one past the largest octet; the message quotes the bad address as typed.
        QTest::newRow("octet 256") << QStringList{"network", "static", "10.0.0.256", "255.0.0.0", "10.0.0.1"}
                                   << "IP address \"10.0.0.256\"";
        QTest::newRow("mask 300") << QStringList{"network", "static", "10.0.0.2", "300.0.0.0", "10.0.0.1"}
                                  << "subnet mask";
        QTest::newRow("gateway missing") << QStringList{"network", "static", "10.0.0.2", "255.0.0.0"} << "network takes";
        QTest::newRow("dhcp with more") << QStringList{"network", "dhcp", "now"} << "network takes";
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        SimThread sim;
        const Run r = cli(&sim, args);
        // Usage errors exit with 2, apart from the 1 a failed exchange gives.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // The sim is still started, so any packet sent despite the error would be counted here.
        QCOMPARE(sim.receivedCount(), 0);
        QVERIFY(r.out.isEmpty());
    }

    // A box that stops answering after the read-out: the save is not
    // reported as done.
    void silentBoxIsAFailure()
    {
        // An info run against a fresh box of the same flags counts how many packets the read-out
        // takes.
        SimThread probe([](BoxSim& b) { b.setModelFlags(0x04); });
        QCOMPARE(cli(&probe, {"info"}).code, 0);
        const int readOut = probe.receivedCount();
        // The second box answers exactly that many packets and then stays silent, so the save's
        // own packets get no reply.
        SimThread sim([readOut](BoxSim& b) {
            b.setModelFlags(0x04);
            BoxSim::Faults f;
            f.noAnswerAfter = readOut;
            b.setFaults(f);
        });
        const Run r = cli(&sim, {"profile", "save", "2"});
        // The 2000 ms timeout from cli bounds the wait, and the run ends with status 1.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("did not answer")), qPrintable(r.err));
        QVERIFY(!r.out.contains(QStringLiteral("saved")));
    }
};

QTEST_MAIN(TestCliSystem)
#include "test_cli_system.moc"
