// Finding boxes and naming many of them: scan of loopback ranges with
// simulated boxes of each sort on their own addresses, the machine's own
// networks as computed (nothing sent), the box address from the environment,
// and info and a firmware update over a list of boxes.
#include "protocol/BoxScan.h"
#include "support/BoxProcesses.h"
#include "support/CliRun.h"
#include "support/FirmwareImages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mx;
using Run = mx::test::CliRun;

namespace {

using mx::test::binPath;
// Resolves a program name, such as the simulator started in bindRefused, to its path through
// binPath.
QString bin(const char* name) { return binPath(name); }

// Every CLI run gets the same 60000 limit passed to runCliProgram; env entries are NAME=value
// strings and are handed over as given, so tests can pass malformed values on purpose.
Run cli(const QStringList& args, const QStringList& env = {}) { return mx::test::runCliProgram(args, 60000, env); }

// Builds an expected ScanRange from literal text for comparisons. The reason text from
// parseScanRange is dropped, and on a parse failure a fixed fallback value is returned instead of
// the untouched r.
ScanRange range(const char* text)
{
    ScanRange r;
    QString why;
    return parseScanRange(QLatin1String(text), &r, &why) ? r : ScanRange{1, 0, -2};
}

} // namespace

// Simulated boxes are started once in initTestCase and shared by every slot. QtTest runs the slots
// in declaration order, and later slots depend on earlier ones: boxIdOfAScannedBox sets .8's box
// ID to 7, which infoOfAList then expects, and firmwareOfAList adds .20. Moving or skipping slots
// can therefore break later ones.
class TestCliScan : public QObject {
    Q_OBJECT

    mx::test::BoxProcesses m_sims;
    // Stays 0 until the first startBox, then holds the port from the most recent start. Each test
    // passes this one value for every address, so the scan and info tests rely on all simulators
    // sharing one port.
    quint16 m_port = 0;

    // The port is read even when the start fails, so m_port always reflects the set's current
    // port. The result is what initTestCase and the firmware tests QVERIFY.
    bool startBox(const QString& address, const QStringList& args)
    {
        const bool ok = m_sims.start(address, args);
        m_port = m_sims.port();
        return ok;
    }
    // Returns a simulator's log text. The tests search it for " RX " lines and count or compare
    // them, and firmwareOfAList compares its size before and after a run.
    QString logOf(const QString& address) const { return m_sims.logOf(address); }
    // Writes the given addresses to a file for --hosts. infoOfAList and firmwareOfAList expect one
    // output line per address in this order, plus a summary.
    QString hostsFile(const QStringList& addresses) { return m_sims.hostsFile(addresses); }

private slots:
    void initTestCase()
    {
        // .2 a box, .3 a K306, .4 silent, .5 sends junk, .6 nothing listens,
        // .7 refuses the connection, .8 a box of another model, .9 nothing.
        QVERIFY(startBox(QStringLiteral("127.0.0.2"), {}));
        // No simulator is started on .6 or .9, so nothing listens there. scanListsTheBoxes counts
        // them among the eight scanned addresses, and infoOfAList expects .6 to fail.
        QVERIFY(startBox(QStringLiteral("127.0.0.3"), {"--k306"}));
        QVERIFY(startBox(QStringLiteral("127.0.0.4"), {"--no-answer-after", "0"}));
        QVERIFY(startBox(QStringLiteral("127.0.0.5"), {"--garbage-every", "1"}));
        QVERIFY(startBox(QStringLiteral("127.0.0.7"), {"--refuse"}));
        // .8 differs from the default box at .2 in model flags, firmware and model code. Scans and
        // info expect MVX-2L, 0x22 and 240105 here, against MVX-4S, 0x14 and 231017 at .2.
        QVERIFY(startBox(QStringLiteral("127.0.0.8"), {"--model-flags", "0x22", "--firmware", "240105", "--model-code", "MVX-2L"}));
    }

