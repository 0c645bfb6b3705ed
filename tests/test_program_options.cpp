// The three programs' own options as a shell sees them: one version line
// from the build, help on standard output with exit 0, and an unknown
// option refused in one line with exit 2.
#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result {
    int code = -1;
    QString out, err;
};

Result run(const QString& program, const QStringList& args)
{
    // Qt says a word about a missing runtime folder otherwise.
    static QTemporaryDir runtime;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // --version and --help need no window system at all.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!args.contains(QLatin1String("--version")) && !args.contains(QLatin1String("--help")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QLatin1Char('/') + program, args);
    Result r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class TestProgramOptions : public QObject {
    Q_OBJECT
private slots:
    void programs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("window") << QStringLiteral("morvex-control");
        QTest::newRow("command line") << QStringLiteral("morvex-cli");
        QTest::newRow("simulated box") << QStringLiteral("morvex-boxsim");
    }

    void version_data() { programs_data(); }
    void version()
    {
        QFETCH(QString, program);
        const Result r = run(program, {QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^%1 1\\.34 \\(built (\\d{4}-\\d\\d-\\d\\d)\\)\\n$").arg(program)).match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        const QDate built = QDate::fromString(m.captured(1), Qt::ISODate);
        QVERIFY(built.isValid());
        QVERIFY(built <= QDate::currentDate().addDays(1));
    }

    void sameVersionEverywhere()
    {
        QStringList dated;
        for (const char* p : {"morvex-control", "morvex-cli", "morvex-boxsim"})
            dated << run(QLatin1String(p), {QStringLiteral("--version")}).out.section(QLatin1Char(' '), 1);
        QCOMPARE(dated.size(), 3);
        QCOMPARE(dated[1], dated[0]);
        QCOMPARE(dated[2], dated[0]);
    }

    void help_data() { programs_data(); }
    void help()
    {
        QFETCH(QString, program);
        const Result r = run(program, {QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("^[Uu]sage: %1 ").arg(program))), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("--version")), qPrintable(r.out));
        QCOMPARE(r.err, QString());
    }

    void windowHelpNamesItsOptions()
    {
        const Result r = run(QStringLiteral("morvex-control"), {QStringLiteral("-h")});
        QCOMPARE(r.code, 0);
        for (const char* o : {"--connect HOST", "--port N", "--help", "--version"})
            QVERIFY2(r.out.contains(QLatin1String(o)), o);
    }

    void unknownOption_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("window") << QStringLiteral("morvex-control") << QStringList{QStringLiteral("--bogus")};
        QTest::newRow("window, after a good one")
            << QStringLiteral("morvex-control") << QStringList{QStringLiteral("--port"), QStringLiteral("9"), QStringLiteral("-x")};
        QTest::newRow("simulated box") << QStringLiteral("morvex-boxsim") << QStringList{QStringLiteral("--bogus")};
        // A value the window could never use is refused before it opens.
        for (const char* range : {"junk", "127.0.0.x", "127.0.0.1/8", "127.0.0.2-1", "127.8"})
            QTest::addRow("window, --scan-range %s", range)
                << QStringLiteral("morvex-control") << QStringList{QStringLiteral("--scan-range"), QLatin1String(range)};
    }
    void unknownOption()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const Result r = run(program, args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(program + QStringLiteral(": ")), qPrintable(r.err));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QString option = args.last();
        while (option.startsWith(QLatin1Char('-')))
            option.remove(0, 1);
        QVERIFY2(r.err.contains(option), qPrintable(r.err));
    }

    void cliUnknownOption()
    {
        const Result r = run(QStringLiteral("morvex-cli"), {QStringLiteral("--bogus")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith(QStringLiteral("error: unknown option --bogus\n")), qPrintable(r.err));
    }

    void windowBadValue()
    {
        const Result r = run(QStringLiteral("morvex-control"), {QStringLiteral("--port"), QStringLiteral("0")});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("morvex-control: --port needs a number from 1 to 65535 (see --help)\n"));
    }
};

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "test_program_options.moc"
