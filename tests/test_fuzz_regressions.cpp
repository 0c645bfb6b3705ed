// Replays every input under tests/fuzz-regressions/<target>/ through the
// body of that fuzz target: each file is a finding of the fuzzer (fixed since)
// or a dialogue worth keeping. A broken invariant aborts the program, a
// memory fault shows under the sanitizer build.
#include "fuzz/Targets.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

using namespace mx;

namespace {

using Body = int (*)(const uint8_t*, size_t);

const QList<QPair<QString, Body>>& targets()
{
    static const QList<QPair<QString, Body>> t = {
        {QStringLiteral("fuzz_framer"), &fuzz::framer},
        {QStringLiteral("fuzz_settings_file"), &fuzz::settingsFile},
        {QStringLiteral("fuzz_settings_load"), &fuzz::settingsLoad},
        {QStringLiteral("fuzz_firmware_file"), &fuzz::firmwareFile},
        {QStringLiteral("fuzz_replies"), &fuzz::replies},
    };
    return t;
}

} // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    const QString root = QFINDTESTDATA("fuzz-regressions");
    QVERIFY2(!root.isEmpty(), "tests/fuzz-regressions is missing");
    for (int t = 0; t < targets().size(); ++t) {
        const QDir dir(root + QLatin1Char('/') + targets()[t].first);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(targets()[t].first + QLatin1Char('/') + name)) << t << dir.filePath(name);
    }
}

void TestFuzzRegressions::replay()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray input = f.readAll();
    QCOMPARE(targets()[target].second(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())), 0);
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "test_fuzz_regressions.moc"
