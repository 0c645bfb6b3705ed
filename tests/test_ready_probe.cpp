// The hook the benchmark table measures the programs with: MORVEX_REPORT_READY
// makes the window (and the bench's bare window) say when it is shown, and
// when its first read-out has ended; "quit" ends the program after it.
#include "protocol/Codes.h"
#include "tests/support/SimThread.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace mx;

class TestReadyProbe : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;

    void prepare(QProcess& p, const char* mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MORVEX_REPORT_READY"), QString::fromLatin1(mode));
        // The window remembers its address here, not in the user's folder.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        p.setProcessEnvironment(env);
    }

    static QString bin(const QString& name)
    {
        return QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QLatin1Char('/') + name;
    }

private slots:
    void shownThenQuits_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("window") << QStringLiteral("morvex-control");
        QTest::newRow("bare window") << QStringLiteral("bench/bare_window");
    }

    void shownThenQuits()
    {
        QFETCH(QString, program);
        QProcess p;
        prepare(p, "quit");
        p.start(bin(program), {});
        QVERIFY2(p.waitForFinished(30000), "the program did not quit after it was shown");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("ready: window shown\n"));
    }

    void settingsReadAfterTheWholeReadOut()
    {
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        QProcess p;
        prepare(p, "1");
        p.start(bin(QStringLiteral("morvex-control")),
                {QStringLiteral("--connect"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                 QString::number(sim.port())});
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("ready: settings read\n"), 30000);
        // Said once the last block of the read-out was answered, and once only.
        QVERIFY(!sim.receivedWithCode(cmd::ReadGridLevels).isEmpty());
        QCOMPARE(out.count("ready: window shown\n"), 1);
        QCOMPARE(out.count("\n"), 2);
        QTest::qWait(200);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        p.kill();
        p.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestReadyProbe)
#include "test_ready_probe.moc"
