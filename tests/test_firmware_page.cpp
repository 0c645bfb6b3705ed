// The Firmware Update page against the simulated box over TCP: every file
// form with the exact bytes on the wire, the checksum and probe failures,
// "Check Only", and bad files that must change nothing.
#include "support/FirmwareImages.h"
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "maintenance/FirmwarePage.h"
#include "protocol/Firmware.h"
#include "protocol/Tunables.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kWaitMs = 60000;

uint32_t u32(const QByteArray& p, int off)
{
    return rd32(reinterpret_cast<const uint8_t*>(p.constData()) + off);
}

// Every message box stays open for a while with the event loop running, as
// a user reading it would: replies and timers go on behind it.
void holdBoxes(GuiHarness& h, int ms)
{
    Messages::setInterceptor([&h, ms](const MessageRequest& r) {
        h.messages << r;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return int(QMessageBox::Ok);
    });
}

struct Rig {
    explicit Rig(const std::function<void(BoxSim&)>& setup = {}, const QStringList& params = {})
        : sim(setup), h(params)
    {
        page = qobject_cast<FirmwarePage*>(h.main().page(MainWindow::FirmwarePageIdx));
        page->chooseFile = [this] { return chosen; };
    }
    bool connect()
    {
        if (!h.connectLocal(sim.port()))
            return false;
        h.showPage(MainWindow::FirmwarePageIdx);
        return h.waitAnswered();
    }
    bool choose(const QByteArray& data, const QString& name = QStringLiteral("image.BIN"))
    {
        chosen = dir.filePath(name);
        return writeFile(chosen, data) && h.click(QStringLiteral("BtnLoad"));
    }
    // Clicks Start and waits until the transfer is over (and, after a
    // success, until the rebooting box has dropped the link).
    bool start()
    {
        if (!h.click(QStringLiteral("ProgBtn")))
            return false;
        FirmwareTransfer& fw = h.session().firmware();
        return h.session().waitUntil(
            [&] { return !fw.running() && (fw.outcome() != FirmwareTransfer::Outcome::Done || !h.session().linkUp()); },
            kWaitMs);
    }
    QList<uint32_t> codesSince(int from) const
    {
        QList<uint32_t> out;
        const QList<QByteArray> all = sim.received();
        for (int i = from; i < all.size(); ++i)
            out << codeOf(all[i]);
        return out;
    }
    QWidget* w(const char* name) { return h.find(QLatin1String(name)); }
    QString text(const char* name) { return h.find<QLabel>(QLatin1String(name))->text(); }

    SimThread sim;
    GuiHarness h;
    FirmwarePage* page = nullptr;
    QTemporaryDir dir;
    QString chosen;
};

// The codes a transfer of `count` chunks of `chunk` between `begin` and `end` sends.
QList<uint32_t> expectedCodes(uint32_t begin, uint32_t chunk, uint32_t end, qint64 size)
{
    QList<uint32_t> c{begin};
    for (qint64 i = 0; i < (size + 255) / 256; ++i)
        c << chunk;
    c << end;
    return c;
}

// Checks the chunk packets of one image: offsets, data and what follows a short last chunk.
void checkChunks(const QList<QByteArray>& packets, const QByteArray& image, bool keepsPrevious)
{
    QCOMPARE(qint64(packets.size()), (image.size() + 255) / 256);
    for (int k = 0; k < packets.size(); ++k) {
        const QByteArray& p = packets[k];
        const int off = 256 * k;
        const int n = int(qMin<qint64>(256, image.size() - off));
        QCOMPARE(u32(p, 8), uint32_t(off));
        QCOMPARE(p.mid(12, n), image.mid(off, n));
        if (n < 256) {
            // A cleared sender leaves zeros; the large one what the chunk before carried.
            const QByteArray tail = keepsPrevious ? packets[k - 1].mid(12 + n, 256 - n) : QByteArray(256 - n, '\0');
            QCOMPARE(p.mid(12 + n, 256 - n), tail);
        }
        QCOMPARE(p.mid(12 + 256), QByteArray(512 - 268, '\0'));
    }
}

