// morvex-cli for scripts and fleets, run as a user runs it: set checked
// against the table of what the window sends, settings in words and JSON,
// diff of two files, load --dry-run, backup and restore of several
// simulated boxes, help and exit statuses.
#include "model/SettingsFile.h"
#include "protocol/Codes.h"
#include "support/CliRun.h"
#include "support/FirmwareImages.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace mx;
using Run = mx::test::CliRun;

namespace {

Run cli(const QStringList& args) { return mx::test::runCliProgram(args); }

QStringList at(const SimThread& sim, const QStringList& more)
{
    return QStringList{"--host", "127.0.0.1", "--port", QString::number(sim.port()), "--timeout", "3000"} + more;
}

// A settings file of a 0x14 box with a few settings chosen.
QString writeFixture(const QString& path, const std::function<void(SettingsStore&)>& edit, uint8_t flags = 0x14)
{
    auto st = std::make_unique<SettingsStore>();
    st->setModelFlags(flags);
    st->resetAllWindows();
    st->picture[1].brightness = 50;
    st->window[0].input = 0;
    st->window[0].outputTiming = 30;
    edit(*st);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(settingsFileImage(*st)) != kSettingsFileSize)
        return QString();
    return path;
}

// A hosts file with one line per port of 127.0.0.1.
QString writeHosts(const QString& path, const QList<quint16>& ports)
{
    QFile h(path);
    if (!h.open(QIODevice::WriteOnly))
        return QString();
    for (quint16 port : ports)
        h.write(QStringLiteral("127.0.0.1:%1\n").arg(port).toUtf8());
    return path;
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestCliFleet : public QObject {
    Q_OBJECT
private slots:
    // Refused before a box is touched: nothing of it can reach the wire.
    void setRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown, close matches") << QStringList{"set", "BRX", "1"} << "did you mean BRI";
        QTest::newRow("unknown, nothing close") << QStringList{"set", "QQQ", "1"} << "unknown setting QQQ";
        QTest::newRow("above the range") << QStringList{"set", "BRI", "300"} << "from 0 to 100";
        QTest::newRow("below the range") << QStringList{"set", "CMW", "799"} << "from 800 to 7680";
        QTest::newRow("K306 height beyond its bar") << QStringList{"set", "CEV", "3841"} << "from 720 to 3840";
        QTest::newRow("K306 preset beyond its list") << QStringList{"set", "EDI", "17"} << "from 0 to 16";
        QTest::newRow("box setting with --window") << QStringList{"set", "BID", "3", "--window", "2"} << "whole box";
        QTest::newRow("sent by a command of its own") << QStringList{"set", "PFA", "1"} << "profile load N";
    }
    void setRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        const Run r = cli(at(sim, args));
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(sim.receivedCount(), 0);
    }

    void setSendsAKnownSettingInLowerCase()
    {
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        const Run r = cli(at(sim, {"set", "ebl", "250"}));
        QCOMPARE(r.code, 0);
        const QList<QByteArray> settings = sim.receivedWithCode(cmd::Setting);
        QVERIFY(!settings.isEmpty());
        QCOMPARE(settings.first().mid(8, 12), QByteArray("s00EBL+250\r\n"));
    }

    void inspectInWordsAndJson()
    {
        QTemporaryDir dir;
        const QString file = writeFixture(dir.filePath("a.BSF"), [](SettingsStore& s) { s.pip[0].mode = 2; });
        QVERIFY(!file.isEmpty());
        Run r = cli({"inspect", file});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QRegularExpression("window 1:\\n  input: +HDMI-1\\n  output timing: +UHD 60\\n")), qPrintable(r.out));
        QVERIFY(r.out.contains(QRegularExpression("multi-window mode: +SBS")));

        r = cli({"inspect", "--json", file});
        QCOMPARE(r.code, 0);
        QJsonParseError e;
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8(), &e).object();
        QCOMPARE(e.error, QJsonParseError::NoError);
        QCOMPARE(root["model_flags"].toString(), QStringLiteral("0x14"));
        const QJsonArray windows = root["windows"].toArray();
        QCOMPARE(windows.size(), 4);
        QCOMPARE(windows[0].toObject()["input"].toString(), QStringLiteral("HDMI-1"));
        QCOMPARE(windows[0].toObject()["output_timing"].toString(), QStringLiteral("UHD 60"));
        QCOMPARE(windows[1].toObject()["brightness"].toInt(), 50);
        QCOMPARE(windows[1].toObject()["window"].toInt(), 2);
    }

    void diffOfTwoFiles()
    {
        QTemporaryDir dir;
        const QString a = writeFixture(dir.filePath("a.BSF"), [](SettingsStore&) {});
        const QString b = writeFixture(dir.filePath("b.bsf"), [](SettingsStore& s) {
            s.picture[1].brightness = 80;
            s.window[0].input = 1;
            s.picture[3].rotation = 3;
        });
        Run r = cli({"diff", a, b});
        QCOMPARE(r.code, 1);  // as diff(1): 1 when the files differ
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{"window 1, input: HDMI-1 -> HDMI-2", "window 2, brightness: 50 -> 80",
                                     "window 4, rotation: Normal -> H Mirror"}));
        r = cli({"diff", a, a});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("no differences\n"));
        r = cli({"diff", "--json", a, b});
        const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8())["differences"].toArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[1].toObject()["window"].toInt(), 2);
        QCOMPARE(list[1].toObject()["b"].toInt(), 80);  // a number, as get prints it
        // Beside the words, the values the file stores.
        QCOMPARE(list[0].toObject()["a_raw"].toInt(), 0);
        QCOMPARE(list[0].toObject()["b_raw"].toInt(), 1);
        QCOMPARE(list[2].toObject()["b_raw"].toInt(), 3);
    }

    void loadDryRunWritesNothing()
    {
        QTemporaryDir dir;
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        const QString file = dir.filePath("box.BSF");
        QCOMPARE(cli(at(sim, {"save", file})).code, 0);
        sim.run([](BoxSim& b) { b.store().picture[2].contrast = 11; });
        sim.clearLog();
        const Run r = cli(at(sim, {"load", "--dry-run", file}));
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QRegularExpression("window 3, contrast: 11 -> \\d+\\n")), qPrintable(r.out));
        QVERIFY(r.out.contains("nothing was written"));
        QVERIFY(sim.receivedWithCode(cmd::BlockWrite).isEmpty());
        QCOMPARE(int(sim.store().picture[2].contrast), 11);

        // The same preview for scripts: the whole output is one JSON object holding the list.
        sim.run([](BoxSim& b) { b.store().window[1].outputTiming = 17; });
        const Run j = cli(at(sim, {"load", "--dry-run", "--json", file}));
        QCOMPARE(j.code, 0);
        QJsonParseError e;
        const QJsonArray list = QJsonDocument::fromJson(j.out.toUtf8(), &e)["differences"].toArray();
        QCOMPARE(e.error, QJsonParseError::NoError);
        QJsonObject contrast, timing;
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            if (o["window"].toInt() == 3 && o["field"].toString() == "contrast")
                contrast = o;
            if (o["window"].toInt() == 2 && o["field"].toString() == "output_timing")
                timing = o;
        }
        QCOMPARE(contrast["box"].toInt(), 11);
        QCOMPARE(contrast["box_raw"].toInt(), 11);
        QCOMPARE(contrast["file_raw"].toInt(), contrast["file"].toInt());
        QCOMPARE(timing["box_raw"].toInt(), 17);
        QVERIFY(!timing["box"].toString().isEmpty() && timing["box"].toString() != timing["file"].toString());
        QVERIFY(sim.receivedWithCode(cmd::BlockWrite).isEmpty());
    }

    // The fleet summary for scripts: one object per box with its address,
    // box ID, file, status and reason, and the counts.
    void fleetSummaryInJson()
    {
        QTemporaryDir dir;
        SimThread a([](BoxSim& b) { b.setModelFlags(0x14); b.store().window[0].boxId = 5; });
        const quint16 dead = closedPort();
        const QString hosts = dir.filePath("hosts.txt");
        QFile h(hosts);
        QVERIFY(h.open(QIODevice::WriteOnly));
        h.write(QStringLiteral("127.0.0.1:%1\n127.0.0.1:%2\n").arg(a.port()).arg(dead).toUtf8());
        h.close();
        const QString out = dir.filePath("saved");
        QVERIFY(QDir().mkpath(out));  // backup makes no folder
        auto summary = [](const Run& r) {
            QJsonParseError e;
            const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8(), &e).object();
            return e.error == QJsonParseError::NoError ? root : QJsonObject();
        };

        Run r = cli({"--timeout", "2000", "backup", "--json", "--hosts", hosts, out});
        QCOMPARE(r.code, 1);
        QJsonObject root = summary(r);
        QVERIFY2(!root.isEmpty(), qPrintable(r.out));
        QCOMPARE(root["command"].toString(), QStringLiteral("backup"));
        QCOMPARE(root["total"].toInt(), 2);
        QCOMPARE(root["ok"].toInt(), 1);
        QCOMPARE(root["failed"].toInt(), 1);
        QJsonArray boxes = root["boxes"].toArray();
        QCOMPARE(boxes.size(), 2);
        const QJsonObject good = boxes[0].toObject();
        QCOMPARE(good["address"].toString(), QStringLiteral("127.0.0.1:%1").arg(a.port()));
        QCOMPARE(good["port"].toInt(), int(a.port()));
        QCOMPARE(good["box_id"].toInt(), 5);
        QCOMPARE(good["status"].toString(), QStringLiteral("ok"));
        QVERIFY(good["reason"].isNull());
        QCOMPARE(QFileInfo(good["file"].toString()).size(), qint64(kSettingsFileSize));
        const QJsonObject bad = boxes[1].toObject();
        QCOMPARE(bad["status"].toString(), QStringLiteral("failed"));
        QCOMPARE(bad["reason"].toString(), QStringLiteral("Can't link to 127.0.0.1, port %1: Connection refused.").arg(dead));
        QVERIFY(bad["box_id"].isNull() && bad["file"].isNull());

        // Restore, dry: the box that has a backup lists what it would change,
        // the other has none.
        a.run([](BoxSim& box) { box.store().picture[0].brightness = 3; });
        r = cli({"--timeout", "3000", "restore", "--dry-run", "--json", "--hosts", hosts, out});
        QCOMPARE(r.code, 1);
        root = summary(r);
        QVERIFY2(!root.isEmpty(), qPrintable(r.out));
        QCOMPARE(root["command"].toString(), QStringLiteral("restore"));
        QCOMPARE(root["ok"].toInt(), 1);
        boxes = root["boxes"].toArray();
        const QJsonObject restored = boxes[0].toObject();
        QCOMPARE(restored["box_id"].toInt(), 5);
        QCOMPARE(restored["file"].toString(), good["file"].toString());
        const QJsonArray changes = restored["changes"].toArray();
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes[0].toObject()["field"].toString(), QStringLiteral("brightness"));
        QCOMPARE(changes[0].toObject()["box_raw"].toInt(), 3);
        QVERIFY2(boxes[1].toObject()["reason"].toString().contains("no backup for this address"), qPrintable(r.out));
        QVERIFY(a.receivedWithCode(cmd::BlockWrite).isEmpty());
    }

    // Two boxes answer, one does not: both answering boxes are saved under
    // their box ID and address, the summary says so and the exit is 1.
    void backupAndRestoreAFleet()
    {
        QTemporaryDir dir;
        SimThread a([](BoxSim& b) { b.setModelFlags(0x14); b.store().window[0].boxId = 7; });
        SimThread b([](BoxSim& box) { box.setModelFlags(0x22); box.store().window[0].boxId = 12; });
        const quint16 dead = closedPort();
        const QString hosts = dir.filePath("hosts.txt");
        QFile h(hosts);
        QVERIFY(h.open(QIODevice::WriteOnly));
        h.write(QStringLiteral("# the hall\n127.0.0.1:%1\n\n127.0.0.1:%2\n127.0.0.1:%3\n").arg(a.port()).arg(b.port()).arg(dead).toUtf8());
        h.close();
        const QString out = dir.filePath("saved");
        QVERIFY(QDir().mkpath(out));  // backup makes no folder
        Run r = cli({"--timeout", "2000", "--jobs", "2", "backup", "--hosts", hosts, out});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("backup: 2 of 3 boxes ok, 1 failed"), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("FAILED  127.0.0.1:%1").arg(dead)));
        const QString fileA = QDir(out).filePath(QStringLiteral("box07_127.0.0.1_%1.BSF").arg(a.port()));
        const QString fileB = QDir(out).filePath(QStringLiteral("box12_127.0.0.1_%1.BSF").arg(b.port()));
        QCOMPARE(QFileInfo(fileA).size(), qint64(kSettingsFileSize));
        QCOMPARE(QFileInfo(fileB).size(), qint64(kSettingsFileSize));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);  // nothing half-written left

        // The boxes forget a setting; restore puts it back, each from its own file.
        a.run([](BoxSim& box) { box.store().picture[0].brightness = 3; });
        b.run([](BoxSim& box) { box.store().picture[1].brightness = 4; });
        const uint8_t savedA = [&] { QFile f(fileA); f.open(QIODevice::ReadOnly); return uint8_t(f.readAll()[3500]); }();
        QFile::remove(QDir(out).filePath("unused"));
        QVERIFY(h.open(QIODevice::WriteOnly | QIODevice::Truncate));
        h.write(QStringLiteral("127.0.0.1:%1\n127.0.0.1:%2\n").arg(a.port()).arg(b.port()).toUtf8());
        h.close();
        r = cli({"--timeout", "3000", "restore", "--hosts", hosts, out});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("restore: 2 of 2 boxes ok"), qPrintable(r.out));
        QCOMPARE(a.store().picture[0].brightness, savedA);
        QVERIFY(b.store().picture[1].brightness != 4);

        // A backup of another model under a box's address is refused by the model check.
        QVERIFY(QFile::rename(fileB, QDir(out).filePath(QStringLiteral("box12_127.0.0.1_%1.BSF").arg(a.port()))));
        QVERIFY(QFile::remove(fileA));
        QVERIFY(h.open(QIODevice::WriteOnly | QIODevice::Truncate));
        h.write(QStringLiteral("127.0.0.1:%1\n").arg(a.port()).toUtf8());
        h.close();
        a.clearLog();
        r = cli({"--timeout", "3000", "restore", "--hosts", hosts, out});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("File is not for this Model!!"), qPrintable(r.out));
        QVERIFY(a.receivedWithCode(cmd::BlockWrite).isEmpty());
    }

    // One backup per address: a box whose ID changed replaces its older
    // backup; restore takes it; an unwritable folder is found out first;
    // the dry run refuses a K306 as the restore does.
    void backupKeepsOneFilePerAddress()
    {
        QTemporaryDir dir;
        SimThread a([](BoxSim& b) { b.setModelFlags(0x14); b.store().window[0].boxId = 11; });
        const QString hosts = writeHosts(dir.filePath("hosts"), {a.port()});
        const QString out = dir.filePath("saved");
        QVERIFY(QDir().mkpath(out));  // backup makes no folder
        QCOMPARE(cli({"--timeout", "2000", "backup", "--hosts", hosts, out}).code, 0);
        a.run([](BoxSim& b) { b.store().window[0].boxId = 42; });
        QCOMPARE(cli({"--timeout", "2000", "backup", "--hosts", hosts, out}).code, 0);
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("box42_127.0.0.1_%1.BSF").arg(a.port())});
        const Run r = cli({"--timeout", "2000", "restore", "--hosts", hosts, out});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    }

    void backupIntoAnUnwritableFolder()
    {
        QTemporaryDir dir;
        SimThread a([](BoxSim& b) { b.setModelFlags(0x14); });
        const QString hosts = writeHosts(dir.filePath("hosts"), {a.port()});
        // Even root cannot create a file in a process's own /proc folder.
        QString folder = QStringLiteral("/proc/self");
        if (::geteuid() != 0) {
            folder = dir.filePath("locked");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const Run r = cli({"--timeout", "2000", "backup", "--hosts", hosts, folder});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.startsWith(QStringLiteral("error: Cannot write into the folder ") + folder), qPrintable(r.err));
        QCOMPARE(r.err.count('\n'), 1);
        QCOMPARE(a.receivedCount(), 0);  // no box was read for nothing
    }

    void restoreDryRunRefusesAK306()
    {
        QTemporaryDir dir;
        SimThread k([](BoxSim& b) { b.setK306(true); });
        const QString hosts = writeHosts(dir.filePath("hosts"), {k.port()});
        QVERIFY(QDir().mkpath(dir.filePath("saved")));
        const QString file = writeFixture(dir.filePath(QStringLiteral("saved/box00_127.0.0.1_%1.BSF").arg(k.port())), [](SettingsStore&) {});
        QVERIFY(!file.isEmpty());
        for (const QStringList& dry : {QStringList{"--dry-run"}, QStringList{}}) {
            const Run r = cli(QStringList{"--timeout", "2000", "restore", "--hosts", hosts, dir.filePath("saved")} + dry);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.out.contains("A K306 takes no settings file"), qPrintable(r.out + r.err));
        }
        // Nor does a backup write a file restore would refuse.
        QVERIFY(QDir().mkpath(dir.filePath("new")));
        const Run b = cli({"--timeout", "2000", "backup", "--hosts", hosts, dir.filePath("new")});
        QCOMPARE(b.code, 1);
        QVERIFY2(b.out.contains("A K306 keeps no settings file"), qPrintable(b.out + b.err));
        QVERIFY(QDir(dir.filePath("new")).entryList(QDir::Files).isEmpty());
    }

    // Stopping backup, as a supervisor or a closed terminal does: its runs
    // end with it and leave nothing half-written; after SIGKILL the next run
    // in the folder removes what the dead run left.
    void backupStopped_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void backupStopped()
    {
        QFETCH(int, sig);
        QTemporaryDir dir;
        // Slow boxes: a save takes a few seconds.
        auto slow = [](BoxSim& b) {
            b.setModelFlags(0x14);
            BoxSim::Faults f;
            f.delayMs = 150;
            b.setFaults(f);
        };
        SimThread a(slow), b(slow);
        const QString hosts = writeHosts(dir.filePath("hosts"), {a.port(), b.port()});
        const QString out = dir.filePath("saved");
        QVERIFY(QDir().mkpath(out));  // backup makes no folder
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli"),
                {"--timeout", "3000", "backup", "--hosts", hosts, out});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(a.receivedCount() > 2 && b.receivedCount() > 2, 10000);
        const qint64 pid = p.processId();
        ::kill(pid_t(pid), sig);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);  // ended by the signal
        // The runs are gone: the boxes hear nothing more, no file appears.
        QTest::qWait(500);
        const int heardA = a.receivedCount(), heardB = b.receivedCount();
        QTest::qWait(4000);
        QCOMPARE(a.receivedCount(), heardA);
        QCOMPARE(b.receivedCount(), heardB);
        const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
        if (sig != SIGKILL)
            QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
        // A dead run's leftovers go with the next run into the folder.
        QFile stale(QDir(out).filePath(QStringLiteral(".partial-%1-0.BSF").arg(pid)));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        a.run([](BoxSim& box) { box.setFaults(BoxSim::Faults()); });
        b.run([](BoxSim& box) { box.setFaults(BoxSim::Faults()); });
        QCOMPARE(cli({"--timeout", "3000", "backup", "--hosts", hosts, out}).code, 0);
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A disk that fills while a file is written: the file the target had
    // stays as it was, nothing half-written is left, and the failure names
    // the file and the reason. A backup under a new box ID keeps the older
    // file of the address, since the new one never became whole.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("fleet");
        QTest::newRow("save over a good file") << false;
        QTest::newRow("backup after the box ID changed") << true;
    }
    void fullDisk()
    {
        QFETCH(bool, fleet);
        QTemporaryDir dir;
        SimThread a([](BoxSim& b) { b.setModelFlags(0x14); b.store().window[0].boxId = 42; });
        const QString folder = dir.filePath("saved");
        QVERIFY(QDir().mkpath(folder));
        const QString good = fleet ? QStringLiteral("box11_127.0.0.1_%1.BSF").arg(a.port()) : QStringLiteral("kept.BSF");
        const QString goodPath = writeFixture(QDir(folder).filePath(good), [](SettingsStore& st) { st.window[0].boxId = 11; });
        QVERIFY(!goodPath.isEmpty());
        const QByteArray before = [&] { QFile f(goodPath); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
        const QStringList env{QStringLiteral("XDG_STATE_HOME=") + dir.filePath("state")};
        const qint64 room = 4096;  // less than a settings file
        mx::test::CliRun r;
        if (fleet)
            r = mx::test::runCliProgram({"--timeout", "3000", "backup", "--hosts", writeHosts(dir.filePath("hosts"), {a.port()}), folder},
                                        60000, env, room);
        else
            r = mx::test::runCliProgram(at(a, {"save", goodPath}), 60000, env, room);
        const QString written = fleet ? QDir(folder).filePath(QStringLiteral("box42_127.0.0.1_%1.BSF").arg(a.port())) : goodPath;
        QCOMPARE(r.code, fleet ? 1 : 3);
        QCOMPARE(r.err.count(QStringLiteral("error: ")), fleet ? 0 : 1);
        const QString said = fleet ? r.out : r.err;
        QVERIFY2(said.contains(QStringLiteral("Cannot write %1: File too large").arg(written)), qPrintable(r.out + r.err));
        QVERIFY2(!r.out.startsWith(QStringLiteral("saved ")) && !said.contains(QStringLiteral("1 of 1 boxes ok")), qPrintable(r.out));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{good});
        QFile f(goodPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A stop signal during a firmware update of several boxes: while boxes
    // are only read they are let go and the tool ends by the signal at
    // once; a transfer that runs goes on to its end (a line says so, again
    // at the second signal), no further box starts, and the tool ends by the
    // signal after the summary. Each box's steps go into the log.
    void firmwareHostsStopped_data()
    {
        QTest::addColumn<bool>("transferring");
        QTest::newRow("while the boxes are read") << false;
        QTest::newRow("while transfers run") << true;
    }
    void firmwareHostsStopped()
    {
        QFETCH(bool, transferring);
        QTemporaryDir dir;
        const QString image = dir.filePath("image.BIN");
        QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(0x18000)));
        auto slow = [transferring](BoxSim& b) {
            b.setModelFlags(0x14);
            BoxSim::Faults f;
            f.delayMs = transferring ? 4 : 150;
            b.setFaults(f);
        };
        SimThread a(slow), b(slow), c(slow);
        const QString hosts = writeHosts(dir.filePath("hosts"), {a.port(), b.port(), c.port()});
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath("state"));
        p.setProcessEnvironment(env);
        p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli"),
                {"--timeout", "3000", "firmware", "--hosts", hosts, image, "--jobs", "2"});
        QVERIFY(p.waitForStarted());
        if (transferring)
            QTRY_VERIFY_WITH_TIMEOUT(a.receivedWithCode(cmd::FwMainChunk).size() > 5 &&
                                         b.receivedWithCode(cmd::FwMainChunk).size() > 5, 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(a.receivedCount() > 2 && b.receivedCount() > 2, 10000);
        ::kill(pid_t(p.processId()), SIGTERM);
        if (transferring) {
            QTest::qWait(200);
            QCOMPARE(p.state(), QProcess::Running);  // the transfers go on
            ::kill(pid_t(p.processId()), SIGINT);
        }
        QVERIFY(p.waitForFinished(transferring ? 30000 : 5000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);  // ended by the signal
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(c.receivedCount(), 0);  // never started
        for (SimThread* box : {&a, &b}) {
            QCOMPARE(box->receivedWithCode(cmd::FwMainVerify).size(), transferring ? 1 : 0);
            if (!transferring)
                QCOMPARE(box->receivedWithCode(cmd::FwMainBegin).size(), 0);
        }
        if (transferring) {
            QCOMPARE(err.count(QStringLiteral("note: stopping: no further box starts; 2 firmware transfers go on to their end")), 2);
            QVERIFY2(out.contains(QStringLiteral("firmware: 2 of 3 boxes ok, 1 failed")), qPrintable(out + err));
            QFile logFile(dir.filePath("state/morvex-control-tool/morvex.log"));
            QVERIFY(logFile.open(QIODevice::ReadOnly));
            const QString log = QString::fromUtf8(logFile.readAll());
            for (SimThread* box : {&a, &b}) {
                const QString label = QStringLiteral("127.0.0.1:%1").arg(box->port());
                for (const QString& line : {label + QStringLiteral(": connected to"), label + QStringLiteral(": firmware transfer: 50 %"),
                                            label + QStringLiteral(": firmware done"), QStringLiteral("firmware ") + label + QStringLiteral(": ok")})
                    QVERIFY2(log.contains(line), qPrintable(line + QLatin1Char('\n') + log));
            }
        }
    }

    // The same for one box: the transfer is never cut by a signal.
    void firmwareStopped()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath("image.BIN");
        QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(0x18000)));
        SimThread a([](BoxSim& b) {
            b.setModelFlags(0x14);
            BoxSim::Faults f;
            f.delayMs = 4;
            b.setFaults(f);
        });
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli"), at(a, {"firmware", image}));
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(a.receivedWithCode(cmd::FwMainChunk).size() > 5, 20000);
        ::kill(pid_t(p.processId()), SIGHUP);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(err.count(QStringLiteral("note: the firmware transfer goes on to its end")), 1);
        QVERIFY2(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QStringLiteral("the box confirmed the checksum")), qPrintable(err));
        QCOMPARE(a.receivedWithCode(cmd::FwMainVerify).size(), 1);
    }

    // backup --hosts logs each box (connect, packets with --trace, result)
    // and prints the packets on standard error, each with its box.
    void fleetLogsPerBox()
    {
        QTemporaryDir dir;
        SimThread a([](BoxSim& b) { b.setModelFlags(0x14); }), b([](BoxSim& b) { b.setModelFlags(0x14); });
        const QString hosts = writeHosts(dir.filePath("hosts"), {a.port(), b.port()});
        QVERIFY(QDir().mkpath(dir.filePath("saved")));
        const Run r = mx::test::runCliProgram({"--timeout", "3000", "--trace", "backup", "--hosts", hosts, dir.filePath("saved")}, 60000,
                                              {QStringLiteral("XDG_STATE_HOME=") + dir.filePath("state")});
        QCOMPARE(r.code, 0);
        QFile logFile(dir.filePath("state/morvex-control-tool/morvex.log"));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        for (SimThread* box : {&a, &b}) {
            const QString label = QStringLiteral("127.0.0.1:%1").arg(box->port());
            QVERIFY2(r.err.contains(label + QStringLiteral(" > 00 00 00 00")), qPrintable(r.err.left(2000)));
            QVERIFY2(r.err.contains(label + QStringLiteral(" < ")), qPrintable(r.err.left(2000)));
            for (const QString& line : {label + QStringLiteral(": connected to ") + label, label + QStringLiteral(": > 00 00 00 00"),
                                        label + QStringLiteral(": backup done: "), QStringLiteral("backup ") + label + QStringLiteral(": ok, ")})
                QVERIFY2(log.contains(line), qPrintable(line));
        }
    }

    // The report after a read-out: versions, USB, link counts and exactly
    // the last 50 packets, the last of them as the box really saw it.
    void diagReport()
    {
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        Run r = cli(at(sim, {"diag"}));
        QCOMPARE(r.code, 0);
        for (const char* part : {"[versions]", "[USB]", "[link]", "state:        up (Ethernet)", "[last 50 packets]"})
            QVERIFY2(r.out.contains(QLatin1String(part)), part);
        const QStringList packets = r.out.section("[last 50 packets]\n", 1).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(packets.size(), 50);
        int sentLines = 0;
        for (const QString& line : packets)
            sentLines += line.contains(" > ") ? 1 : 0;
        QVERIFY(sentLines > 0);
        // Every packet the report shows as sent is one the box received (the report is taken before the tidy-up).
        const QString firstSent = packets.filter(" > ").first().section(" > ", 1).section(" (+", 0, 0);
        bool found = false;
        for (const QByteArray& p : sim.received())
            found = found || QString::fromLatin1(p.toHex(' ')).startsWith(firstSent);
        QVERIFY2(found, qPrintable(firstSent));

        // No box: the report still comes, with the failed connect, and exit 1.
        r = cli({"--host", "127.0.0.1", "--port", QString::number(closedPort()), "diag"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("connects:     0 ok, 1 failed"));
        QVERIFY(r.out.contains("[last 0 packets]"));
    }

    void exitStatuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");  // on stdout for 0, else on stderr
        QTest::newRow("help of a command") << QStringList{"diff", "--help"} << 0 << "usage: morvex-cli [options] diff A.BSF B.BSF";
        QTest::newRow("set help lists the table") << QStringList{"set", "--help"} << 0 << "BRI      0..100   w  brightness";
        QTest::newRow("backup without a list") << QStringList{"backup", "/tmp"} << 2 << "backup needs --hosts FILE";
        QTest::newRow("json where there is none") << QStringList{"save", "x.BSF", "--json"} << 2 << "--json is for";
        QTest::newRow("json for a real load") << QStringList{"load", "x.BSF", "--json"} << 2 << "--json is for load --dry-run";
        QTest::newRow("dry run where there is none") << QStringList{"info", "--dry-run"} << 2 << "--dry-run is for";
        QTest::newRow("jobs out of range") << QStringList{"--jobs", "0", "backup", "--hosts", "h", "d"} << 2 << "--jobs";
        QTest::newRow("diff with a missing file") << QStringList{"diff", "/nonexistent/a.bsf", "/nonexistent/b.bsf"} << 3 << "Cannot read";
        QTest::newRow("save into a missing folder") << QStringList{"--port", "1", "--host", "127.0.0.1", "save", "/nonexistent/x.BSF"}
                                                    << 3 << "no such folder";
        QTest::newRow("usb with a list") << QStringList{"--usb", "backup", "--hosts", "h", "/tmp"} << 2 << "--usb is for the one box plugged in; --hosts";
        QTest::newRow("usb with a scan") << QStringList{"--usb", "scan", "127.0.0.1"} << 2 << "--usb is for the one box plugged in; scan";
        QTest::newRow("a missing hosts file") << QStringList{"backup", "--hosts", "/nonexistent/hosts", "/tmp"} << 3 << "hosts file";
    }
    void exitStatuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        const Run r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    }

    // A hosts file of up to 1 MiB is read (its one box here does not
    // answer); one byte more is refused before any box is touched.
    void hostsFileSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("exactly the limit") << qint64(1024 * 1024) << true;
        QTest::newRow("one byte more") << qint64(1024 * 1024 + 1) << false;
    }
    void hostsFileSize()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QFile h(dir.filePath("hosts"));
        QVERIFY(h.open(QIODevice::WriteOnly));
        const QByteArray box("127.0.0.1:1\n");
        QByteArray pad = "#" + QByteArray(int(size - box.size() - 2), '-') + "\n";
        h.write(box + pad);
        h.close();
        QCOMPARE(h.size(), size);
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        const Run r = cli({"--timeout", "2000", "backup", "--hosts", h.fileName(), dir.filePath("out")});
        QCOMPARE(r.err.contains("Cannot read the hosts file"), !read);
        QCOMPARE(r.code == 3, !read);
    }

    // The folder of a backup is never made: a missing one, or a missing
    // folder above it, is exit 3 with one line naming it, nothing created
    // and no box asked.
    void backupIntoAMissingFolder_data()
    {
        QTest::addColumn<QString>("below");  // the folder given, below the test's own
        QTest::newRow("the folder itself") << "missing";
        QTest::newRow("a folder above it") << "missing/deeper";
    }
    void backupIntoAMissingFolder()
    {
        QFETCH(QString, below);
        QTemporaryDir dir;
        SimThread a([](BoxSim& b) { b.setModelFlags(0x14); });
        const QString hosts = writeHosts(dir.filePath("hosts"), {a.port()});
        const QString folder = dir.filePath(below);
        const Run r = cli({"--timeout", "2000", "backup", "--hosts", hosts, folder});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, QStringLiteral("error: Cannot write into the folder %1: no such folder\n").arg(folder));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
        QCOMPARE(a.receivedCount(), 0);
    }

    // A list line that is not an address, or that would make a name outside
    // the folder, is refused before any box is touched.
    void hostsFileLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("path") << "../../etc/passwd";
        QTest::newRow("slash") << "box/7";
        QTest::newRow("port out of range") << "10.0.0.1:70000";
        QTest::newRow("twice") << "10.0.0.1\n10.0.0.1:8";
        // Numbers are four decimal octets: never octal, never a short form.
        QTest::newRow("twice, once with leading zeros") << "127.0.0.8\n127.0.0.008";
        QTest::newRow("short form") << "127.8";
        QTest::newRow("one number") << "2130706440";
        QTest::newRow("hexadecimal octet") << "127.0.0.0x8";
    }
    void hostsFileLines()
    {
        QFETCH(QString, line);
        QTemporaryDir dir;
        QFile h(dir.filePath("hosts"));
        QVERIFY(h.open(QIODevice::WriteOnly));
        h.write(line.toUtf8() + "\n");
        h.close();
        const Run r = cli({"backup", "--hosts", h.fileName(), dir.filePath("out")});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains("line"), qPrintable(r.err));
        QVERIFY(!QDir(dir.filePath("out")).exists());
    }
};

QTEST_MAIN(TestCliFleet)
#include "test_cli_fleet.moc"
