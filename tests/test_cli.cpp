// The command-line tool as a user runs it, against the simulated box.
#include "model/SettingsFile.h"
#include "protocol/Codes.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimThread.h"
#include "tests/support/CliProcess.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <QDir>
#include <sys/stat.h>

using namespace mx;
using mx::test::at;
using mx::test::cli;
using mx::test::Run;

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void setSendsOneSettingOnTheChosenWindow()
    {
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        const Run r = cli(at(sim, {"--trace", "set", "BRI", "80", "--window", "2"}));
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains(QStringLiteral("> ")));  // packets traced
        const QList<QByteArray> sent = sim.received();
        int select = -1, setting = -1;
        for (int i = 0; i < sent.size(); ++i) {
            if (codeOf(sent[i]) == cmd::SelectWindow && byteOf(sent[i], 8) == 1 && select < 0)
                select = i;
            if (codeOf(sent[i]) == cmd::Setting && sent[i].mid(8, 12) == QByteArray("s00BRI+080\r\n"))
                setting = i;
        }
        QVERIFY(select >= 0);
        QVERIFY(setting > select);
        // Every packet on the wire is one 512-byte block with the reserved word 0.
        for (const QByteArray& p : sent) {
            QCOMPARE(p.size(), 512);
            QCOMPARE(p.left(4), QByteArray(4, '\0'));
        }
        // The disconnect tidied the box up (a warp/blend model) and ended with blending on.
        QCOMPARE(sent.last().mid(8, 12), QByteArray("s00EBC+001\r\n"));
        QCOMPARE(sim.store().picture[1].brightness, uint8_t(80));
    }

    void infoPrintsTheBox()
    {
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x22);
            b.setFirmwareVersion(240105);
        });
        const Run r = cli(at(sim, {"info"}));
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("model flags:  0x22")));
        QVERIFY(r.out.contains(QStringLiteral("windows:      2")));
        QVERIFY(r.out.contains(QStringLiteral("firmware:     240105")));
        QVERIFY(r.out.contains(QStringLiteral("network:")));
    }

    void saveInspectLoad()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("box.BSF"));
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x14);
            b.setPatternFill(true);
        });
        QCOMPARE(cli(at(sim, {"save", file})).code, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        QCOMPARE(saved.size(), kSettingsFileSize);
        // The file holds the box's records (apart from the loader's conversions).
        const SettingsStore box = sim.store();
        QCOMPARE(std::memcmp(saved.constData() + 3500, &box.picture, 48), 0);

        const Run ins = cli({"inspect", file});
        QCOMPARE(ins.code, 0);
        QVERIFY(ins.out.contains(QStringLiteral("version:      7")));
        QVERIFY(ins.out.contains(QStringLiteral("window 4:")));

        // The box forgets; loading the file writes it back.
        sim.run([](BoxSim& b) {
            b.setPatternFill(false);
            b.resetImage();
        });
        const Run load = cli(at(sim, {"load", file}));
        QCOMPARE(load.code, 0);
        const SettingsStore after = sim.store();
        QCOMPARE(std::memcmp(&after.picture, saved.constData() + 3500, 48), 0);
        QCOMPARE(std::memcmp(&after.wall, saved.constData() + 3548, 64), 0);
        QCOMPARE(std::memcmp(after.warpGrid[2], saved.constData() + 20 + 2 * 680, 153 * 4), 0);
    }

    void loadRefusesAnotherModel()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("m.bsf"));
        SimThread a([](BoxSim& b) { b.setModelFlags(0x22); });
        QCOMPARE(cli(at(a, {"save", file})).code, 0);
        SimThread b([](BoxSim& box) { box.setModelFlags(0x14); });
        const Run r = cli(at(b, {"load", file}));
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("File is not for this Model!!")));
        QVERIFY(b.receivedWithCode(cmd::BlockWrite).isEmpty());
    }

    void failuresAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << 2 << "usage:";
        QTest::newRow("set without value") << QStringList{"set", "BRI"} << 2 << "takes 2";
        QTest::newRow("bad mnemonic") << QStringList{"set", "BRIGHT", "1"} << 2 << "three letters";
        // The box reads "9xxx" as a negative value: nothing the window cannot send is sent.
        QTest::newRow("value the box reads as negative") << QStringList{"set", "BRI", "9500"} << 2 << "from 0 to 100";
        QTest::newRow("value too small") << QStringList{"set", "BRI", "-2000"} << 2 << "from 0 to 100";
        QTest::newRow("bad port") << QStringList{"--port", "x", "info"} << 2 << "--port";
        QTest::newRow("unknown command") << QStringList{"frob"} << 2 << "unknown command";
        QTest::newRow("unknown option") << QStringList{"--bogus", "info"} << 2 << "unknown option";
        // Files: refused before any box is touched (the port is closed, a connect would say "Can't link").
        const QStringList closedBox{"--host", "127.0.0.1", "--port", "1"};
        QTest::newRow("inspect a missing file") << QStringList{"inspect", "/nonexistent/x.bsf"} << 3 << "Cannot read";
        QTest::newRow("load a missing file") << closedBox + QStringList{"load", "/nonexistent/x.bsf"} << 3
                                             << "Cannot read";
        const QString notASettingsFile = QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli");
        QTest::newRow("load a file that is not a settings file")
            << closedBox + QStringList{"load", notASettingsFile} << 3 << "File is not correct!!";
        QTest::newRow("inspect a name without .BSF") << QStringList{"inspect", notASettingsFile} << 3
                                                     << "File is not correct!!";
    }
    void failuresAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        const Run r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(r.err.count(QStringLiteral("error:")), 1);  // one message per failure
    }

    // Files that would block the reader or exhaust memory are refused unread.
    void filesReadBounded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("1 GB with a valid header") << "huge";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a directory") << "dir";
    }
    void filesReadBounded()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.BSF"));
        if (kind == QLatin1String("huge")) {
            SettingsStore st;
            st.setModelFlags(0x14);
            st.resetAllWindows();
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settingsFileImage(st));
            QVERIFY(f.resize(qint64(1) << 30));  // sparse: costs no disk
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        for (const QStringList& args :
             {QStringList{"inspect", path}, QStringList{"--host", "127.0.0.1", "--port", "1", "load", path}}) {
            const Run r = cli(args, 10000);
            QCOMPARE(r.code, 3);
            QVERIFY2(r.err.contains(QStringLiteral("File is not correct!!")), qPrintable(r.err));
        }
    }

    // The failure contract, point by point: a failure before the work is done
    // exits 1 with one "error:" line; any failure after it (the box falls
    // silent during the tidy-up) is one "warning:" line and exit 0. A box that
    // is silent from the start is not tidied up.
    void failurePoints_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("silentFrom");  // commands answered, relative to the start of the tidy-up; -99: none
        QTest::addColumn<int>("code");
        QTest::newRow("info, dead box") << "info" << -99 << 1;
        QTest::newRow("info, last read unanswered") << "info" << -1 << 1;
        QTest::newRow("info, tidy-up unanswered") << "info" << 0 << 0;
        QTest::newRow("info, tidy-up half answered") << "info" << 3 << 0;
        QTest::newRow("set, dead box") << "set" << -99 << 1;
        QTest::newRow("set, setting unanswered") << "set" << -1 << 0;
        QTest::newRow("set, tidy-up unanswered") << "set" << 0 << 0;
        QTest::newRow("set, tidy-up half answered") << "set" << 5 << 0;
    }
    void failurePoints()
    {
        QFETCH(QString, command);
        QFETCH(int, silentFrom);
        QFETCH(int, code);
        const QStringList args = command == QLatin1String("set") ? QStringList{"set", "BRI", "80"} : QStringList{"info"};
        // Where the tidy-up starts on a box that answers everything.
        int tidyUpAt = -1;
        {
            SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
            QCOMPARE(cli(at(sim, args)).code, 0);
            const QList<QByteArray> sent = sim.received();
            for (int i = 0; i < sent.size() && tidyUpAt < 0; ++i)
                if (codeOf(sent[i]) == cmd::SelectWindow)
                    tidyUpAt = i;
            QVERIFY(tidyUpAt > 0);
        }
        const int answered = silentFrom == -99 ? 0 : tidyUpAt + silentFrom;
        SimThread sim([answered](BoxSim& b) {
            b.setModelFlags(0x14);
            BoxSim::Faults f;
            f.noAnswerAfter = answered;
            b.setFaults(f);
        });
        const Run r = cli(at(sim, QStringList{"--timeout", "400"} + args), 20000);
        QCOMPARE(r.code, code);
        const int errors = r.err.count(QStringLiteral("error:"));
        const int warnings = r.err.count(QStringLiteral("warning:"));
        QVERIFY2(errors + warnings == 1, qPrintable(r.err));
        QCOMPARE(errors, code == 0 ? 0 : 1);
        if (silentFrom == -99)
            QVERIFY(sim.receivedWithCode(cmd::SelectWindow).isEmpty());  // no tidy-up for a dead box
        if (code == 0 && command == QLatin1String("set"))
            QVERIFY(r.out.contains(QStringLiteral("sent s00BRI+080")));
    }

    // A box that does not answer but keeps talking: junk blocks or status
    // replies nobody asked for do not keep the tool waiting.
    void silentButTalking_data()
    {
        QTest::addColumn<bool>("junk");
        QTest::newRow("junk every 100 ms") << true;
        QTest::newRow("unasked status every 100 ms") << false;
    }
    void silentButTalking()
    {
        QFETCH(bool, junk);
        SimThread sim([junk](BoxSim& b) {
            b.setModelFlags(0x14);
            BoxSim::Faults f;
            f.noAnswerAfter = 3;
            (junk ? f.junkEveryMs : f.statusEveryMs) = 100;
            b.setFaults(f);
        });
        const Run r = cli(at(sim, {"--timeout", "400", "info"}), 20000);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("does not answer")), qPrintable(r.err));
    }

    // Replies that pause in the middle (a retransmitted segment) still arrive whole.
    void repliesPausingInTheMiddle()
    {
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x22);
            b.setFirmwareVersion(240105);
            BoxSim::Faults f;
            f.splitPauseMs = 60;
            b.setFaults(f);
        });
        const Run r = cli(at(sim, {"info"}), 30000);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("firmware:     240105")));
    }

    void boxsimUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2;
        QTest::newRow("value out of range") << QStringList{"--model-flags", "0x100"} << 2;
        QTest::newRow("not a number") << QStringList{"--delay-ms", "soon"} << 2;
        QTest::newRow("stray argument") << QStringList{"box"} << 2;
        QTest::newRow("help") << QStringList{"--help"} << 0;
    }
    void boxsimUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-boxsim"), args);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), code);
        if (code == 0)
            QVERIFY(p.readAllStandardOutput().contains("--junk-every-ms"));
    }

    void boxThatStopsAnswering()
    {
        SimThread sim([](BoxSim& b) {
            BoxSim::Faults f;
            f.noAnswerAfter = 3;
            b.setFaults(f);
        });
        const Run r = cli(at(sim, {"--timeout", "400", "info"}), 20000);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("does not answer")), qPrintable(r.err));
        QCOMPARE(r.err.count(QStringLiteral("does not answer")), 1);
    }

    void nobodyListening()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        const Run r = cli({"--host", "127.0.0.1", "--port", QString::number(port), "info"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("Can't link to 127.0.0.1")));
    }
};

QTEST_MAIN(TestCli)
#include "test_cli.moc"