QList<QByteArray> withCode(const QList<QByteArray>& all, uint32_t code)
{
    QList<QByteArray> out;
    for (const QByteArray& p : all)
        if (codeOf(p) == code)
            out << p;
    return out;
}

} // namespace

class TestFirmwarePage : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        GuiHarness::quickTimings();
        tunables().probeRetryMs = 20;
    }

    void forms_data();
    void forms();
    void checksumMismatch_data();
    void checksumMismatch();
    void probe_data();
    void probe();
    void checkOnly();
    void badFiles_data();
    void badFiles();
    void loadRefusesWhatStartRefuses();
    void interrupted_data();
    void interrupted();
    void longerThanTheBoundWhileAnswering();
    void startBehindALateAnswer();
    void startAfterAnUnansweredSetting();
    void kind1Box();
    void k306Box();
};

void TestFirmwarePage::forms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("loaderLength");  // > 0: a combined file
    QTest::addColumn<QString>("colour");    // the bar's colour at the end
    QTest::newRow("loader 0x17FFF") << firmwareBytes(0x17FFF, true) << 0 << "#800080";
    QTest::newRow("standard 0x18000") << firmwareBytes(0x18000) << 0 << "#0078d7";
    QTest::newRow("combined 0x5FFFF") << firmwareBytes(0x5FFFF, false, 0x2010) << 0x2010 << "#0078d7";
    QTest::newRow("standard 0x5FFFF") << firmwareBytes(0x5FFFF) << 0 << "#0078d7";
    QTest::newRow("large 0x60000") << firmwareBytes(0x60000) << 0 << "#ffff00";
    QTest::newRow("large, short last chunk") << firmwareBytes(0x60064) << 0 << "#ffff00";
}

