// The tool's log: bounded and rotated, never in the way when the disk is
// not, and what a command-line session leaves in it against the simulated box.
#include "model/LogFile.h"
#include "protocol/SessionLog.h"
#include "support/CliProcess.h"
#include "support/FirmwareImages.h"
#include "support/SimThread.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mx;
using namespace mx::test;

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs morvex-cli with its state folder in `state`; returns the log's text.
QString cliLog(const QString& state, const QStringList& args, Run* run = nullptr)
{
    const QByteArray before = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    const Run r = cli(args);
    qputenv("XDG_STATE_HOME", before);
    if (run)
        *run = r;
    return readAll(state + QStringLiteral("/morvex-control-tool/morvex.log"));
}

} // namespace

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void rotatesAtTheBound()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("state/tool"));  // made when missing
        const qint64 bound = 4000;
        {
            LogFile log(folder, QStringLiteral("test"), bound);
            // One line is about 60 bytes: the first file fills up without rotating.
            for (int i = 0; i < 60; ++i)
                log.append(QStringLiteral("line %1").arg(i, 4, 10, QLatin1Char('0')));
            QVERIFY(log.flush());
            QVERIFY(!QFile::exists(log.previousPath()));
            const qint64 full = QFileInfo(log.currentPath()).size();
            QVERIFY(full <= bound);
            while (QFileInfo(log.currentPath()).size() == full || !QFile::exists(log.previousPath())) {
                static int i = 60;
                log.append(QStringLiteral("line %1").arg(i++, 4, 10, QLatin1Char('0')));
                QVERIFY(log.flush());
                QVERIFY(i < 200);
            }
            // Three times the bound: only the last two files' worth stays.
            for (int i = 200; i < 400; ++i)
                log.append(QStringLiteral("line %1").arg(i, 4, 10, QLatin1Char('0')));
            QVERIFY(log.flush());
            QVERIFY(log.failure().isEmpty());
        }
        const QString current = readAll(folder + QStringLiteral("/morvex.log"));
        const QString previous = readAll(folder + QStringLiteral("/morvex.log.1"));
        QVERIFY(current.size() <= bound);
        QVERIFY(previous.size() <= bound);
        QVERIFY(previous.size() > bound - 100);  // rotated when full, not before
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QVERIFY(current.endsWith(QStringLiteral(" test[%1] line 0399\n").arg(::getpid())));
        QVERIFY(!previous.contains(QStringLiteral("line 0000")));
        // Continuous across the two files, oldest first.
        const QStringList tail = LogFile::tailOf(folder, 100);
        QCOMPARE(tail.size(), 100);
        for (int i = 0; i < 100; ++i)
            QVERIFY2(tail[i].endsWith(QStringLiteral("line %1").arg(300 + i, 4, 10, QLatin1Char('0'))), qPrintable(tail[i]));
        // Each line: UTC time with milliseconds, program and process.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z test\\[\\d+\\] line"))
                    .match(tail.first())
                    .hasMatch());
    }

    void unwritableFolderStopsLoggingOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a file where the folder should be") << "file";
        QTest::newRow("disk full") << "full";
        QTest::newRow("folder not writable") << "readonly";
    }
    void unwritableFolderStopsLoggingOnce()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("tool"));
        if (how == QLatin1String("file")) {
            QFile f(dir.filePath(QStringLiteral("blocked")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            folder = f.fileName() + QStringLiteral("/tool");
        } else if (how == QLatin1String("full")) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/morvex.log")));
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
        }
        LogFile log(folder, QStringLiteral("test"));
        QSignalSpy failed(&log, &LogFile::failed);
        log.append(QStringLiteral("first"));
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!log.failure().isEmpty());
        QCOMPARE(failed.first().first().toString(), log.failure());
        QVERIFY2(log.failure().contains(folder), qPrintable(log.failure()));
        // Logging has stopped: more lines are taken without a word and without waiting.
        for (int i = 0; i < 1000; ++i)
            log.append(QStringLiteral("more"));
        QVERIFY(log.flush(0));
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }

    // What is planted in the log's place is never written through: a link
    // is not followed (its target stays as it was), a FIFO is refused at
    // once instead of holding the writer (or closing) up. Either is said once.
    void plantedLogFileIsRefused_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("FIFO") << false;
    }
    void plantedLogFileIsRefused()
    {
        QFETCH(bool, link);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("morvex.log"));
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        if (link) {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly) && t.write("untouched\n") == 10);
            t.close();
            QVERIFY(QFile::link(target, path));
        } else {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        }
        {
            LogFile log(dir.path(), QStringLiteral("test"));
            QSignalSpy failed(&log, &LogFile::failed);
            for (int i = 0; i < 2000; ++i)
                log.append(QStringLiteral("a line that must not go through"));
            QTRY_COMPARE(failed.size(), 1);
            QVERIFY2(log.failure().contains(path), qPrintable(log.failure()));
            QVERIFY(log.flush(0));
            log.append(QStringLiteral("more"));
            QTest::qWait(50);
            QCOMPARE(failed.size(), 1);
        }
        if (link)
            QCOMPARE(readAll(target), QStringLiteral("untouched\n"));
    }

    // A disk that fills while a line is written: the log keeps whole lines
    // (the cut one is taken back), logging stops with one warning.
    void fullDiskLeavesNoHalfLine()
    {
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("morvex-control-tool"));
        QVERIFY(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/morvex.log"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray earlier = QByteArray(99, 'x') + '\n';
        for (int i = 0; i < 40; ++i)
            QVERIFY(f.write(earlier) == earlier.size());
        f.close();
        // Room for a few bytes more: the first line of the run does not fit.
        const Run r = runCliProgram({"inspect", state.filePath(QStringLiteral("missing.BSF"))}, 30000,
                                    {QStringLiteral("XDG_STATE_HOME=") + state.path()}, 4000 + 40);
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err.count(QStringLiteral("warning: cannot write the log")), 1);
        const QString log = readAll(f.fileName());
        QCOMPARE(log.size(), 4000);
        QVERIFY(log.endsWith(QLatin1Char('\n')));
    }

    // A settings file that is no file (a FIFO) is refused with one line,
    // and the command goes on with the defaults instead of hanging.
    void settingsFifoHoldsNothingUp()
    {
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Morvex"))));
        const QString fifo = config.filePath(QStringLiteral("Morvex/Control Tool.conf"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const Run r = runCliProgram({"diff", config.filePath(QStringLiteral("a.BSF")), config.filePath(QStringLiteral("b.BSF"))},
                                    15000, {QStringLiteral("XDG_CONFIG_HOME=") + config.path()});
        QVERIFY2(r.code == 3, qPrintable(r.err));  // the files are missing: the command itself ran
        QCOMPARE(r.err.count(QStringLiteral("warning: the settings file ") + fifo + QStringLiteral(" is not a regular file")), 1);
    }

    void cliSessionAgainstTheBox()
    {
        QTemporaryDir state;
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        Run r;
        const QString log = cliLog(state.path(), at(sim, {"--trace", "set", "BRI", "80", "--window", "2"}), &r);
        QCOMPARE(r.code, 0);
        const QString peer = QStringLiteral("127.0.0.1:%1").arg(sim.port());
        const QStringList expected = {
            QStringLiteral("] start morvex-cli 1.34 (built "), QStringLiteral("] connected to ") + peer,
            QStringLiteral("] > 00 00 00 00"),                  // the first command, traced
            QStringLiteral("] < "),                             // and its answer
            QStringLiteral("] settings read from the box: "),  // the read-out, in words
            QStringLiteral("] > 00 00 00 00 00 61 00 00 73 30 30 42 52 49 2b 30 38 30 0d 0a"),  // s00BRI+080
            QStringLiteral("] disconnected from ") + peer, QStringLiteral("] exit status 0")};
        int at = 0;
        for (const QString& e : expected) {
            const int found = log.indexOf(e, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing in order: %1\n%2").arg(e, log)));
            at = found;
        }
    }

    void cliFailuresAndMessages()
    {
        QTemporaryDir state;
        // A port where nothing listens.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Run r;
        QString log = cliLog(state.path(), {"--host", "127.0.0.1", "--port", QString::number(port), "info"}, &r);
        QCOMPARE(r.code, 1);
        QVERIFY2(log.contains(QStringLiteral("] connect to 127.0.0.1:%1 failed: ").arg(port)), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("] error: Can't link to 127.0.0.1, port %1").arg(port)));
        QVERIFY(log.contains(QStringLiteral("] exit status 1")));
        // No packets without --trace.
        QVERIFY(!log.contains(QStringLiteral("] > ")));

        // A box that stops answering: the message the user got, and the failed chain.
        SimThread silent([](BoxSim& b) {
            BoxSim::Faults f;
            f.noAnswerAfter = 3;
            b.setFaults(f);
        });
        log = cliLog(state.path(), at(silent, {"--timeout", "500", "info"}), &r);
        QCOMPARE(r.code, 1);
        QVERIFY2(log.contains(QStringLiteral("] error shown: The box does not answer")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("] box not answering")));
        QVERIFY2(log.contains(QStringLiteral("] settings read from the box: failed after ")), qPrintable(log));
        QVERIFY(QRegularExpression(QStringLiteral("failed after \\d+ ms, the box did not answer\n")).match(log).hasMatch());
    }

    // A run that only prints a help text or stops at a wrong command line
    // leaves no log behind (the package's build runs --help to make its pages).
    void cliRunsThatDoNothingLeaveNoLog_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("a command's --help") << QStringList{"set", "--help"};
        QTest::newRow("--version") << QStringList{"--version"};
        QTest::newRow("a usage error") << QStringList{"set", "XHA", "55"};
        QTest::newRow("an unknown command") << QStringList{"frob"};
    }
    void cliRunsThatDoNothingLeaveNoLog()
    {
        QFETCH(QStringList, args);
        QTemporaryDir state;
        Run r;
        cliLog(state.path(), args, &r);
        QVERIFY(r.code == 0 || r.code == 2);
        QVERIFY2(QDir(state.path()).isEmpty(), qPrintable(QDir(state.path()).entryList().join(QLatin1Char(' '))));
    }

    // Each chain of packets is named for what it does.
    void chainsInWords()
    {
        QCOMPARE(chainName(990), QStringLiteral("settings read from the box"));
        QCOMPARE(chainName(1029), QStringLiteral("warp grid read back from the box"));
        QCOMPARE(chainName(2001), QStringLiteral("settings written into the box"));
        QCOMPARE(chainName(2026), QStringLiteral("tidy-up before the disconnect"));
        QCOMPARE(chainName(7777), QStringLiteral("exchange with the box (step 7777)"));
    }

    void cliFirmwareProgressInTenths()
    {
        QTemporaryDir state;
        QTemporaryDir dir;
        SimThread sim;
        const QString path = dir.filePath(QStringLiteral("image.BIN"));
        QVERIFY(writeFile(path, firmwareBytes(0x18000 + 77)));
        Run r;
        const QString log = cliLog(state.path(), at(sim, {"firmware", path}), &r);
        QCOMPARE(r.code, 0);
        QVERIFY2(log.contains(QStringLiteral("] firmware transfer started: ") + path), qPrintable(log));
        int at = 0;
        for (int percent = 10; percent <= 100; percent += 10) {
            at = log.indexOf(QStringLiteral("] firmware transfer: %1 %\n").arg(percent), at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("no %1 %\n").arg(percent) + log));
        }
        QVERIFY(log.indexOf(QStringLiteral("] firmware transfer done, the box confirmed the checksum"), at) > at);
        QVERIFY(!log.contains(QStringLiteral("] firmware transfer: 5 %")));
    }

    void diagNamesTheLogAndShowsItsTail()
    {
        QTemporaryDir state;
        SimThread sim;
        cliLog(state.path(), at(sim, {"info"}));
        Run r;
        const QString log = cliLog(state.path(), at(sim, {"diag"}), &r);
        QCOMPARE(r.code, 0);
        const QString file = state.path() + QStringLiteral("/morvex-control-tool/morvex.log");
        QVERIFY2(r.out.contains(QStringLiteral("[log]\nfile:         ") + file), qPrintable(r.out));
        const QString section = r.out.section(QStringLiteral("[log]\n"), 1).section(QStringLiteral("\n[last "), 0, 0);
        // The earlier run and this one so far, the last 40 lines at most.
        QVERIFY(section.contains(QStringLiteral("] start morvex-cli 1.34 (built ")));
        QVERIFY(section.contains(QStringLiteral(" diag\n")));  // this run's start line
        QVERIFY(section.count(QLatin1Char('\n')) <= 40 + 3);
        QVERIFY(r.out.contains(QStringLiteral("program:      morvex-cli 1.34 (built ")));
        QVERIFY(log.endsWith(QStringLiteral("exit status 0\n")));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
