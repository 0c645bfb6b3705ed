// The command-line tool as a user runs it, against the simulated box.
#include "model/SettingsFile.h"
#include "protocol/SafetyCopy.h"
#include "protocol/Codes.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimThread.h"
#include "tests/support/CliProcess.h"
#include "tests/support/FirmwareImages.h"
#include "link/UsbLink.h"
#include "protocol/Tunables.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSettings>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

using namespace mx;
using mx::test::at;
using mx::test::cli;
using mx::test::Run;
using mx::test::firmwareBytes;
using mx::test::writeFile;

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void setSendsOneSettingOnTheChosenWindow_data()
    {
        QTest::addColumn<int>("window");     // --window, 1-based
        QTest::addColumn<int>("selected");   // the window the box has selected before, 0-based
        QTest::newRow("window 2") << 2 << 0;
        // The box has another window selected: window 1 is selected first.
        QTest::newRow("window 1 while the box has window 3 selected") << 1 << 2;
    }
    void setSendsOneSettingOnTheChosenWindow()
    {
        QFETCH(int, window);
        QFETCH(int, selected);
        SimThread sim([selected](BoxSim& b) {
            b.setModelFlags(0x14);
            b.store().activeWindow = uint32_t(selected);
        });
        const Run r = cli(at(sim, {"--trace", "set", "BRI", "80", "--window", QString::number(window)}));
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains(QStringLiteral("> ")));  // packets traced
        const QList<QByteArray> sent = sim.received();
        int select = -1, setting = -1;
        for (int i = 0; i < sent.size(); ++i) {
            // The last selection before the setting is the one that counts.
            if (codeOf(sent[i]) == cmd::SelectWindow && setting < 0)
                select = byteOf(sent[i], 8) == window - 1 ? i : -1;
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
        for (int w = 0; w < 4; ++w)
            QCOMPARE(int(sim.store().picture[w].brightness) == 80, w == window - 1);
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

    // A safety copy the window wrote is a settings file like any other:
    // inspect reads it and load gives the box what it held.
    void loadTakesASafetyCopy()
    {
        QTemporaryDir dir;
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x14);
            b.setPatternFill(true);
        });
        QString copy;
        QVERIFY(writeSafetyCopy(sim.store(), dir.filePath(QStringLiteral("safety/box00_127.0.0.1")),
                                QStringLiteral("Warp reset"), &copy, nullptr));
        QVERIFY(cli({"inspect", copy}).code == 0);
        const SettingsStore found = sim.store();
        sim.run([](BoxSim& b) {
            b.setPatternFill(false);
            b.resetImage();
        });
        const Run load = cli(at(sim, {"load", copy}));
        QVERIFY2(load.code == 0, qPrintable(load.err));
        const SettingsStore box = sim.store();
        for (int w = 0; w < 4; ++w)
            QVERIFY(std::memcmp(box.warpGrid[w], found.warpGrid[w], 153 * 4) == 0);  // the points the upload sends
        QVERIFY(std::memcmp(&box.picture, &found.picture, sizeof box.picture) == 0);
    }

    // diff and the preview of a load see one changed byte in any block of
    // the file, named by the block (and the field where the layout names one).
    void diffSeesEveryBlock_data()
    {
        QTest::addColumn<int>("block");
        for (int b = 0; b < SettingsStore::kBlockCount; ++b)
            QTest::addRow("%s", SettingsStore::blockName(Block(b))) << b;
    }
    void diffSeesEveryBlock()
    {
        QFETCH(int, block);
        QTemporaryDir dir;
        const QString original = dir.filePath(QStringLiteral("a.BSF")), changed = dir.filePath(QStringLiteral("b.BSF"));
        SimThread sim([](BoxSim& b) {
            b.setModelFlags(0x14);
            b.setPatternFill(true);
        });
        QCOMPARE(cli(at(sim, {"save", original})).code, 0);
        QFile f(original);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // The middle byte of window 1's record in the block.
        int pos = 16;
        for (int b = 0; b < block; ++b)
            pos += SettingsStore::blockSize(Block(b));
        const int record = SettingsStore::blockSize(Block(block)) / 4;
        pos += record / 2;
        bytes[pos] = char(uint8_t(bytes[pos]) ^ 0x02);  // (a warp grid type of 0 is read as 1)
        QVERIFY(writeFile(changed, bytes));

        const Run diff = cli({"diff", original, changed});
        QCOMPARE(diff.code, 1);
        QVERIFY2(diff.out.startsWith(QStringLiteral("window 1, ")) && diff.out.count(QLatin1Char('\n')) == 1,
                 qPrintable(diff.out));
        const Run dry = cli(at(sim, {"load", changed, "--dry-run"}));
        QCOMPARE(dry.code, 0);
        QVERIFY2(dry.out.startsWith(diff.out.section(QStringLiteral(": "), 0, 0)), qPrintable(dry.out + diff.out));
        QVERIFY(!dry.out.contains(QStringLiteral("no differences")));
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
        // The same refusal, tagged the same way, for the load and its dry run.
        for (const QStringList& args : {QStringList{"load", file}, QStringList{"load", "--dry-run", file}}) {
            const Run again = cli(at(b, args));
            QCOMPARE(again.code, 1);
            QVERIFY2(again.err == QStringLiteral("error: File is not for this Model!!\n"), qPrintable(again.err));
        }
    }

    void failuresAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << 2 << "no command given";
        QTest::newRow("set without value") << QStringList{"set", "BRI"} << 2 << "takes 2";
        QTest::newRow("bad mnemonic") << QStringList{"set", "BRIGHT", "1"} << 2 << "three letters";
        // The box reads "9xxx" as a negative value: nothing the window cannot send is sent.
        QTest::newRow("value the box reads as negative") << QStringList{"set", "BRI", "9500"} << 2 << "from 0 to 100";
        QTest::newRow("value too small") << QStringList{"set", "BRI", "-2000"} << 2 << "from 0 to 100";
        QTest::newRow("bad port") << QStringList{"--port", "x", "info"} << 2 << "--port";
        QTest::newRow("unknown command") << QStringList{"frob"} << 2 << "unknown command";
        // A usage error is one line and where to read more, never the whole usage.
        QTest::newRow("mistyped command") << QStringList{"inf"} << 2 << "unknown command inf; did you mean info?";
        QTest::newRow("mistyped command, a letter left out") << QStringList{"bakup", "--hosts", "h", "d"} << 2
                                                             << "did you mean backup?";
        QTest::newRow("the hint names the command") << QStringList{"set", "BRI", "80", "--windw", "2"} << 2
                                                    << "unknown option --windw\ntry 'morvex-cli set --help'\n";
        QTest::newRow("the hint without a command") << QStringList{"--port", "0"} << 2 << "\ntry 'morvex-cli --help'\n";
        // get: the mnemonic is checked before any box is touched.
        QTest::newRow("get, unknown mnemonic") << QStringList{"get", "BRX"} << 2 << "unknown setting BRX; did you mean BRI?";
        QTest::newRow("get, not read back") << QStringList{"get", "RXT"} << 2 << "not one of the settings get reads: BRI";
        QTest::newRow("get, --window on a box setting") << QStringList{"get", "BID", "--window", "2"} << 2 << "whole box";
        QTest::newRow("get without a mnemonic") << QStringList{"get"} << 2 << "get takes 1";
        QTest::newRow("set, a word for a plain number") << QStringList{"set", "BRI", "bright"} << 2 << "from 0 to 100\n";
        QTest::newRow("set, neither number nor word") << QStringList{"set", "INP", ""} << 2
                                                      << "from 0 to 4 or the word info prints for it";
        // Words are the box's own: refused with the close ones, and nothing is sent (@box: against a 0x14 box).
        QTest::newRow("set, a word the box lacks") << QStringList{"@box", "set", "INP", "HDMI-9"} << 2
                                                   << "no input source \"HDMI-9\" (INP): did you mean HDMI-1, HDMI-2, HDMI-3? Nothing was sent.";
        QTest::newRow("set, a word of another model") << QStringList{"@box", "set", "OPM", "3840x2160"} << 2
                                                      << "it has UHD 60, UHD 50,";
        QTest::newRow("set, a word of another window") << QStringList{"@box", "set", "INP", "HDMI-1", "--window", "2"} << 2
                                                       << "window 2 of this box has no input source \"HDMI-1\"";
        QTest::newRow("set, a word off by one letter") << QStringList{"@box", "set", "PIO", "SBX"} << 2
                                                       << "did you mean SBS?";
        // What the window's bars and lists could never produce is refused with the nearest values.
        QTest::newRow("set, between the steps of a bar") << QStringList{"set", "XHA", "55"} << 2
                                                         << "XHA (sharpness) takes a multiple of 10 from 0 to 100; the nearest: 50 or 60";
        QTest::newRow("set, off the grid of 8") << QStringList{"set", "CMW", "1921"} << 2 << "the nearest: 1920 or 1928";
        QTest::newRow("set, past the end") << QStringList{"set", "BRI", "101"} << 2 << "the nearest: 100";
        // ... also where the model or the window's state decides (against a 0x14 box, colour mode Custom).
        QTest::newRow("set, a control this model lacks") << QStringList{"@box", "set", "VOL", "50"} << 2
                                                         << "VOL (volume): the window has no volume control on this model. Nothing was sent.";
        QTest::newRow("set, gains outside the colour mode Custom") << QStringList{"@box", "set", "CLR", "0", "@then", "set", "RGN", "50"} << 2
                                                                   << "the gains are set only with the colour mode \"Custom\" (window 1 has \"Reddish\")";
        // A number the window's control could not send on this box (@box: 0x14, @box:0x12: two windows, @k306).
        QTest::newRow("set, an input the model lacks") << QStringList{"@box", "set", "INP", "4"} << 2
                                                       << "Nothing was sent.";
        QTest::newRow("set, a timing the model lacks") << QStringList{"@box", "set", "OPM", "36"} << 2 << "Nothing was sent.";
        QTest::newRow("get, one window past the box's last") << QStringList{"@box:0x12", "get", "BRI", "--window", "3"} << 2
                                                             << "the box has 2 window(s)";
        QTest::newRow("set, one window past the box's last") << QStringList{"@box:0x12", "set", "BRI", "50", "--window", "3"} << 2
                                                             << "the box has 2 window(s)";
        QTest::newRow("set, what get refuses on a K306") << QStringList{"@k306", "set", "BRI", "77"} << 2 << "a K306 has no BRI";
        QTest::newRow("save, a K306 has no settings file") << QStringList{"@k306", "save", "%k306.BSF"} << 2 << "A K306 keeps no settings file";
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
        // The file and the reason on the one line.
        QTest::newRow("inspect a file that is not a settings file")
            << QStringList{"inspect", "%junk.BSF"} << 3 << "File is not correct!! (%junk.BSF: not a settings file (it does not begin as one))";
        QTest::newRow("inspect an empty file") << QStringList{"inspect", "%empty.BSF"} << 3
                                               << "File is not correct!! (%empty.BSF: the file is empty)";
        QTest::newRow("inspect a folder") << QStringList{"inspect", "%folder.BSF"} << 3
                                          << "File is not correct!! (%folder.BSF: not a regular file)";
        QTest::newRow("inspect a cut file") << QStringList{"inspect", "%cut.BSF"} << 3
                                            << "File is not correct!! (%cut.BSF: cut short: 2000 bytes where version 7 has 6136)";
        // A file problem is 3 everywhere, tagged as an error, with the file's name and the reason.
        QTest::newRow("save a name without .BSF") << closedBox + QStringList{"save", "/tmp/x.txt"} << 3
                                                  << "File is not correct!! (/tmp/x.txt";
        QTest::newRow("firmware from a missing file") << closedBox + QStringList{"firmware", "/nonexistent/x.BIN"} << 3
                                                      << "Failed to load  File !!! (/nonexistent/x.BIN: No such file";
        QTest::newRow("firmware from a name without .BIN") << closedBox + QStringList{"firmware", notASettingsFile} << 3
                                                           << "File Format error !!!";
        QTest::newRow("firmware check of a missing file") << QStringList{"firmware", "--check", "/nonexistent/x.BIN"} << 3
                                                          << "(/nonexistent/x.BIN";
    }
    void failuresAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        // %NAME: a file of that name in a folder of the test's own (junk, empty, a folder, a cut settings file).
        QTemporaryDir files;
        auto place = [&](QString text) {
            if (!text.contains(QLatin1Char('%')))
                return text;
            text.replace(QLatin1Char('%'), files.path() + QLatin1Char('/'));
            const QString name = QFileInfo(text.section(QLatin1Char(' '), 0, 0)).fileName();
            const QString path = files.filePath(name);
            if (name.startsWith(QLatin1String("junk")))
                writeFile(path, QByteArray(300, 'x'));
            else if (name.startsWith(QLatin1String("empty")))
                writeFile(path, QByteArray());
            else if (name.startsWith(QLatin1String("folder")))
                QDir().mkpath(path);
            else if (name.startsWith(QLatin1String("cut"))) {
                SettingsStore st;
                st.setModelFlags(0x14);
                writeFile(path, settingsFileImage(st).left(2000));
            }
            return text;
        };
        for (QString& a : args)
            a = place(a);
        says = says.replace(QLatin1Char('%'), files.path() + QLatin1Char('/'));
        std::unique_ptr<SimThread> sim;
        const QString box = args.value(0);
        if (box.startsWith(QLatin1String("@box")) || box == QLatin1String("@k306")) {
            const int flags = box.startsWith(QLatin1String("@box:")) ? box.mid(5).toInt(nullptr, 16) : 0x14;
            const bool k306 = box == QLatin1String("@k306");
            sim = std::make_unique<SimThread>([flags, k306](BoxSim& b) {
                if (k306)
                    b.setK306(true);
                else
                    b.setModelFlags(uint8_t(flags));
            });
            args = args.mid(1);
            // @then: a first run sets the box up, the second is the one checked.
            if (const int then = int(args.indexOf(QStringLiteral("@then"))); then >= 0) {
                QCOMPARE(cli(at(*sim, args.mid(0, then))).code, 0);
                args = args.mid(then + 1);
                sim->clearLog();
            }
            args = at(*sim, args);
        }
        const Run r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(r.err.count(QStringLiteral("error:")), 1);  // one message per failure
        // A refused save leaves no file behind.
        if (args.contains(QStringLiteral("save")) && code == 2)
            QVERIFY(!QFile::exists(args.last()));
        if (code == 2) {
            // One line, then where to read more.
            QVERIFY2(r.err.count(QLatin1Char('\n')) == 2, qPrintable(r.err));
            QVERIFY2(QRegularExpression(QStringLiteral("\ntry 'morvex-cli ([a-z]+ )?--help'\n$")).match(r.err).hasMatch(),
                     qPrintable(r.err));
        }
        if (sim) {
            // A refused setting never reaches the box.
            const QByteArray mnemonic = args.value(args.indexOf(QStringLiteral("set")) + 1).toLatin1();
            for (const QByteArray& p : sim->receivedWithCode(cmd::Setting))
                QVERIFY2(p.mid(11, 3) != mnemonic, p.mid(8, 10).constData());
        }
    }

    // A word info prints goes out as exactly the bytes of the number the
    // window's control sends for it: the whole exchange with the box is the same.
    void setTakesTheWordsInfoPrints_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("byWord");
        QTest::addColumn<QStringList>("byNumber");
        QTest::newRow("input") << 0x14 << QStringList{"set", "INP", "HDMI-2"} << QStringList{"set", "INP", "1"};
        QTest::newRow("input of window 2, lower case, no dash") << 0x14 << QStringList{"set", "INP", "hdmi5", "--window", "2"}
                                                                << QStringList{"set", "INP", "1", "--window", "2"};
        // On these models the list item, not the input code the box stores, is what goes out.
        QTest::newRow("input, list order unlike the codes") << 0x22 << QStringList{"set", "INP", "DP-1"} << QStringList{"set", "INP", "2"};
        QTest::newRow("output timing with its space") << 0x14 << QStringList{"set", "OPM", "UHD 60"} << QStringList{"set", "OPM", "0"};
        QTest::newRow("output timing without it") << 0x14 << QStringList{"set", "OPM", "uhd50"} << QStringList{"set", "OPM", "1"};
        QTest::newRow("output timing of another group") << 0x22 << QStringList{"set", "OPM", "1280x720@60"}
                                                        << QStringList{"set", "OPM", "2"};
        QTest::newRow("colour mode") << 0x14 << QStringList{"set", "CLR", "CUSTOM"} << QStringList{"set", "CLR", "3"};
        QTest::newRow("rotation") << 0x14 << QStringList{"set", "ORI", "h mirror"} << QStringList{"set", "ORI", "3"};
        QTest::newRow("scaling") << 0x14 << QStringList{"set", "XCL", "1 To 1"} << QStringList{"set", "XCL", "2"};
        QTest::newRow("3D input, dashes for spaces") << 0x14 << QStringList{"set", "3DI", "side-by-side"} << QStringList{"set", "3DI", "1"};
        QTest::newRow("audio, the window's word") << 0x14 << QStringList{"set", "MUT", "pip/pop"} << QStringList{"set", "MUT", "1"};
        QTest::newRow("audio, the word of earlier versions") << 0x14 << QStringList{"set", "MUT", "muted"} << QStringList{"set", "MUT", "2"};
        QTest::newRow("audio, another word of earlier versions") << 0x14 << QStringList{"set", "MUT", "source 1"} << QStringList{"set", "MUT", "0"};
        QTest::newRow("multi-window mode") << 0x14 << QStringList{"set", "PIO", "top/bottom"} << QStringList{"set", "PIO", "3"};
    }
    void setTakesTheWordsInfoPrints()
    {
        QFETCH(int, flags);
        QFETCH(QStringList, byWord);
        QFETCH(QStringList, byNumber);
        auto exchange = [flags](const QStringList& args, QString* out) {
            SimThread sim([flags](BoxSim& b) { b.setModelFlags(uint8_t(flags)); });
            const Run r = cli(at(sim, args));
            *out = QStringLiteral("exit %1: %2%3").arg(r.code).arg(r.out, r.err);
            return sim.received();
        };
        QString wordRun, numberRun;
        const QList<QByteArray> word = exchange(byWord, &wordRun);
        const QList<QByteArray> number = exchange(byNumber, &numberRun);
        QCOMPARE(wordRun, numberRun);
        QVERIFY2(wordRun.startsWith(QStringLiteral("exit 0: sent s00") + byNumber[1]), qPrintable(wordRun));
        QCOMPARE(word, number);
    }

    // What scripts read: exit statuses, the words and numbers of get, and
    // every JSON document one object with "format": 2 and snake_case keys.
    // @box: against a 0x14 box; %A, %B: settings files that differ in window
    // 2's brightness; %H: a hosts file naming the box.
    void scriptOutputs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("says");  // on standard output
        QTest::newRow("diff, the same settings") << QStringList{"diff", "%A", "%A"} << 0 << false << "no differences\n";
        QTest::newRow("diff, files that differ") << QStringList{"diff", "%A", "%B"} << 1 << false
                                                 << "window 2, brightness: 50 -> 80\n";
        // A number is a number in every command: "a": 50 as get prints "value": 50.
        QTest::newRow("diff --json, files that differ") << QStringList{"diff", "--json", "%A", "%B"} << 1 << true
                                                        << "\"a\": 50,\n            \"a_raw\": 50,\n            \"b\": 80,";
        QTest::newRow("diff --json, the same settings") << QStringList{"diff", "--json", "%B", "%B"} << 0 << true
                                                        << "\"differences\": [\n    ]";
        QTest::newRow("inspect --json") << QStringList{"inspect", "--json", "%A"} << 0 << true << "\"output_timing\": \"UHD 60\"";
        QTest::newRow("get, a word") << QStringList{"@box", "get", "INP", "--window", "2"} << 0 << false
                                     << "window 2, input: HDMI-4 (0)\n";
        QTest::newRow("get, a number") << QStringList{"@box", "get", "bri"} << 0 << false << "window 1, brightness: 50\n";
        QTest::newRow("get, a zoom info shows only as a pair") << QStringList{"@box", "get", "HZM"} << 0 << false << "window 1, horizontal zoom: 0\n";
        QTest::newRow("get --json") << QStringList{"@box", "get", "OPM", "--json"} << 0 << true
                                    << "\"number\": 0,\n    \"value\": \"UHD 60\",\n    \"window\": 1\n";
        QTest::newRow("get --json, a box setting") << QStringList{"@box", "get", "BID", "--json"} << 0 << true
                                                   << "\"field\": \"box_id\"";
        QTest::newRow("info --json") << QStringList{"@box", "info", "--json"} << 0 << true << "\"model_code\": \"MVX-4S\"";
        QTest::newRow("load --dry-run --json") << QStringList{"@box", "load", "--dry-run", "--json", "%B"} << 0 << true
                                               << "\"box_raw\":";
        QTest::newRow("info --hosts --json") << QStringList{"info", "--hosts", "%H", "--json"} << 0 << true
                                             << "\"model_flags\": \"0x14\"";
        QTest::newRow("scan --json") << QStringList{"@box", "scan", "127.0.0.1", "--json"} << 0 << true << "\"not_a_box\": 0";
        QTest::newRow("scan --json, the firmware a number as in info") << QStringList{"@box", "scan", "127.0.0.1", "--json"} << 0 << true
                                                                       << "\"firmware\": 2";
        QTest::newRow("info --json, the firmware") << QStringList{"@box", "info", "--json"} << 0 << true << "\"firmware\": 2";
        QTest::newRow("get, audio in the window's word") << QStringList{"@box", "get", "MUT"} << 0 << false
                                                         << "window 1, audio: MAIN (0)\n";
    }
    void scriptOutputs()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(bool, json);
        QFETCH(QString, says);
        QTemporaryDir dir;
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        auto file = [&](const char* name, int brightness) {
            SettingsStore st;
            st.setModelFlags(0x14);
            st.resetAllWindows();
            st.picture[1].brightness = uint8_t(brightness);
            const QString path = dir.filePath(QLatin1String(name));
            return writeFile(path, settingsFileImage(st)) ? path : QString();
        };
        const QString hosts = dir.filePath(QStringLiteral("hosts"));
        QVERIFY(writeFile(hosts, QStringLiteral("127.0.0.1:%1\n").arg(sim.port()).toLatin1()));
        for (QString& a : args)
            a = a == QLatin1String("%A") ? file("a.BSF", 50) : a == QLatin1String("%B") ? file("b.BSF", 80)
                : a == QLatin1String("%H") ? hosts : a;
        if (args.value(0) == QLatin1String("@box"))
            args = at(sim, args.mid(1));
        const Run r = cli(args);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1\n%2").arg(r.code).arg(r.err)));
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        if (!json)
            return;
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
        QCOMPARE(e.error, QJsonParseError::NoError);
        QVERIFY(doc.isObject());
        QCOMPARE(doc[QLatin1String("format")].toInt(), 2);
        // Every key at every depth is snake_case.
        static const QRegularExpression snake(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
        std::function<void(const QJsonValue&)> check = [&](const QJsonValue& v) {
            if (v.isArray())
                for (const QJsonValue& item : v.toArray())
                    check(item);
            if (!v.isObject())
                return;
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                QVERIFY2(snake.match(it.key()).hasMatch(), qPrintable(it.key()));
                check(it.value());
            }
        };
        check(doc.object());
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
        QTest::newRow("set, setting unanswered") << "set" << -1 << 1;
        QTest::newRow("set, tidy-up unanswered") << "set" << 0 << 0;
        QTest::newRow("set, tidy-up half answered") << "set" << 5 << 0;
        QTest::newRow("get, dead box") << "get" << -99 << 1;
        QTest::newRow("get, last read unanswered") << "get" << -1 << 1;
        QTest::newRow("get, tidy-up unanswered") << "get" << 0 << 0;
    }
    void failurePoints()
    {
        QFETCH(QString, command);
        QFETCH(int, silentFrom);
        QFETCH(int, code);
        const QStringList args = command == QLatin1String("set")   ? QStringList{"set", "BRI", "80"}
                                 : command == QLatin1String("get") ? QStringList{"get", "INP"}
                                                                   : QStringList{"info"};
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
        if (command == QLatin1String("get"))  // the value only once the whole box was read
            QCOMPARE(r.out, code == 0 ? QStringLiteral("window 1, input: HDMI-1 (0)\n") : QString());
    }

    // The command-line failure table: a command against a box with one
    // fault, struck at a command counted from a landmark of a clean run
    // (the first packet with a given code). Each row says the exit status,
    // how many error and warning lines, the bound on the time to exit, what
    // the box holds afterwards and a part of the one message.
    void failureTable_data()
    {
        QTest::addColumn<QStringList>("args");    // %BSF: a file saved from the box; %BIN: a firmware image
        QTest::addColumn<QString>("fault");       // "drop-after", "reboot-after", "close-after", "no-answer-after",
                                                  // "garbage-at", "split-at", "pause-MS", "firmware-only", "loader-bad-sum", ""
        QTest::addColumn<uint>("landmark");       // code of the landmark packet (0: none)
        QTest::addColumn<int>("offset");          // the fault strikes at landmark + offset (1-based command count)
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("warnings");        // -1: at most one (a box that closes races the tidy-up)
        QTest::addColumn<int>("boundMs");         // exit within this (the bound promised plus 2 s)
        QTest::addColumn<QString>("holds");       // "bri 77", "bri 50", "net new", "net old", "" (not checked)
        QTest::addColumn<QString>("says");
        const QStringList set{"set", "BRI", "77"};
        const QStringList setW2{"set", "BRI", "77", "--window", "2"};
        const QStringList net{"network", "static", "10.1.2.3", "255.255.0.0", "10.1.0.1"};
        const int t = 1000 + 2000;  // --timeout 1000, plus the short disconnect
        // A failure is never reported as success: exit 0 only once the box's echo or answer came.
        QTest::newRow("set, link cut on the setting") << set << "drop-after" << cmd::Setting << 0 << 1 << 1 << 0 << t << "bri 50" << "did not confirm";
        QTest::newRow("set, box restarts on the setting") << set << "reboot-after" << cmd::Setting << 0 << 1 << 1 << 0 << t << "bri 50" << "did not confirm";
        QTest::newRow("set --window 2, link cut on the setting") << setW2 << "drop-after" << cmd::Setting << 0 << 1 << 1 << 0 << t << "bri 50" << "did not confirm";
        QTest::newRow("set, setting unanswered") << set << "no-answer-after" << cmd::Setting << -1 << 1 << 1 << 0 << t << "" << "does not answer";
        QTest::newRow("set, box closes behind its echo") << set << "close-after" << cmd::Setting << 0 << 0 << 0 << -1 << t << "bri 77" << "sent s00BRI+077";
        QTest::newRow("network, link cut on the configuration") << net << "drop-after" << cmd::NetworkConfig << 0 << 1 << 1 << 0 << t << "net old" << "not confirm";
        QTest::newRow("network, box restarts on the configuration") << net << "reboot-after" << cmd::NetworkConfig << 0 << 1 << 1 << 0 << t << "net old" << "not confirm";
        QTest::newRow("network, box closes before the configuration") << net << "close-after" << cmd::NetworkConfig << -1 << 1 << 1 << 0 << t << "net old" << "network configuration";
        QTest::newRow("network, box stops before the configuration") << net << "no-answer-after" << cmd::NetworkConfig << -2 << 1 << 1 << 0 << t + 1500 << "" << "network configuration";
        QTest::newRow("network, box closes behind its answer") << net << "close-after" << cmd::NetworkConfig << 0 << 0 << 0 << 0 << t << "net new" << "sent network configuration";
        // Every reply of a firmware transfer is bounded by --timeout; the box's look at the whole image by --flash-timeout.
        const QStringList fw{"firmware", "%BIN"};
        QTest::newRow("firmware, box stops mid-transfer") << fw << "no-answer-after" << cmd::FwMainChunk << 100 << 1 << 1 << 0 << t << "" << "does not answer";
        QTest::newRow("firmware, one reply garbage") << fw << "garbage-at" << cmd::FwMainChunk << 100 << 1 << 1 << 0 << t << "" << "does not answer";
        QTest::newRow("firmware, one reply stalls half-way") << fw << "split-at" << cmd::FwMainChunk << 100 << 1 << 1 << 0 << t + 300 << "" << "does not answer";
        QTest::newRow("firmware, box stops on checking the image") << QStringList{"--flash-timeout", "1500", "firmware", "%BIN"} << "no-answer-after" << cmd::FwMainEnd << -1 << 1 << 1 << 0 << 1500 + 2000 << "" << "does not answer";
        // A box in its loader answers the firmware commands alone.
        QTest::newRow("firmware, box in its loader") << fw << "firmware-only" << 0u << 0 << 0 << 0 << 0 << 2 * 1000 + 2000 << "" << "the box confirmed the checksum";
        QTest::newRow("firmware, box in its loader, wrong sum") << fw << "loader-bad-sum" << 0u << 0 << 1 << 1 << 0 << 2 * 1000 + 2000 << "" << "Process Error!!";
        // A reply that pauses in the middle (a busy wireless link) is taken
        // whole when its tail comes, however long the pause within the bound.
        for (const int pauseMs : {300, 1000, 3000}) {
            const QStringList slow{"--timeout", "5000"};
            const QString pause = QStringLiteral("pause-%1").arg(pauseMs);
            QTest::addRow("set, its echo pauses %d ms", pauseMs) << slow + set << pause << cmd::Setting << 0 << 0 << 0 << 0 << t + pauseMs << "bri 77" << "sent s00BRI+077";
            QTest::addRow("info, a read-out reply pauses %d ms", pauseMs) << slow + QStringList{"info"} << pause << cmd::ReadPicture << 0 << 0 << 0 << 0 << t + pauseMs << "" << "brightness";
            QTest::addRow("firmware, the confirmation pauses %d ms", pauseMs) << slow + fw << pause << cmd::FwMainEnd << 0 << 0 << 0 << 0 << 15000 + pauseMs << "" << "the box confirmed the checksum";
        }
        // A load: the apply keeps its own bound (--apply-timeout), and a failure says what the box holds.
        const QStringList load{"load", "%BSF"};
        QTest::newRow("load, link cut on the first block") << load << "drop-after" << cmd::BlockWrite << 0 << 1 << 1 << 0 << t << "" << "holds part of";
        QTest::newRow("load, apply unanswered") << QStringList{"--apply-timeout", "1500", "load", "%BSF"} << "no-answer-after" << cmd::ApplySettings << -1 << 1 << 1 << 0 << 1500 + 2000 << "" << "did not confirm applying";
        QTest::newRow("load, link cut in the read-back") << load << "drop-after" << cmd::ApplySettings << 5 << 0 << 0 << 1 << t << "" << "only reading its settings back failed";
        // One message for one failure.
        const QStringList profileLoad{"profile", "load", "3"};
        QTest::newRow("profile load, box stops") << profileLoad << "no-answer-after" << cmd::LoadProfile << 0 << 1 << 1 << 0 << t << "" << "Profile 3";
        QTest::newRow("profile load, box closes") << profileLoad << "close-after" << cmd::LoadProfile << 0 << 1 << 1 << 0 << t << "" << "Profile 3";
        QTest::newRow("profile load, link cut") << profileLoad << "drop-after" << cmd::LoadProfile << 1 << 1 << 1 << 0 << t << "" << "Profile 3";
        QTest::newRow("profile load, box restarts") << profileLoad << "reboot-after" << cmd::LoadProfile << 1 << 1 << 1 << 0 << t << "" << "Profile 3";
        QTest::newRow("profile save, box closes behind its answer") << QStringList{"profile", "save", "4"} << "close-after" << cmd::Setting << 0 << 0 << 0 << -1 << t << "" << "saved profile 4";
    }
    void failureTable()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, fault);
        QFETCH(uint, landmark);
        QFETCH(int, offset);
        QFETCH(int, code);
        QFETCH(int, errors);
        QFETCH(int, warnings);
        QFETCH(int, boundMs);
        QFETCH(QString, holds);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString bsf = dir.filePath(QStringLiteral("box.BSF"));
        const QString bin = dir.filePath(QStringLiteral("image.BIN"));
        auto prepare = [](BoxSim& b) {
            b.setModelFlags(0x14);
            b.store().picture[0].brightness = 50;
            b.store().picture[1].brightness = 50;
        };
        if (args.contains(QStringLiteral("%BSF"))) {
            SimThread source(prepare);
            QCOMPARE(cli(at(source, {"save", bsf})).code, 0);
        }
        QVERIFY(writeFile(bin, firmwareBytes(0x18000)));
        // Where the landmark falls on a box that answers everything (once per command line).
        static QHash<QString, int> landmarks;
        const QString key = args.join(QLatin1Char(' ')) + QString::number(landmark);
        for (QString& a : args)
            a = a == QLatin1String("%BSF") ? bsf : a == QLatin1String("%BIN") ? bin : a;
        int strike = 0;
        if (landmark && !landmarks.contains(key)) {
            SimThread clean(prepare);
            QCOMPARE(cli(at(clean, QStringList{"--timeout", "1000"} + args)).code, 0);
            const QList<QByteArray> sent = clean.received();
            for (int i = 0; i < sent.size() && !landmarks.contains(key); ++i)
                if (codeOf(sent[i]) == landmark)
                    landmarks.insert(key, i + 1);
            QVERIFY2(landmarks.contains(key), "the landmark never went out");
        }
        if (landmark)
            strike = landmarks.value(key) + offset;
        SimThread sim([&](BoxSim& b) {
            prepare(b);
            BoxSim::Faults f;
            if (fault == QLatin1String("drop-after"))
                f.dropAfter = strike;
            else if (fault == QLatin1String("reboot-after")) {
                f.rebootAfter = strike;
                f.rebootMs = 300;
            } else if (fault == QLatin1String("close-after"))
                f.closeAfter = strike;
            else if (fault == QLatin1String("no-answer-after"))
                f.noAnswerAfter = strike;
            else if (fault == QLatin1String("garbage-at")) {
                f.garbageEvery = 1;
                f.at = strike;
            } else if (fault == QLatin1String("split-at")) {
                f.splitPauseMs = 5000;
                f.at = strike;
            } else if (fault.startsWith(QLatin1String("pause-"))) {
                f.splitPauseMs = fault.mid(6).toInt();
                f.at = strike;
            } else if (fault == QLatin1String("firmware-only") || fault == QLatin1String("loader-bad-sum")) {
                b.setFirmwareOnly(true);
                f.badChecksum = fault == QLatin1String("loader-bad-sum");
            }
            b.setFaults(f);
        });
        const SettingsStore before = sim.store();
        QElapsedTimer clock;
        clock.start();
        const Run r = cli(at(sim, QStringList{"--timeout", "1000"} + args), 60000);
        const qint64 took = clock.elapsed();
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1\n%2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.count(QStringLiteral("error: ")) == errors, qPrintable(r.err));
        const int warned = r.err.count(QStringLiteral("warning: "));
        QVERIFY2(warnings < 0 ? warned <= 1 : warned == warnings, qPrintable(r.err));
        QVERIFY2((code == 0 ? r.out + r.err : r.err).contains(says), qPrintable(r.out + r.err));
        QVERIFY2(took < boundMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QTest::qWait(fault == QLatin1String("reboot-after") ? 400 : 0);  // the box is back
        const SettingsStore after = sim.store();
        const int window = args.contains(QStringLiteral("--window")) ? 1 : 0;
        if (holds.startsWith(QLatin1String("bri ")))
            QCOMPARE(int(after.picture[window].brightness), holds.mid(4).toInt());
        const QByteArray ip(reinterpret_cast<const char*>(after.networkSettings) + 4, 4);
        const QByteArray oldIp(reinterpret_cast<const char*>(before.networkSettings) + 4, 4);
        if (holds == QLatin1String("net new"))
            QCOMPARE(ip, QByteArray("\x0a\x01\x02\x03", 4));
        if (holds == QLatin1String("net old"))
            QCOMPARE(ip, oldIp);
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

    // --usb takes an optional box (a node or the number `usb` lists) and the
    // lock of that box alone; `usb` lists what is plugged in. This machine
    // has no box on USB (the guest's USB cases plug some in): the runs fail
    // as a link does, each with one line, and take no lock.
    void usbWithoutABox_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("--usb, the command after it") << QStringList{"--usb", "info"} << 1 << "error: no box found on USB";
        QTest::newRow("--usb N") << QStringList{"--usb", "2", "info"} << 1 << "error: no box found on USB";
        QTest::newRow("--usb NODE") << QStringList{"--usb", "/dev/hidraw7", "info"} << 1 << "error: no box found on USB";
        QTest::newRow("--usb=N") << QStringList{"--usb=1", "get", "BRI"} << 1 << "error: no box found on USB";
        QTest::newRow("usb: none") << QStringList{"usb"} << 0 << "usb: 0 boxes found";
        QTest::newRow("usb with an argument") << QStringList{"usb", "1"} << 2 << "error: usb takes 0 argument(s)";
    }
    void usbWithoutABox()
    {
        if (!UsbLink::enumerate().isEmpty())
            QSKIP("a box of the vendor is plugged in here");
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        const Run r = cli(args << "--timeout" << "2000");
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(r.err.count(QStringLiteral("error: ")) <= 1);
        QVERIFY(r.out.isEmpty());
        const Run json = cli({"usb", "--json"});
        QCOMPARE(json.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QVERIFY(o.value(QStringLiteral("format")).toInt() >= 1);
        QCOMPARE(o.value(QStringLiteral("found")).toInt(-1), 0);
        QVERIFY(o.value(QStringLiteral("boxes")).isArray());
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

    // A name the system cannot look up (no network at all here): the
    // reason is named, and the line ends in one full stop.
    void unknownHost()
    {
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli"),
                                            QStringLiteral("--host"), QStringLiteral("no-such-box.invalid"), QStringLiteral("info")});
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() == 127)
            QSKIP("unshare -n is not available here");
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (err.contains(QStringLiteral("unshare:")))
            QSKIP("unshare -n is not allowed here");
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("Can't link to no-such-box.invalid, port 8: Unknown host (")), qPrintable(err));
        QVERIFY2(err.endsWith(QStringLiteral(").\n")), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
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