void TestFirmwarePage::forms()
{
    QFETCH(QByteArray, file);
    QFETCH(int, loaderLength);
    QFETCH(QString, colour);
    Rig r;
    QVERIFY(r.connect());
    QCOMPARE(r.text("PLabel"), QString());  // nothing chosen, nothing done
    QVERIFY(r.choose(file));
    QCOMPARE(r.text("PLabel"), QStringLiteral("0 %"));
    QCOMPARE(r.h.find<QLineEdit>(QStringLiteral("FileLabel"))->text(), r.chosen);
    QCOMPARE(r.text("SizeLabel"), QString::number(file.size()));
    QCOMPARE(r.text("CksLabel"), checksumText(byteSum(file)));
    QVERIFY(!r.text("DateLabel").isEmpty());

    // The page control is locked during the transfer, except while the main
    // part of a combined file follows its loader.
    QList<bool> pagesAtBegin;
    QObject::connect(&r.h.session(), &Session::packetSent, r.page, [&](const QByteArray& p) {
        const uint32_t c = codeOf(p);
        if ((c == cmd::FwMainChunk || c == cmd::FwLoaderChunk || c == cmd::FwLargeChunk) && u32(p, 8) == 0)
            pagesAtBegin << r.h.main().pageControl()->isEnabled();
    });
    // The time box stays open while the status poll runs.
    holdBoxes(r.h, 150);
    r.h.session().statusTimer().setInterval(40);
    tunables().statusIntervalMs = 40;
    const int from = r.sim.receivedCount();
    QVERIFY(r.start());
    // The box may still be reading the reboot when the tool has already closed the link.
    QTRY_COMPARE(r.sim.receivedWithCode(cmd::Reboot).size(), 1);

    const QList<QByteArray> sent = r.sim.received().mid(from);
    const FirmwarePlan plan = planFirmware(file, 0);
    QList<uint32_t> expected;
    uint8_t simImage = 0;
    switch (plan.form) {
    case FirmwareForm::Loader:
        expected = expectedCodes(cmd::FwLoaderBegin, cmd::FwLoaderChunk, cmd::FwLoaderEnd, file.size());
        checkChunks(withCode(sent, cmd::FwLoaderChunk), file, false);
        simImage = 1;
        break;
    case FirmwareForm::Standard:
        expected = expectedCodes(cmd::FwMainBegin, cmd::FwMainChunk, cmd::FwMainEnd, file.size()) << cmd::FwMainVerify;
        checkChunks(withCode(sent, cmd::FwMainChunk), file, false);
        break;
    case FirmwareForm::Combined:
        QCOMPARE(plan.loader.size(), loaderLength);
        expected = expectedCodes(cmd::FwLoaderBegin, cmd::FwLoaderChunk, cmd::FwLoaderEnd, loaderLength) +
                   expectedCodes(cmd::FwMainBegin, cmd::FwMainChunk, cmd::FwMainEnd, plan.main.size())
                   << cmd::FwMainVerify;
        checkChunks(withCode(sent, cmd::FwLoaderChunk), plan.loader, false);
        checkChunks(withCode(sent, cmd::FwMainChunk), plan.main, false);
        QCOMPARE(pagesAtBegin, (QList<bool>{false, true}));
        break;
    case FirmwareForm::Large:
        expected = QList<uint32_t>{cmd::FwProbe} +
                   expectedCodes(cmd::FwLargeBegin, cmd::FwLargeChunk, cmd::FwLargeEnd, file.size());
        checkChunks(withCode(sent, cmd::FwLargeChunk), file, true);
        simImage = 2;
        break;
    }
    expected << cmd::Reboot;
    QList<uint32_t> codes;
    for (const QByteArray& p : sent)
        if (BoxSim::isFirmwareCommand(codeOf(p)) || codeOf(p) == cmd::Reboot)
            codes << codeOf(p);
    QCOMPARE(codes, expected);
    // Nothing follows the reboot: no status request to a box that is away.
    QCOMPARE(codeOf(sent.last()), cmd::Reboot);
    // Nor does anything come between the transfer and the reboot, while the
    // time box is open.
    int lastFirmware = int(sent.size()) - 1;
    while (lastFirmware >= 0 && !BoxSim::isFirmwareCommand(codeOf(sent[lastFirmware])))
        --lastFirmware;
    QList<uint32_t> afterTransfer;
    for (const QByteArray& p : sent.mid(lastFirmware + 1))
        afterTransfer << codeOf(p);
    QCOMPARE(afterTransfer, QList<uint32_t>{cmd::Reboot});
    if (plan.form != FirmwareForm::Combined)
        QCOMPARE(pagesAtBegin, QList<bool>{false});

    // Sizes and sums on the wire; the verify carries the compared image's whole sum.
    for (const QByteArray& p : sent) {
        const uint32_t c = codeOf(p);
        if (c == cmd::FwMainBegin || c == cmd::FwMainEnd || c == cmd::FwLargeBegin || c == cmd::FwLargeEnd ||
            c == cmd::FwLoaderBegin || c == cmd::FwLoaderEnd) {
            const bool loaderPart = plan.form == FirmwareForm::Combined && (c == cmd::FwLoaderBegin || c == cmd::FwLoaderEnd);
            QCOMPARE(u32(p, 8), uint32_t(loaderPart ? plan.loader.size() : plan.main.size()));
            QCOMPARE(p.mid(12), QByteArray(500, '\0'));
        }
        if (c == cmd::FwMainVerify) {
            QCOMPARE(u32(p, 8), uint32_t(plan.main.size()));
            QCOMPARE(u32(p, 12), plan.mainSum);
            QCOMPARE(p.mid(16), QByteArray(496, '\0'));
        }
        if (c == cmd::Reboot || c == cmd::FwProbe)
            QCOMPARE(p.mid(8), QByteArray(504, '\0'));
    }
    QByteArray got;
    r.sim.run([&](BoxSim& b) { got = b.firmwareImage(simImage); });
    QCOMPARE(got.left(plan.main.size()), plan.main);

    // The successful end: the time box, the reboot and the expected link drop (no complaint about it).
    QCOMPARE(r.h.texts().size(), 1);
    QVERIFY(r.h.texts().first().startsWith(QStringLiteral("Process Done!! [ ")));
    QVERIFY(r.h.texts().first().endsWith(QStringLiteral("s ]")));
    QVERIFY(!r.h.session().linkUp());
    QCOMPARE(r.text("PLabel"), QStringLiteral("100 %"));
    auto* bar = r.h.find<QProgressBar>(QStringLiteral("ProgressBar1"));
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->maximum(), int(plan.main.size() + plan.main.size() / 10));
    QCOMPARE(bar->minimum(), int(-(plan.main.size() / 10)));
    QVERIFY(bar->styleSheet().contains(colour));
    QVERIFY(r.h.main().pageControl()->isEnabled());
    auto* start = r.h.find<QPushButton>(QStringLiteral("ProgBtn"));
    QCOMPARE(start->text(), QStringLiteral("Start"));
    QVERIFY(!start->isEnabled());  // no link
    QCOMPARE(r.h.session().dialogueStep, 0u);
}

