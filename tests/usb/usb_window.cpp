// The window (offscreen) against a simulated box on a real USB stack: run
// by tests/usb/cases inside the USB guest, one function per call, with the
// gadget and the box already set up for it. The shell side checks the bytes
// the box logged; this side checks what the window shows.
//
// Environment: MORVEX_USB_UDC (the gadget's UDC file, for unplugging),
// MORVEX_USB_UDC_NAME (what to write into it to plug in again),
// MORVEX_BIN_DIR (the built programs), MORVEX_USB_FIRMWARE (an image),
// MORVEX_USB_FILE (where the window saves a settings file).
//
// usb_window firmware-file FORM PATH writes a firmware image of a form
// (standard, loader, combined, large) for the command-line cases.
#include "maintenance/FirmwarePage.h"
#include "protocol/Firmware.h"
#include "protocol/Tunables.h"
#include "link/UsbLock.h"
#include "app/UsbBoxChoice.h"
#include "tests/support/FirmwareImages.h"
#include "tests/support/GuiHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

using namespace mx;
using mx::test::GuiHarness;

namespace {

constexpr int kWaitMs = 60000;  // software-emulated guest on a busy machine

QString caption(GuiHarness& h, const char* name)
{
    auto* b = h.find<QAbstractButton>(QLatin1String(name));
    return b ? b->text() : QString();
}

uint32_t codeOf(const QByteArray& p)
{
    uint32_t c = 0;
    if (p.size() >= 8)
        std::memcpy(&c, p.constData() + 4, 4);
    return c;
}

bool writeUdc(const QByteArray& what)
{
    QFile f(qEnvironmentVariable("MORVEX_USB_UDC"));
    return f.open(QIODevice::WriteOnly) && f.write(what + '\n') > 0 && f.flush();
}

// Connects over USB as the user does: the device found, Connect clicked.
bool connectUsb(GuiHarness& h)
{
    if (!QTest::qWaitFor([&] { return h.find<QPushButton>(QStringLiteral("LinkBtn"))->isEnabled(); }, kWaitMs))
        return false;
    if (!h.click(QStringLiteral("LinkBtn")))
        return false;
    return h.session().waitUntil([&] { return h.session().linkUp(); }, kWaitMs);
}

// Chooses the image of MORVEX_USB_FIRMWARE on the Firmware Update page and
// clicks Start.
bool startFirmware(GuiHarness& h)
{
    auto* page = qobject_cast<FirmwarePage*>(h.main().page(MainWindow::FirmwarePageIdx));
    const QString image = qEnvironmentVariable("MORVEX_USB_FIRMWARE");
    page->chooseFile = [image] { return image; };
    h.showPage(MainWindow::FirmwarePageIdx);
    return h.click(QStringLiteral("BtnLoad")) && h.click(QStringLiteral("ProgBtn"));
}

// Clicks Disconnect and says whether the link was down within 2 s.
bool disconnectsWithin2s(GuiHarness& h)
{
    QElapsedTimer t;
    t.start();
    if (!h.click(QStringLiteral("LinkBtn")))
        return false;
    while (h.session().linkUp() && t.elapsed() < 2000)
        QTest::qWait(20);
    qInfo("Disconnect took %lld ms", t.elapsed());
    return !h.session().linkUp() && t.elapsed() < 2000;
}

int brightness(GuiHarness& h)
{
    return h.find<QScrollBar>(QStringLiteral("SBBri"))->value();
}

} // namespace

class UsbWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        GuiHarness::quickTimings();
        tunables().replyBoundMs = 5000;
    }

    // Kind 0: read-out, a setting, Disconnect with the tidy-up.
    void readoutSettingTidyUp()
    {
        GuiHarness h;
        QVERIFY(h.find<QRadioButton>(QStringLiteral("RBUSB"))->isChecked());
        QSignalSpy sent(&h.session(), &Session::packetSent);
        QVERIFY(connectUsb(h));
        QCOMPARE(h.session().deviceKind, 0);
        QVERIFY(h.session().waitIdle(kWaitMs));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(codeOf(sent.first().first().toByteArray()), cmd::Identify);
        QCOMPARE(caption(h, "LinkBtn"), QStringLiteral("Disconnect"));
        QVERIFY(!h.find(QStringLiteral("RBTCP"))->isEnabled());
        QCOMPARE(h.session().store.modelFlags, uint8_t(0x14));
        QVERIFY2(h.texts().isEmpty(), qPrintable(h.texts().join('|')));

        QVERIFY(h.dragScrollBar(QStringLiteral("SBBri"), 77));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QVERIFY(h.click(QStringLiteral("LinkBtn")));
        QTRY_COMPARE_WITH_TIMEOUT(caption(h, "LinkBtn"), QStringLiteral("Connect"), kWaitMs);
        QVERIFY(!h.session().linkUp());
        QVERIFY2(h.texts().isEmpty(), qPrintable(h.texts().join('|')));
    }

    // Kind 1 (a box in its loader): nothing at connect, then a loader image
    // through the loader's own steps to a confirmed end.
    void kind1Firmware()
    {
        GuiHarness h;
        QSignalSpy sent(&h.session(), &Session::packetSent);
        QVERIFY(connectUsb(h));
        QCOMPARE(h.session().deviceKind, 1);
        QTest::qWait(1500);
        QCOMPARE(sent.count(), 0);
        QVERIFY(startFirmware(h));
        FirmwareTransfer& fw = h.session().firmware();
        QVERIFY(h.session().waitUntil([&] { return !fw.running(); }, kWaitMs));
        QCOMPARE(fw.outcome(), FirmwareTransfer::Outcome::Done);
        QCOMPARE(h.texts().size(), 1);
        QVERIFY2(h.texts().first().startsWith(QStringLiteral("Process Done!!")), qPrintable(h.texts().join('|')));
    }

    // Kind 2: nothing sent at connect nor by the poll; the box's unasked
    // replies change nothing; firmware is refused with its message.
    void kind2Ignored()
    {
        tunables().statusIntervalMs = 200;
        GuiHarness h;
        QSignalSpy sent(&h.session(), &Session::packetSent);
        QVERIFY(connectUsb(h));
        QCOMPARE(h.session().deviceKind, 2);
        QTest::qWait(2000);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(h.session().dialogueStep, 0u);
        QVERIFY(h.texts().isEmpty());
        QVERIFY(startFirmware(h));
        QTRY_COMPARE_WITH_TIMEOUT(h.texts(), QStringList{QLatin1String(fwtext::NotCorrect)}, kWaitMs);
        QCOMPARE(sent.count(), 0);
        QVERIFY(h.session().linkUp());
    }

    // A K306 on USB: read-out, no status poll, a panel action.
    void k306()
    {
        tunables().statusIntervalMs = 200;
        GuiHarness h;
        QSignalSpy sent(&h.session(), &Session::packetSent);
        QVERIFY(connectUsb(h));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QCOMPARE(h.session().deviceKind, 3);
        const int afterReadout = sent.count();
        QTest::qWait(1500);
        for (int i = afterReadout; i < sent.count(); ++i)
            QVERIFY(codeOf(sent.at(i).first().toByteArray()) != cmd::StatusPoll);
        auto* enable = h.find<QCheckBox>(QStringLiteral("CBTXEn1"));
        QVERIFY(enable && enable->isEnabled());
        const int before = sent.count();
        enable->click();
        QVERIFY(h.session().waitIdle(kWaitMs));
        QVERIFY(sent.count() > before);
        QVERIFY2(h.texts().isEmpty(), qPrintable(h.texts().join('|')));
    }

    // The box unplugged during a chain and plugged in again.
    void unplugReplug()
    {
        GuiHarness h;
        QVERIFY(connectUsb(h));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QVERIFY(h.texts().isEmpty());
        // A chain (the page entry of window 2), cut by the unplug.
        QVERIFY(h.click(QStringLiteral("BtnWin2")));
        QVERIFY(writeUdc(QByteArray()));
        QTRY_VERIFY_WITH_TIMEOUT(!h.session().linkUp(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(h.session().dialogueStep, 0u, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(caption(h, "LinkBtn"), QStringLiteral("Connect"), kWaitMs);
        QTest::qWait(1000);
        QVERIFY2(h.texts().size() == 1, qPrintable(h.texts().join('|')));
        qInfo("unplugged: %s", qPrintable(h.texts().first()));
        QVERIFY(h.find(QStringLiteral("RBTCP"))->isEnabled());
        QVERIFY(!h.find(QStringLiteral("LinkBtn"))->isEnabled());  // nothing to connect to

        // Plugged in again: the hot-plug monitor enables Connect; a new read-out works.
        h.messages.clear();
        QVERIFY(writeUdc(qgetenv("MORVEX_USB_UDC_NAME")));
        QVERIFY(connectUsb(h));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QCOMPARE(caption(h, "LinkBtn"), QStringLiteral("Disconnect"));
        QCOMPARE(h.session().store.modelFlags, uint8_t(0x14));
        QVERIFY2(h.texts().isEmpty(), qPrintable(h.texts().join('|')));
    }


    // Save Setting and Load Setting over USB (the file dialogs answered by
    // the test): the file holds the box's settings; loaded back after a
    // change, it puts the box and the pages back as they were.
    void saveLoadSetting()
    {
        const QString file = qEnvironmentVariable("MORVEX_USB_FILE");
        GuiHarness h;
        h.main().settingsFiles().chooseFile = [file](bool) { return file; };
        QVERIFY(connectUsb(h));
        QVERIFY(h.session().waitIdle(kWaitMs));
        const int saved = brightness(h);
        QVERIFY(h.click(QStringLiteral("BtnSaveSetting")));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY2(h.texts().isEmpty(), qPrintable(h.texts().join('|')));

        QVERIFY(saved != 77);
        QVERIFY(h.dragScrollBar(QStringLiteral("SBBri"), 77));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QVERIFY(h.click(QStringLiteral("BtnLoadSetting")));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QCOMPARE(brightness(h), saved);
        QVERIFY2(h.texts().isEmpty(), qPrintable(h.texts().join('|')));
        QVERIFY(h.main().isEnabled());
        QVERIFY(disconnectsWithin2s(h));
    }

    // Kind 0: a firmware image from the Firmware Update page to the box's
    // confirmation.
    void kind0Firmware()
    {
        GuiHarness h;
        QVERIFY(connectUsb(h));
        QVERIFY(h.session().waitIdle(kWaitMs));
        QCOMPARE(h.session().deviceKind, 0);
        // What came back, to tell a wrong answer from a misplaced one.
        QStringList arrived;
        QObject::connect(&h.session(), &Session::packetArrived, &h.main(), [&arrived](const QByteArray& p) {
            arrived << QString::number(codeOf(p), 16) + QLatin1Char(':') + QString::fromLatin1(p.mid(8, 4).toHex());
        });
        QVERIFY(startFirmware(h));
        FirmwareTransfer& fw = h.session().firmware();
        QVERIFY(h.session().waitUntil([&] { return !fw.running(); }, kWaitMs * 3));
        QVERIFY2(fw.outcome() == FirmwareTransfer::Outcome::Done,
                 qPrintable(h.texts().join('|') + QStringLiteral(" after ") + arrived.mid(arrived.size() - 6).join(' ')));
        QCOMPARE(h.texts().size(), 1);
        QVERIFY2(h.texts().first().startsWith(QStringLiteral("Process Done!! [ ")), qPrintable(h.texts().join('|')));
        QCOMPARE(h.find<QLabel>(QStringLiteral("PLabel"))->text(), QStringLiteral("100 %"));
        QVERIFY(h.main().isEnabled());
    }

    // A box that goes wrong in the middle of the read-out (the shell starts
    // it with the fault): one message, kept open a while with the event loop
    // running; the window usable and a Disconnect within 2 s.
    void faultInReadout_data()
    {
        QTest::addColumn<QString>("said");  // the one message
        QTest::newRow("silent") << QStringLiteral("does not answer");
        QTest::newRow("garbage") << QStringLiteral("does not answer");  // passed over: the bound decides
    }
    void faultInReadout()
    {
        QFETCH(QString, said);
        tunables().replyBoundMs = 2000;
        GuiHarness h;
        // The box stays open for 1.5 s; replies and timers run behind it.
        Messages::setInterceptor([&h](const MessageRequest& r) {
            h.messages << r;
            QTest::qWait(1500);
            return int(QMessageBox::Ok);
        });
        QVERIFY(connectUsb(h));
        auto* state = h.find<QLabel>(QStringLiteral("STSilent"));
        QTRY_VERIFY_WITH_TIMEOUT(h.session().dialogueStep == 0 || state->isVisible(), kWaitMs);
        QTest::qWait(1000);  // no second message behind the first
        QCOMPARE(h.texts().size(), 1);
        QVERIFY2(h.texts().first().contains(said), qPrintable(h.texts().first()));
        QVERIFY(state->isVisible());
        QVERIFY(h.main().isEnabled());
        QCOMPARE(caption(h, "LinkBtn"), QStringLiteral("Disconnect"));
        QVERIFY(h.find(QStringLiteral("LinkBtn"))->isEnabled());
        const int shown = h.texts().size();
        QVERIFY(disconnectsWithin2s(h));
        QTRY_COMPARE_WITH_TIMEOUT(caption(h, "LinkBtn"), QStringLiteral("Connect"), 2000);
        QCOMPARE(h.texts().size(), shown);
    }

    // Another program holds USB (a window, or morvex-cli busy with a box
    // that does not answer): this window says so and stays on Ethernet, and
    // a morvex-cli run is refused with the same message.
    void secondInstance_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("ready");  // what it says once it holds USB
        QTest::newRow("window") << QStringLiteral("morvex-control") << QStringList() << QByteArray("ready: window shown");
        QTest::newRow("morvex-cli") << QStringLiteral("morvex-cli")
                                    << QStringList{QStringLiteral("--usb"), QStringLiteral("--trace"),
                                                   QStringLiteral("--timeout"), QStringLiteral("30000"),
                                                   QStringLiteral("info")}
                                    << QByteArray("> ");  // its first packet on the way
    }
    void secondInstance()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, ready);
        const QString name = Tunables().usbLockName;  // the name every program uses
        QProcess first;
        first.setProgram(qEnvironmentVariable("MORVEX_BIN_DIR") + QLatin1Char('/') + program);
        first.setArguments(args);
        first.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MORVEX_REPORT_READY"), QStringLiteral("1"));
        first.setProcessEnvironment(env);
        first.start();
        QVERIFY(first.waitForStarted());
        QByteArray said;
        QVERIFY(QTest::qWaitFor([&] { return (said += first.readAll()).contains(ready); }, kWaitMs));

        GuiHarness h;
        QVERIFY(h.click(QStringLiteral("RBTCP")));
        tunables().usbLockName = name;
        QVERIFY(h.click(QStringLiteral("RBUSB")));
        QCOMPARE(h.texts(), QStringList{QStringLiteral("USB mode already used by another programe!! ")});
        QVERIFY(h.find<QRadioButton>(QStringLiteral("RBTCP"))->isChecked());
        QVERIFY(h.find(QStringLiteral("IPAddress"))->isEnabled());
        QProcess cli;
        cli.start(qEnvironmentVariable("MORVEX_BIN_DIR") + QStringLiteral("/morvex-cli"),
                  {QStringLiteral("--usb"), QStringLiteral("--timeout"), QStringLiteral("3000"), QStringLiteral("info")});
        QVERIFY(cli.waitForFinished(kWaitMs));
        QCOMPARE(cli.exitCode(), 1);
        const QByteArray refused = cli.readAllStandardError();
        QVERIFY2(refused.startsWith("error: USB mode already used by another programe!! "), refused.constData());
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        // Once the other program has gone, USB is this window's.
        QVERIFY(h.click(QStringLiteral("RBUSB")));
        QCOMPARE(h.texts().size(), 1);
        QVERIFY(h.find<QRadioButton>(QStringLiteral("RBUSB"))->isChecked());
    }

    // Two boxes plugged in (MORVEX_USB_NODES: their nodes, the first an
    // MVX-4S, the second an MVX-2L): the window reaches each alone, and while
    // it drives one, morvex-cli and a second window may drive the other but
    // not that one.
    void twoBoxes()
    {
        const QStringList nodes = qEnvironmentVariable("MORVEX_USB_NODES").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(nodes.size(), 2);
        const QStringList models = {QStringLiteral("MVX-4S"), QStringLiteral("MVX-2L")};
        const QString name = Tunables().usbLockName;  // the name every program uses
        GuiHarness h;
        QVERIFY(h.click(QStringLiteral("RBTCP")));  // lets go of what it took under the test's lock name
        tunables().usbLockName = name;
        QVERIFY(h.click(QStringLiteral("RBUSB")));
        auto cliOn = [](const QString& node, QByteArray* err) {
            QProcess cli;
            cli.start(qEnvironmentVariable("MORVEX_BIN_DIR") + QStringLiteral("/morvex-cli"),
                      {QStringLiteral("--usb"), node, QStringLiteral("--timeout"), QStringLiteral("5000"), QStringLiteral("info")});
            if (!cli.waitForFinished(kWaitMs))
                return -1;
            *err = cli.readAllStandardError();
            return cli.exitCode();
        };
        for (int i = 0; i < 2; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return h.main().linkPanel().usbChoice().boxes().size() == 2; }, kWaitMs));
            QVERIFY(h.main().linkPanel().usbChoice().choose(nodes[i]));
            QVERIFY(connectUsb(h));
            QVERIFY(h.session().waitIdle(kWaitMs));
            QCOMPARE(h.session().store.modelCodeText(), models[i]);
            QVERIFY2(h.texts().isEmpty(), qPrintable(h.texts().join('|')));
            QByteArray err;
            QCOMPARE(cliOn(nodes[i], &err), 1);
            QVERIFY2(err.startsWith("error: USB mode already used by another programe!! "), err.constData());
            QCOMPARE(cliOn(nodes[1 - i], &err), 0);
            {
                // A second window takes the other box without a word.
                GuiHarness second;
                tunables().usbLockName = name;
                QVERIFY(second.click(QStringLiteral("RBTCP")));
                QVERIFY(second.click(QStringLiteral("RBUSB")));
                QVERIFY2(second.texts().isEmpty(), qPrintable(second.texts().join('|')));
                QCOMPARE(second.main().linkPanel().usbChoice().path(), nodes[1 - i]);
                QVERIFY(connectUsb(second));
                QVERIFY(second.session().waitIdle(kWaitMs));
                QCOMPARE(second.session().store.modelCodeText(), models[1 - i]);
                QVERIFY(second.click(QStringLiteral("LinkBtn")));
                QVERIFY(second.session().waitUntil([&] { return !second.session().linkUp(); }, kWaitMs));
            }
            QVERIFY(h.click(QStringLiteral("LinkBtn")));
            QVERIFY(h.session().waitUntil([&] { return !h.session().linkUp(); }, kWaitMs));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "firmware-file") == 0) {
        const QByteArray form = argv[2];
        QByteArray data;
        if (form == "standard")
            data = test::firmwareBytes(0x18000);
        else if (form == "loader")
            data = test::firmwareBytes(0x1000, true);
        else if (form == "combined")
            data = test::firmwareBytes(0x20000, false, 0x2010);
        else if (form == "large")
            data = test::firmwareBytes(0x60000);
        else
            return 2;
        return test::writeFile(QString::fromLocal8Bit(argv[3]), data) ? 0 : 1;
    }
    QApplication app(argc, argv);
    UsbWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "usb_window.moc"