    // Stops every simulator, including .20 and .21, which later slots start through startBox.
    void cleanupTestCase() { m_sims.stopAll(); }

    // Rows that should fail leave first and last empty; the test never reads them for those rows.
    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("one address") << "127.0.0.5" << true << "127.0.0.5" << "127.0.0.5";
        QTest::newRow("a /24 without network and broadcast") << "127.0.0.77/24" << true << "127.0.0.1" << "127.0.0.254";
        QTest::newRow("a /16, the widest") << "127.5.0.0/16" << true << "127.5.0.1" << "127.5.255.254";
        // A /32 keeps its single address rather than dropping network and broadcast, which would
        // leave nothing.
        QTest::newRow("a /32") << "127.0.0.9/32" << true << "127.0.0.9" << "127.0.0.9";
        // The dash replaces only the last octet: 10-20 covers eleven addresses in 127.0.0.x.
        QTest::newRow("a dash range") << "127.0.0.10-20" << true << "127.0.0.10" << "127.0.0.20";
        QTest::newRow("wider than a /16") << "10.0.0.0/15" << false << "" << "";
        QTest::newRow("prefix past 32") << "127.0.0.1/33" << false << "" << "";
        QTest::newRow("dash range backwards") << "127.0.0.20-10" << false << "" << "";
        QTest::newRow("dash range past 255") << "127.0.0.20-256" << false << "" << "";
        QTest::newRow("three numbers") << "127.0.1" << false << "" << "";
        QTest::newRow("octet too large") << "127.0.0.256" << false << "" << "";
        QTest::newRow("a name") << "boxes.local" << false << "" << "";
    }
    // For a rejected row, the reason must quote the input text, so a user sees which of several
    // ranges was wrong.
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        ScanRange r;
        QString why;
        QCOMPARE(parseScanRange(text, &r, &why), ok);
        if (!ok) {
            QVERIFY(why.contains(text));
            return;
        }
        QFETCH(QString, first);
        QFETCH(QString, last);
        // The bounds are compared as dotted text through QHostAddress, so first and last must be
        // host-order IPv4 values QHostAddress accepts.
        QCOMPARE(QHostAddress(r.first).toString(), first);
        QCOMPARE(QHostAddress(r.last).toString(), last);
    }

    // Ranges that share an address are scanned as one; the note names the
    // first two that do. Ranges that only touch share nothing.
    void overlapNotes_data()
    {
        QTest::addColumn<QString>("ranges");
        QTest::addColumn<QString>("note");
        // Two separate ranges with a gap between them produce an empty note.
        QTest::newRow("apart") << "127.0.0.2-3 127.0.0.9" << "";
        QTest::newRow("touching") << "127.0.0.2-3 127.0.0.4-9 127.0.1.0/24" << "";
        // A duplicate single address gets its own wording, "is given twice", instead of the
        // "ranges ... overlap" form.
        QTest::newRow("the same address twice") << "127.0.0.5 127.0.0.5" << "127.0.0.5 is given twice; each address is asked once";
        QTest::newRow("a range inside a network")
            << "127.0.0.0/24 127.0.0.5-9" << "the ranges 127.0.0.0/24 and 127.0.0.5-9 overlap; each address is asked once";
        QTest::newRow("the last two of three")
            << "127.0.0.1, 127.0.0.3 127.0.0.2-3" << "the ranges 127.0.0.3 and 127.0.0.2-3 overlap; each address is asked once";
    }
    void overlapNotes()
    {
        QFETCH(QString, ranges);
        QFETCH(QString, note);
        QList<ScanRange> parsed;
        QString why;
        // On a parse failure the reason text becomes the failure message, so a broken row shows
        // why it was refused.
        QVERIFY2(parseScanRanges(ranges, &parsed, &why), qPrintable(why));
        QCOMPARE(scanOverlapNote(parsed), note);
    }

    // What a scan without a range would look at, computed from a list of
    // interfaces: nothing is sent.
    void machineNetworks()
    {
        // The lambda builds an InterfaceAddress, up and not loopback by default, named eth0. A
        // prefix of -1 stands for an interface without a netmask.
        auto ip = [](const char* a, int prefix, bool up = true, bool loopback = false, const char* name = "eth0") {
            return InterfaceAddress{QLatin1String(name), up, loopback, Ipv4Address(QLatin1String(a)), prefix};
        };
        QStringList notes;
        const QList<ScanRange> got = localScanRanges(
            {
                ip("127.0.0.1", 8, true, true, "lo"),                // loopback: left out
                ip("192.168.5.77", 24),                              // a /24 as it is
                ip("192.168.5.80", 24, true, false, "eth0:1"),       // the same network once
                ip("10.1.2.3", 8, true, false, "wlan0"),             // capped at the /22 around the address
                ip("172.17.0.1", 16, false, false, "docker0"),       // down: left out
                ip("100.64.1.9", 20, true, false, "tun0"),           // a /20: capped too
                ip("198.51.100.7", -1, true, false, "ppp0"),         // no netmask: the address alone
                ip("198.51.100.9", 30, true, false, "p2p0"),         // narrower than the cap: as it is
            },
            &notes);
        // The list order matters: results come back in interface order, with the merged eth0:1
        // entry producing no range of its own.
        const QList<ScanRange> want = {range("192.168.5.0/24"), range("10.1.0.0/22"), range("100.64.0.0/22"),
                                       range("198.51.100.7/32"), range("198.51.100.8/30")};
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < want.size(); ++i)
            QVERIFY2(got[i] == want[i], qPrintable(got[i].text() + QStringLiteral(" != ") + want[i].text()));
        QCOMPARE(got[1].text(), QStringLiteral("10.1.0.0/22"));
        // A /22 has 1024 addresses; without network and broadcast that leaves 1022 to ask, the
        // count a scan without a range would spend on wlan0.
        QCOMPARE(got[1].count(), 1022u);
        // One note per resulting range. The note for the capped wlan0 range must name the
        // interface and its original /8, so a user can tell the range was narrowed.
        QCOMPARE(notes.size(), got.size());
        QVERIFY2(notes[1].contains(QStringLiteral("wlan0")) && notes[1].contains(QStringLiteral("/8")), qPrintable(notes[1]));
        // An address of 127.0.0.0/8 on another interface is this machine too.
        QVERIFY(localScanRanges({ip("127.0.1.1", 8, true, false, "eth9")}).isEmpty());
    }

    void scanListsTheBoxes()
    {
        QElapsedTimer t;
        t.start();
        const Run r = cli({"scan", "127.0.0.2-9", "--port", QString::number(m_port), "--timeout", "1500", "--jobs", "4",
                           "--json"});
        const qint64 took = t.elapsed();
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        const QJsonArray boxes = root["boxes"].toArray();
        // Only .2, .3 and .8 count as boxes, and the array is ordered by address, so index 0, 1
        // and 2 match the three in turn.
        QCOMPARE(boxes.size(), 3);
        const QJsonObject a = boxes[0].toObject(), k = boxes[1].toObject(), b = boxes[2].toObject();
        QCOMPARE(a["address"].toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(a["port"].toInt(), int(m_port));
        QCOMPARE(a["model_code"].toString(), QStringLiteral("MVX-4S"));
        QCOMPARE(a["model_flags"].toString(), QStringLiteral("0x14"));
        QCOMPARE(a["window_count"].toInt(), 4);
        // firmware is compared with toInt, so the JSON must hold a number, not a string.
        QCOMPARE(a["firmware"].toInt(), 231017);  // a number, as info prints it
        QCOMPARE(a["box_id"].toInt(), 0);
        QCOMPARE(a["kind"].toInt(), 0);
        QCOMPARE(k["address"].toString(), QStringLiteral("127.0.0.3"));
        // .3, started with --k306, reports kind 3 where the default box at .2 reports 0.
        QCOMPARE(k["kind"].toInt(), 3);
        QCOMPARE(b["address"].toString(), QStringLiteral("127.0.0.8"));
        QCOMPARE(b["model_code"].toString(), QStringLiteral("MVX-2L"));
        QCOMPARE(b["model_flags"].toString(), QStringLiteral("0x22"));
        QCOMPARE(b["firmware"].toInt(), 240105);
        // The five counts add up to the eight addresses scanned: 3 boxes, 1 silent, 2 refusing, 1
        // declined and 1 not a box.
        QCOMPARE(root["scanned"].toInt(), 8);
        QCOMPARE(root["silent"].toInt(), 1);
        QCOMPARE(root["refusing"].toInt(), 2);
        QCOMPARE(root["declined"].toInt(), 1);
        QCOMPARE(root["not_a_box"].toInt(), 1);
        // Two rounds of 4 addresses, each at most a connect and two replies.
        QVERIFY2(took < 4 * (2 * 3 * 1500 + 1000), qPrintable(QString::number(took)));

        // Nothing beyond the identity reached any box, and every connection was closed.
        for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.7", "127.0.0.8"}) {
            // The test loops over every started simulator, including the silent, junk and refusing
            // ones: each must have received the first request and seen the client disconnect.
            const QString log = logOf(QLatin1String(address));
            QVERIFY2(log.contains(QStringLiteral("RX 00000001")), qPrintable(address + log));
            QVERIFY2(log.contains(QStringLiteral("client disconnected")), qPrintable(address + log));
            // Each " RX " line holds an eight-character code right after the marker. Only the two
            // codes below may appear, so any other request sent during a scan fails the test with
            // the offending line.
            for (const QString& line : log.split(QLatin1Char('\n'))) {
                const int rx = line.indexOf(QStringLiteral(" RX "));
                if (rx < 0)
                    continue;
                const QString code = line.mid(rx + 4, 8);
                QVERIFY2(code == QStringLiteral("00000001") || code == QStringLiteral("00006001"),
                         qPrintable(QLatin1String(address) + QStringLiteral(": ") + line.left(80)));
            }
        }
        // A box that refused the connection, or sent junk, is asked nothing more.
        QVERIFY(!logOf(QStringLiteral("127.0.0.7")).contains(QStringLiteral("RX 00006001")));
        // .5 sent junk, so after reading it the scan must not send the second code it sends to
        // real boxes.
        QVERIFY(!logOf(QStringLiteral("127.0.0.5")).contains(QStringLiteral("RX 00006001")));

        // The list for people: one line per box, the counts on stderr.
        const Run text = cli({"scan", "127.0.0.2-9", "--port", QString::number(m_port), "--timeout", "1500"});
        QCOMPARE(text.code, 0);
        // Without --json, stdout holds only one line per box, so the empty-line split must give
        // exactly three.
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].startsWith(QStringLiteral("127.0.0.3:%1").arg(m_port)) && lines[1].contains(QStringLiteral("K306")),
                 qPrintable(lines[1]));
        // The summary on stderr names only the silent and refusing counts alongside the totals.
        QVERIFY2(text.err.contains(QStringLiteral("8 addresses, 3 boxes found; 1 silent, 2 refusing")), qPrintable(text.err));
    }

    // The box ID comes from the identity read-out, as the box holds it.
    // Ranges that overlap ask each address once: every box is listed once.
    void overlappingRangesListABoxOnce()
    {
        const Run r = cli({"scan", "127.0.0.2-3", "127.0.0.2", "127.0.0.3/32", "--port", QString::number(m_port),
                           "--timeout", "1500", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(root["boxes"].toArray().size(), 2);
        QCOMPARE(root["scanned"].toInt(), 2);
        // Said once, as a note: the scan itself is what was asked for.
        QCOMPARE(r.err.count(QStringLiteral("note: ")), 1);
        QVERIFY2(r.err.contains(QStringLiteral("note: the ranges 127.0.0.2-3 and 127.0.0.2 overlap; each address is asked once\n")),
                 qPrintable(r.err));
    }

    // Writes box ID 7 to .8 through set BID, then expects the scan to report it. The value stays
    // on the simulator for the rest of the run, and infoOfAList relies on it.
    void boxIdOfAScannedBox()
    {
        const QString port = QString::number(m_port);
        QCOMPARE(cli({"--host", "127.0.0.8", "--port", port, "--timeout", "3000", "set", "BID", "7"}).code, 0);
        const Run r = cli({"scan", "127.0.0.8", "--port", port, "--timeout", "1500", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonArray boxes = QJsonDocument::fromJson(r.out.toUtf8()).object()["boxes"].toArray();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].toObject()["box_id"].toInt(), 7);
    }

    // A /24 where nothing listens ends well within its bound, and exits 0.
    void emptyRangeIsBounded()
    {
        QElapsedTimer t;
        t.start();
        // No --timeout is given here, so the scan's default applies to all 254 hosts of the /24.
        const Run r = cli({"scan", "127.0.99.0/24", "--port", QString::number(m_port), "--json"});
        const qint64 took = t.elapsed();
        QCOMPARE(r.code, 0);
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(root["boxes"].toArray().size(), 0);
        QCOMPARE(root["scanned"].toInt(), 254);
        // Bound: 300 * 256 / 64 + 1000 = 2200. The check allows five times that, 11000, and the
        // figure is printed with qInfo so slow runs can be compared.
        qInfo("empty /24 scanned in %lld ms (bound %d ms)", took, 300 * 256 / 64 + 1000);
        QVERIFY2(took < 5 * (300 * 256 / 64 + 1000), qPrintable(QString::number(took)));
    }

    // A simulated box listens on this machine only, never on a network.
    void bindRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("says");
        QTest::newRow("the factory address") << "192.168.0.100" << "not in 127.0.0.0/8";
        QTest::newRow("every address") << "0.0.0.0" << "not in 127.0.0.0/8";
        QTest::newRow("IPv6 loopback") << "::1" << "not in 127.0.0.0/8";
        QTest::newRow("no address") << "box" << "not an IPv4 address";
    }
    void bindRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, says);
        QProcess p;
        p.start(bin("morvex-boxsim"), {"--bind", address, "--port", "0"});
        // If the process is still running after 10000, the test fails here rather than hanging.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(says));
    }

    void scanUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("wider than a /16") << QStringList{"scan", "127.0.0.0/8"};
        QTest::newRow("not a range") << QStringList{"scan", "127.0.0.1..9"};
        QTest::newRow("too many jobs") << QStringList{"scan", "127.0.0.1", "--jobs", "257"};
    }
    // Each usage error must exit 2 before anything reaches stdout, so scripts reading the JSON or
    // the box list get nothing partial.
    void scanUsage()
    {
        QFETCH(QStringList, args);
        const Run r = cli(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
    }

    // The box from the environment; the options still have the last word.
    void environmentDefaults()
    {
        const QString port = QString::number(m_port);
        // With no --host or --port, both come from MORVEX_HOST and MORVEX_PORT, and info reaches
        // .8.
        Run r = cli({"info", "--timeout", "3000"}, {"MORVEX_HOST=127.0.0.8", "MORVEX_PORT=" + port});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("model code:   MVX-2L")), qPrintable(r.out));
        // --host overrides MORVEX_HOST, so info shows .2's MVX-4S instead of .8's MVX-2L.
        r = cli({"--host", "127.0.0.2", "info", "--timeout", "3000"}, {"MORVEX_HOST=127.0.0.8", "MORVEX_PORT=" + port});
        QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("model code:   MVX-4S")), qPrintable(r.out + r.err));
        // --port overrides MORVEX_PORT=1; without that override, the connection would go to port
        // 1.
        r = cli({"--port", port, "info", "--timeout", "3000"}, {"MORVEX_HOST=127.0.0.2", "MORVEX_PORT=1"});
        QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("model code:   MVX-4S")), qPrintable(r.out + r.err));
        // A non-numeric MORVEX_PORT is a usage error (exit 2) whose message names the variable.
        r = cli({"info"}, {"MORVEX_HOST=127.0.0.2", "MORVEX_PORT=eight"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("MORVEX_PORT")));
    }

    // The box's address as --host and MORVEX_HOST give it: read as the
    // window reads its address field, never the C library's old way (octal,
    // short forms), with a port of its own or not, and on one line.
    void boxAddresses_data()
    {
        // %P in any argument or environment entry is replaced with m_port before the run, since
        // the port is only known once the simulators are up.
        QTest::addColumn<QStringList>("args");  // %P: the boxes' port
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");      // in the output (exit 0) or the error
        const QStringList info{"--timeout", "3000", "info"};
        const QStringList port{"--port", "%P"};
        QTest::newRow("leading zeros are decimal") << port + QStringList{"--host", "127.0.0.008"} + info << QStringList{} << 0 << "MVX-2L";
        QTest::newRow("leading zeros never octal") << port + QStringList{"--host", "127.0.0.010"} + info << QStringList{} << 1 << "Can't link to 127.0.0.10,";
        QTest::newRow("short form") << port + QStringList{"--host", "127.8"} + info << QStringList{} << 2 << "--host: \"127.8\" is not an IPv4 address";
        // The single number would be read as an IPv4 address by old C library parsers; here it
        // must be refused and quoted.
        QTest::newRow("one number") << port + QStringList{"--host", "2130706440"} + info << QStringList{} << 2 << "\"2130706440\"";
        QTest::newRow("hexadecimal octet") << port + QStringList{"--host", "127.0.0.0x8"} + info << QStringList{} << 2 << "\"127.0.0.0x8\"";
        QTest::newRow("short form from the environment") << port + info << QStringList{"MORVEX_HOST=127.8"} << 2 << "MORVEX_HOST: \"127.8\"";
        QTest::newRow("address and port") << QStringList{"--host", "127.0.0.8:%P"} + info << QStringList{} << 0 << "MVX-2L";
        QTest::newRow("address and port from the environment") << info << QStringList{"MORVEX_HOST=127.0.0.2:%P"} << 0 << "MVX-4S";
        // A port written in MORVEX_HOST wins over MORVEX_PORT=1.
        QTest::newRow("a port in the address beats MORVEX_PORT") << info << QStringList{"MORVEX_HOST=127.0.0.2:%P", "MORVEX_PORT=1"} << 0 << "MVX-4S";
        // A port given both in --host and with --port is refused rather than picking one.
        QTest::newRow("port twice") << port + QStringList{"--host", "127.0.0.8:%P"} + info << QStringList{} << 2 << "give the port once";
        QTest::newRow("IPv6 port without brackets") << QStringList{"--host", "[::1:%P"} + info << QStringList{} << 2 << "--host:";
        // The newline must come back escaped as a backslash-n in the message, keeping the error on
        // one line.
        QTest::newRow("a newline in MORVEX_HOST") << port + info << QStringList{"MORVEX_HOST=127.0.0.2\nforged line"} << 2 << "127.0.0.2\\nforged line";
        QTest::newRow("empty MORVEX_PORT") << info << QStringList{"MORVEX_HOST=127.0.0.2", "MORVEX_PORT="} << 2 << "MORVEX_PORT needs a number";
    }
    void boxAddresses()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(int, code);
        QFETCH(QString, says);
        const QString port = QString::number(m_port);
        for (QString& a : args)
            a.replace(QLatin1String("%P"), port);
        for (QString& e : env)
            e.replace(QLatin1String("%P"), port);
        const Run r = cli(args, env);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)));
        // A successful run is checked on stdout and a failed one on stderr, because success prints
        // the info and failure only the error.
        QVERIFY2((code == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
        if (code != 0) {
            // One message, on one line.
            QCOMPARE(r.err.count(QStringLiteral("error:")), 1);
            // Exactly one "error:" appears, and the newline count is two for exit 2 and one for
            // exit 1, so no value can split the message over extra lines.
            QVERIFY2(r.err.count(QLatin1Char('\n')) == (code == 2 ? 2 : 1), qPrintable(r.err));
        }
    }

    void infoOfAList()
    {
        // .6 has no simulator, so exactly one box of the four fails, making the exit code 1.
        const QString hosts = hostsFile({"127.0.0.2", "127.0.0.3", "127.0.0.6", "127.0.0.8"});
        Run r = cli({"info", "--hosts", hosts, "--timeout", "3000"});
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Four per-box lines, in the order of the hosts file, then one summary line.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[0].startsWith(QStringLiteral("ok")) && lines[0].contains(QStringLiteral("MVX-4S  box ID 0  firmware 231017  4 windows")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("FAILED")) && lines[2].contains(QStringLiteral("127.0.0.6")), qPrintable(lines[2]));
        QVERIFY2(lines[3].contains(QStringLiteral("MVX-2L  box ID 7")) && lines[3].contains(QStringLiteral("2 windows")), qPrintable(lines[3]));
        QVERIFY2(lines[4].contains(QStringLiteral("3 of 4 boxes ok, 1 failed")), qPrintable(lines[4]));

        r = cli({"info", "--hosts", hosts, "--timeout", "3000", "--json"});
        QCOMPARE(r.code, 1);
        const QJsonArray boxes = QJsonDocument::fromJson(r.out.toUtf8()).object()["boxes"].toArray();
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes[0].toObject()["model_code"].toString(), QStringLiteral("MVX-4S"));
        QCOMPARE(boxes[0].toObject()["window_count"].toInt(), 4);
        QCOMPARE(boxes[0].toObject()["box_id"].toInt(), 0);
        // The firmware value is turned into text through QVariant, so the check passes whether the
        // JSON holds it as a number or as a string.
        QCOMPARE(boxes[3].toObject()["firmware"].toVariant().toString(), QStringLiteral("240105"));
        QCOMPARE(boxes[2].toObject()["status"].toString(), QStringLiteral("failed"));
        // A failed box carries a status of "failed" and a non-empty reason.
        QVERIFY(!boxes[2].toObject()["reason"].toString().isEmpty());
    }

    // Every box of the list gets the image; the one that reports a wrong
    // checksum is named with the box's words, the others are done, and
    // each box's log shows the transfer's steps up to its end.
    void firmwareOfAList()
    {
        // .20, started here with --bad-checksum, lives until cleanupTestCase. The hosts file puts
        // it second, so its FAILED line is expected at index 1.
        QVERIFY(startBox(QStringLiteral("127.0.0.20"), {"--bad-checksum"}));
        const QString image = m_sims.dir() + QStringLiteral("/image.BIN");
        // The image is 0x18000 bytes from firmwareBytes, and the command must accept it. The
        // 0x1000-byte file below is refused before any box is contacted.
        QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(0x18000)));
        const QString hosts = hostsFile({"127.0.0.2", "127.0.0.20", "127.0.0.3", "127.0.0.8"});
        // Two jobs run at once, but the output lines still follow the hosts file order; the test
        // indexes them by position.
        Run r = cli({"firmware", "--hosts", hosts, image, "--timeout", "3000", "--jobs", "2"});
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        // Indexes 0, 2 and 3 are .2, .3 and .8, each of which must report the checksum as
        // confirmed.
        for (int ok : {0, 2, 3})
            QVERIFY2(lines[ok].startsWith(QStringLiteral("ok")) && lines[ok].contains(QStringLiteral("confirmed the checksum")),
                     qPrintable(lines[ok]));
        // The failure line quotes the box's own message rather than a text of the CLI's own.
        QVERIFY2(lines[1].startsWith(QStringLiteral("FAILED  127.0.0.20:")) && lines[1].contains(QStringLiteral("Process Error!!")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[4] == QStringLiteral("firmware: 3 of 4 boxes ok, 1 failed"), qPrintable(lines[4]));
        // The main image went out whole to each box, ended by the check of
        // its sum; the failing box got it once (never retried) and no reboot.
        for (const char* address : {"127.0.0.2", "127.0.0.20", "127.0.0.3", "127.0.0.8"}) {
            const QString log = logOf(QLatin1String(address));
            QVERIFY2(log.contains(QStringLiteral("RX 00000011")) && log.contains(QStringLiteral("RX 00000012")) &&
                         log.contains(QStringLiteral("RX 00000013")),
                     address);
            // Each box must log the first of the three codes exactly once, so a failing box is not
            // retried within this run. The count is taken before the JSON run below adds more log
            // entries.
            QCOMPARE(log.count(QStringLiteral("RX 00000011")), 1);
        }
        // The failing box must never receive the fourth code, while a box that succeeded, .2,
        // does.
        QVERIFY(!logOf(QStringLiteral("127.0.0.20")).contains(QStringLiteral("RX 00000014")));
        QVERIFY(logOf(QStringLiteral("127.0.0.2")).contains(QStringLiteral("RX 00000014")));

        // The JSON run repeats the update on the same boxes and checks the command name, the
        // failed count and the per-box status by position.
        r = cli({"firmware", "--hosts", hosts, image, "--timeout", "3000", "--json"});
        QCOMPARE(r.code, 1);
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(root["command"].toString(), QStringLiteral("firmware"));
        QCOMPARE(root["failed"].toInt(), 1);
        QCOMPARE(root["boxes"].toArray()[1].toObject()["status"].toString(), QStringLiteral("failed"));
        QCOMPARE(root["boxes"].toArray()[2].toObject()["status"].toString(), QStringLiteral("ok"));

        // A file the window would refuse touches no box.
        const QString bad = m_sims.dir() + QStringLiteral("/bad.BIN");
        QVERIFY(mx::test::writeFile(bad, mx::test::firmwareBytes(0x1000)));
        // The log size of .2 is taken before the run. An unchanged size afterwards shows the
        // refused file made no contact with any box.
        const int before = logOf(QStringLiteral("127.0.0.2")).size();
        r = cli({"firmware", "--hosts", hosts, bad, "--timeout", "3000"});
        // The file is refused before any connection, with exit code 3 and the window's wording on
        // stderr.
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QStringLiteral("File Format error !!!")), qPrintable(r.err));
        QCOMPARE(logOf(QStringLiteral("127.0.0.2")).size(), before);
    }

    // A box in its loader answers only the firmware commands: a list updates
    // it as a single firmware run does.
    void firmwareOfAListReachesALoader()
    {
        // .21 answers only the firmware commands, so any identity or info step the list run needed
        // first would fail this box.
        QVERIFY(startBox(QStringLiteral("127.0.0.21"), {"--firmware-only"}));
        const QString image = m_sims.dir() + QStringLiteral("/image.BIN");
        // The image is rewritten at the same path used by firmwareOfAList, so this slot does not
        // depend on that file being left behind.
        QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(0x18000)));
        // With a timeout of 1000 and two boxes, the run must exit 0: the loader box has to
        // succeed, not merely be reported.
        const Run r = cli({"firmware", "--hosts", hostsFile({"127.0.0.21", "127.0.0.2"}), image, "--timeout", "1000"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // lines.value(0) returns an empty string when stdout is empty, so a missing line fails the
        // check instead of indexing past the list.
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("ok")) && lines.value(0).contains(QStringLiteral("confirmed the checksum")),
                 qPrintable(r.out));
        // The loader's log must show the code that ends the transfer, proving the update reached
        // its end there too.
        QVERIFY(logOf(QStringLiteral("127.0.0.21")).contains(QStringLiteral("RX 00000013")));
    }
};

// QTEST_MAIN runs the private slots in the order they are declared, which the shared simulator
// state above depends on.
QTEST_MAIN(TestCliScan)
#include "test_cli_scan.moc"