void TestFirmwarePage::checksumMismatch_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<uint32_t>("lastCode");
    const QByteArray standard = firmwareBytes(0x18000);
    const QByteArray loader = firmwareBytes(0x1000, true);
    const QByteArray combined = firmwareBytes(0x20000, false, 0x1000);
    const QByteArray large = firmwareBytes(0x60000);
    auto hex = [](uint32_t v) { return QString::asprintf("%04X", unsigned(v & 0xFFFF)); };
    // The box's sums are one too high.
    QTest::newRow("standard") << standard << "Process Error!!" + hex(byteSum(standard) + 1) << cmd::FwMainEnd;
    QTest::newRow("loader") << loader << "Process Error!!" + hex(byteSum(loader) + 1) << cmd::FwLoaderEnd;
    QTest::newRow("combined") << combined
                              << "Process Error [BL]!!" + hex(planFirmware(combined, 0).loaderSum + 1) << cmd::FwLoaderEnd;
    QTest::newRow("large") << large << "Process Error!!" + hex(byteSum(large) + 1) << cmd::FwLargeEnd;
}

void TestFirmwarePage::checksumMismatch()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QFETCH(uint32_t, lastCode);
    Rig r([](BoxSim& b) {
        BoxSim::Faults f;
        f.badChecksum = true;
        b.setFaults(f);
    });
    QVERIFY(r.connect());
    QVERIFY(r.choose(file));
    // The error box stays open while the status poll runs behind it.
    tunables().statusIntervalMs = 40;
    r.h.session().statusTimer().setInterval(40);
    r.h.session().enableStatusTimer();
    holdBoxes(r.h, 400);
    const int from = r.sim.receivedCount();
    QVERIFY(r.start());
    QVERIFY(r.h.waitAnswered());
    QCOMPARE(r.h.texts(), QStringList{message});
    QCOMPARE(r.h.session().firmware().outcome(), FirmwareTransfer::Outcome::ChecksumError);
    QList<uint32_t> firmwareCodes;
    for (uint32_t c : r.codesSince(from))
        if (BoxSim::isFirmwareCommand(c) || c == cmd::Reboot)
            firmwareCodes << c;
    QCOMPARE(firmwareCodes.last(), lastCode);  // nothing verified, nothing rebooted
    QVERIFY(r.h.session().linkUp());
    QCOMPARE(r.h.session().dialogueStep, 0u);
    QVERIFY(r.h.main().pageControl()->isEnabled());
    auto* start = r.h.find<QPushButton>(QStringLiteral("ProgBtn"));
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("Start"));
    QCOMPARE(r.text("PLabel"), QStringLiteral("100 %"));
}

void TestFirmwarePage::probe_data()
{
    QTest::addColumn<int>("empty");
    QTest::newRow("five empty answers, then found") << 5;
    QTest::newRow("six empty answers") << 6;
}

