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
        QTest::newRow("value too large") << QStringList{"set", "BRI", "10000"} << 2 << "-1999 to 9999";
        QTest::newRow("bad port") << QStringList{"--port", "x", "info"} << 2 << "--port";
        QTest::newRow("unknown command") << QStringList{"frob"} << 2 << "unknown command";
        QTest::newRow("inspect a missing file") << QStringList{"inspect", "/nonexistent/x.bsf"} << 1 << "cannot read";
        // Refused before connecting: the port is closed, so a connect attempt would say "Can't link".
        const QString notASettingsFile = QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli");
        QTest::newRow("load a file that is not a settings file")
            << QStringList{"--host", "127.0.0.1", "--port", "1", "load", notASettingsFile} << 1 << "File is not correct!!";
    }
    void failuresAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        const Run r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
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