void TestFirmwarePage::probe()
{
    QFETCH(int, empty);
    Rig r([empty](BoxSim& b) {
        BoxSim::Faults f;
        f.emptyProbes = empty;
        b.setFaults(f);
        b.setChannelMask(0x05);
    });
    QVERIFY(r.connect());
    QVERIFY(r.choose(firmwareBytes(0x60000)));
    holdBoxes(r.h, 200);
    const int from = r.sim.receivedCount();
    QVERIFY(r.start());
    const QList<QByteArray> probes = withCode(r.sim.received().mid(from), cmd::FwProbe);
    QCOMPARE(probes.size(), qMin(empty + 1, 6));
    for (const QByteArray& p : probes)
        QCOMPARE(p, probes.first());  // each retry is the same packet again
    auto* bar = r.h.find<QProgressBar>(QStringLiteral("ProgressBar1"));
    if (empty < 6) {
        QCOMPARE(r.h.session().firmware().outcome(), FirmwareTransfer::Outcome::Done);
        QCOMPARE(r.h.session().firmware().channelMask(), uint8_t(0x05));
        QVERIFY(bar->styleSheet().contains(QStringLiteral("#008000")));  // two channels: green
        return;
    }
    QCOMPARE(r.h.texts(), QStringList{QString::fromLatin1(fwtext::BoardNotFound)});
    QCOMPARE(r.codesSince(from).count(cmd::FwLargeBegin), 0);
    QCOMPARE(bar->value(), bar->minimum());
    QVERIFY(r.h.session().linkUp());
    QVERIFY(r.h.main().pageControl()->isEnabled());
    QVERIFY(r.h.find<QPushButton>(QStringLiteral("ProgBtn"))->isEnabled());
}

void TestFirmwarePage::checkOnly()
{
    // The second diagnostic switch shows the group, with "Check Only" ticked.
    Rig r([](BoxSim& b) { b.setChannelMask(0x0B); }, {QStringLiteral("TLX"), QStringLiteral("502813467")});
    QVERIFY(!r.w("GBDebug")->isHidden());
    QVERIFY(r.connect());
    QVERIFY(r.choose(firmwareBytes(0x60000)));
    const int from = r.sim.receivedCount();
    QVERIFY(r.start());
    QVERIFY(r.h.waitAnswered());
    QCOMPARE(r.codesSince(from), QList<uint32_t>{cmd::FwProbe});
    QCOMPARE(r.h.session().firmware().outcome(), FirmwareTransfer::Outcome::Checked);
    // Versions 23-10-17 (+ channel) from the box; channel 3 did not answer.
    QCOMPARE(r.text("STCh1"), QStringLiteral("17-0A-11"));
    QCOMPARE(r.text("STCh2"), QStringLiteral("17-0A-12"));
    QCOMPARE(r.text("STCh3"), QStringLiteral("00-00-00"));
    QCOMPARE(r.text("STCh4"), QStringLiteral("17-0A-14"));
    QVERIFY(r.h.texts().isEmpty());
    QVERIFY(r.h.find<QPushButton>(QStringLiteral("ProgBtn"))->isEnabled());
    QVERIFY(r.h.main().pageControl()->isEnabled());
}

void TestFirmwarePage::badFiles_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    const QString format = QLatin1String(fwtext::FormatError);
    QTest::newRow("not .BIN") << "name" << format;
    QTest::newRow("gone") << "missing" << QString::fromLatin1(fwtext::LoadFailed);
    QTest::newRow("empty") << "empty" << format;
    QTest::newRow("tiny") << "tiny" << format;
    QTest::newRow("truncated loader") << "truncated" << format;
    QTest::newRow("malformed: no loader header") << "noheader" << format;
    QTest::newRow("trailer length too large") << "trailer" << format;
    QTest::newRow("FIFO") << "fifo" << format;
    QTest::newRow("directory") << "directory" << format;
    QTest::newRow("1 GB") << "huge" << format;
}

void TestFirmwarePage::badFiles()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    Rig r;
    QVERIFY(r.connect());
    QVERIFY(r.choose(firmwareBytes(0x18000), what == QLatin1String("name") ? QStringLiteral("image.txt")
                                                                            : QStringLiteral("image.BIN")));
    // The file changes between the choice and the start (Start reads it again).
    const QByteArray native = QFile::encodeName(r.chosen);
    if (what == QLatin1String("missing")) {
        QVERIFY(QFile::remove(r.chosen));
    } else if (what == QLatin1String("empty")) {
        QVERIFY(writeFile(r.chosen, QByteArray()));
    } else if (what == QLatin1String("tiny")) {
        QVERIFY(writeFile(r.chosen, QByteArray("\x20\x54", 2)));
    } else if (what == QLatin1String("truncated")) {
        QVERIFY(writeFile(r.chosen, firmwareBytes(0x18000, true).left(3)));
    } else if (what == QLatin1String("noheader")) {
        QVERIFY(writeFile(r.chosen, firmwareBytes(0x10000)));
    } else if (what == QLatin1String("trailer")) {
        QVERIFY(writeFile(r.chosen, firmwareBytes(0x20000, false, 0x20000)));
    } else if (what == QLatin1String("fifo") || what == QLatin1String("directory")) {
        QVERIFY(QFile::remove(r.chosen));
        if (what == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(r.chosen));
    } else if (what == QLatin1String("huge")) {
        QFile f(r.chosen);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(qint64(1) << 30));
    }
    holdBoxes(r.h, 200);
    const int from = r.sim.receivedCount();
    QVERIFY(r.h.click(QStringLiteral("ProgBtn")));
    QVERIFY(r.h.waitAnswered());
    QCOMPARE(r.h.texts(), QStringList{message});
    QCOMPARE(r.h.messages.first().icon, MessageRequest::Icon::None);  // a plain box
    QCOMPARE(r.codesSince(from), QList<uint32_t>{});
    QCOMPARE(r.h.session().dialogueStep, 0u);
    QVERIFY(r.h.main().pageControl()->isEnabled());
    QVERIFY(r.h.find<QPushButton>(QStringLiteral("ProgBtn"))->isEnabled());
    QVERIFY(!r.h.session().firmware().running());
}

void TestFirmwarePage::loadRefusesWhatStartRefuses()
{
    // "..." keeps the previous choice when the new file cannot be read safely.
    Rig r;
    QVERIFY(r.choose(firmwareBytes(0x18000)));
    const QString good = r.chosen;
    const QString size = r.text("SizeLabel");
    const QString fifo = r.dir.filePath(QStringLiteral("pipe.BIN"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    r.chosen = fifo;
    QVERIFY(r.h.click(QStringLiteral("BtnLoad")));
    QCOMPARE(r.h.texts(), QStringList{QString::fromLatin1(fwtext::FormatError)});
    QCOMPARE(r.page->fileName(), good);
    QCOMPARE(r.h.find<QLineEdit>(QStringLiteral("FileLabel"))->text(), good);
    QCOMPARE(r.text("SizeLabel"), size);
    // Offline the start button stays off.
    QVERIFY(!r.h.find<QPushButton>(QStringLiteral("ProgBtn"))->isEnabled());
}

void TestFirmwarePage::interrupted_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("messages");
    QTest::newRow("the box falls silent") << "silent" << true << 1;
    QTest::newRow("the link drops") << "drop" << false << 1;
    QTest::newRow("the user disconnects") << "user" << false << 0;
}

void TestFirmwarePage::interrupted()
{
    QFETCH(QString, how);
    QFETCH(bool, silent);
    QFETCH(int, messages);
    tunables().firmwareBoundMs = 300;
    Rig r;
    QVERIFY(r.connect());
    QVERIFY(r.choose(firmwareBytes(0x18000)));
    r.sim.run([how](BoxSim& b) {
        BoxSim::Faults f;
        if (how == QLatin1String("silent"))
            f.noAnswerAfter = 30;
        else if (how == QLatin1String("drop"))
            f.closeAfter = 30;
        b.setFaults(f);
    });
    if (how == QLatin1String("user")) {
        // Disconnect is outside the locked pages and works in the middle of a transfer.
        QObject::connect(&r.h.session(), &Session::packetSent, r.page, [&r](const QByteArray& p) {
            if (codeOf(p) == cmd::FwMainChunk && u32(p, 8) == 256 * 20)
                QTimer::singleShot(0, r.page, [&r] { r.h.click(QStringLiteral("LinkBtn")); });
        });
    }
    QVERIFY(r.start());
    QCOMPARE(r.h.session().firmware().outcome(), FirmwareTransfer::Outcome::Stopped);
    QCOMPARE(r.h.texts().size(), messages);  // one message says why, none after the user's own disconnect
    QCOMPARE(r.h.session().linkUp(), silent);
    QCOMPARE(r.h.session().dialogueStep, 0u);
    QVERIFY(r.h.main().pageControl()->isEnabled());
    auto* start = r.h.find<QPushButton>(QStringLiteral("ProgBtn"));
    QCOMPARE(start->isEnabled(), silent);
    QCOMPARE(start->text(), QStringLiteral("Start"));
}

void TestFirmwarePage::longerThanTheBoundWhileAnswering()
{
    // The bound is on each answer, not on the whole transfer: a box that
    // keeps answering is never taken for a silent one.
    tunables().firmwareBoundMs = 300;
    Rig r;
    QVERIFY(r.connect());
    QVERIFY(r.choose(firmwareBytes(0x18000)));
    r.sim.run([](BoxSim& b) {
        BoxSim::Faults f;
        f.delayMs = 3;
        b.setFaults(f);
    });
    QElapsedTimer t;
    t.start();
    QVERIFY(r.start());
    QVERIFY2(t.elapsed() > 2 * tunables().firmwareBoundMs, "the transfer did not outlast its bound");
    QCOMPARE(r.h.session().firmware().outcome(), FirmwareTransfer::Outcome::Done);
    QCOMPARE(r.h.texts().size(), 1);
    QVERIFY(r.h.texts().first().startsWith(QStringLiteral("Process Done!! [ ")));
    QCOMPARE(r.sim.receivedWithCode(cmd::FwMainChunk).size(), 0x18000 / 256);
}

QString codeList(const QList<uint32_t>& codes)
{
    QString s;
    for (uint32_t c : codes)
        s += QString::asprintf(" %X", unsigned(c));
    return s;
}

void TestFirmwarePage::startBehindALateAnswer()
{
    // Start clicked while the page's own command is still unanswered, the
    // box taking longer than a second but well within the reply bound: the
    // transfer must not begin until that answer is in, or the answer would
    // be taken for the reply to the first firmware command and the whole
    // transfer would run one reply out of step.
    tunables().replyBoundMs = 4000;
    Rig r;
    QVERIFY(r.h.connectLocal(r.sim.port()));
    QVERIFY(r.h.waitAnswered());
    BoxSim::Faults late;
    late.delayMs = 1500;
    late.at = 1;  // the next command: the one the page sends on entry
    r.sim.run([late](BoxSim& b) { b.setFaults(late); });
    const int from = r.sim.receivedCount();
    r.h.showPage(MainWindow::FirmwarePageIdx);
    QVERIFY(r.h.session().dialogueStep != 0);
    const QByteArray image = firmwareBytes(0x18000);
    QVERIFY(r.choose(image));
    QVERIFY(r.start());
    QVERIFY2(r.h.session().firmware().outcome() == FirmwareTransfer::Outcome::Done,
             qPrintable(r.h.texts().join('|') + QStringLiteral(" / codes:") + codeList(r.codesSince(from).mid(0, 8))));
    QVERIFY2(r.h.texts().size() == 1 && r.h.texts().first().startsWith(QStringLiteral("Process Done!! [ ")),
             qPrintable(r.h.texts().join('|')));
    const QList<uint32_t> codes = r.codesSince(from);
    QVERIFY(!codes.isEmpty() && !BoxSim::isFirmwareCommand(codes.first()));
    QCOMPARE(r.sim.receivedWithCode(cmd::FwMainChunk).size(), image.size() / 256);
}

void TestFirmwarePage::startAfterAnUnansweredSetting()
{
    // A plain setting the box never answers (no chain waits for it): Start
    // waits for it once, then goes ahead and stops counting it, so no later
    // start waits for it again.
    tunables().replyBoundMs = 500;
    Rig r;
    QVERIFY(r.connect());
    QVERIFY(r.h.session().settled());
    BoxSim::Faults deaf;
    deaf.noAnswerAfter = 0;
    r.sim.run([deaf](BoxSim& b) { b.setFaults(deaf); });
    const int from = r.sim.receivedCount();
    r.h.session().sendSetting("BRI", 77);
    QVERIFY(QTest::qWaitFor([&] { return r.sim.receivedCount() > from; }, kWaitMs));
    r.sim.run([](BoxSim& b) { b.setFaults({}); });
    QCOMPARE(r.h.session().repliesOwed(), 1);
    QVERIFY(r.choose(firmwareBytes(0x18000)));
    QVERIFY(r.start());
    QVERIFY2(r.h.session().firmware().outcome() == FirmwareTransfer::Outcome::Done, qPrintable(r.h.texts().join('|')));
    QCOMPARE(r.h.session().repliesOwed(), 0);
}

void TestFirmwarePage::kind1Box()
{
    // A USB box of the firmware-only family, the simulated box behind the
    // link interface: Start is usable at once and nothing is sent before it.
    BoxSim sim;  // outlives the window that talks to it
    sim.setFirmwareOnly(true);
    GuiHarness h;
    auto log = std::make_shared<QList<QByteArray>>();
    auto link = std::make_unique<SimLink>(&sim, log);
    link->setKind(Link::Kind::Usb);
    auto* page = qobject_cast<FirmwarePage*>(h.main().page(MainWindow::FirmwarePageIdx));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.BIN"));
    QVERIFY(writeFile(path, firmwareBytes(0x60000)));
    page->chooseFile = [&] { return path; };
    h.session().adoptLink(std::move(link), 1);
    h.showPage(MainWindow::FirmwarePageIdx);
    QTest::qWait(50);
    QVERIFY(log->isEmpty());
    QVERIFY(h.click(QStringLiteral("BtnLoad")));
    holdBoxes(h, 200);
    QVERIFY(h.click(QStringLiteral("ProgBtn")));
    FirmwareTransfer& fw = h.session().firmware();
    QVERIFY(h.session().waitUntil([&] { return !fw.running(); }, kWaitMs));
    QCOMPARE(fw.outcome(), FirmwareTransfer::Outcome::Done);
    const QStringList memo = h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(memo.first(), QStringLiteral("Channel Satatus:f"));
    QCOMPARE(memo.at(1), QStringLiteral("CheckSum Start Time"));
    QCOMPARE(memo.at(memo.size() - 2), h.texts().last());
    QVERIFY(h.texts().last().startsWith(QStringLiteral("Process Done!! [ ")));
    QCOMPARE(codeOf(log->last()), cmd::FwLargeEnd);  // no reboot after 304 on this family
    QVERIFY(h.session().linkUp());
    QVERIFY(h.find<QPushButton>(QStringLiteral("ProgBtn"))->isEnabled());
    QVERIFY(h.main().pageControl()->isEnabled());
}

void TestFirmwarePage::k306Box()
{
    // On a K306 the firmware group sits in the K306 panel and works the same.
    Rig r([](BoxSim& b) { b.setK306(true); });
    QVERIFY(r.h.connectLocal(r.sim.port()));
    QVERIFY(r.h.main().layouts().k306());
    QVERIFY(r.h.main().layouts().k306Panel()->isAncestorOf(r.w("ProgBtn")));
    QVERIFY(r.choose(firmwareBytes(0x18000)));
    holdBoxes(r.h, 100);
    QVERIFY(r.start());
    QCOMPARE(r.h.session().firmware().outcome(), FirmwareTransfer::Outcome::Done);
    QTRY_COMPARE(r.sim.receivedWithCode(cmd::Reboot).size(), 1);
    QCOMPARE(r.sim.receivedWithCode(cmd::FwMainChunk).size(), 0x18000 / 256);
    QVERIFY(r.h.texts().last().startsWith(QStringLiteral("Process Done!! [ ")));
    QVERIFY(!r.h.session().linkUp());
}

QTEST_MAIN(TestFirmwarePage)
#include "test_firmware_page.moc"
