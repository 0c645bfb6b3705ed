// The Output page and the custom output dialog, driven in the real window
// against the simulated box on 127.0.0.1.
#include "support/CliRun.h"
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "ui/Widgets.h"
#include "model/Timing.h"
#include "pages/OutputPage.h"
#include "pages/PIPForm.h"
#include "protocol/Tunables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// A window on a simulated box; `sent` counts the packets that left the window.
struct Box {
    SimThread sim;
    GuiHarness h;
    int sent = 0;

    // Hands the model flags to the simulator through the SimThread setup callback, then counts
    // sent packets before connecting, so the packets of the first read-out are counted too;
    // otherwise `sent` would lag `sim.receivedCount()` and quiet() would time out.
    explicit Box(uint8_t flags) : sim([flags](BoxSim& s) { s.setModelFlags(flags); })
    {
        QObject::connect(&h.session(), &Session::packetSent, &h.main(), [this] { ++sent; });
        h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
        // The page is made current here so that clicks in the tests land on visible Output
        // controls.
        h.main().pageControl()->setCurrentIndex(MainWindow::OutputPageIdx);
    }
    Session& s() { return h.session(); }
    // Returns a reference into the session store for the active window, so tests can write values
    // straight into what the page and dialog read.
    WindowSettingsRec& ws() { return s().store.window[s().store.active()]; }
    // The cast holds only because the Output page index is filled with an OutputPage.
    OutputPage& page() { return *static_cast<OutputPage*>(h.main().page(MainWindow::OutputPageIdx)); }
    // Quiet: read out, no dialogue, every packet arrived at the box.
    bool quiet()
    {
        // Read-out counts as done once the link is up and a non-zero firmware version has been
        // stored.
        auto readOut = [this] { return s().linkUp() && s().store.firmwareVersion != 0; };
        // Equality, not "at least": every packet the window sent must have reached the box, and
        // nothing the window did not count.
        auto arrived = [this] { return sim.receivedCount() == sent; };
        // Each wait allows 10 seconds; `&&` skips the later waits once one fails, and any timeout
        // makes the whole call false.
        return QTest::qWaitFor(readOut, 10000) && s().waitIdle(10000) && QTest::qWaitFor(arrived, 10000);
    }
    bool quietAndCleared()
    {
        if (!quiet())
            return false;
        // The log and the counter are cleared together; clearing only one would leave `arrived`
        // unequal for good. Afterwards settingTexts() sees only what the action under test sent.
        sim.clearLog();
        sent = 0;
        return true;
    }
    QList<QByteArray> settingTexts() const
    {
        QList<QByteArray> texts;
        // Keeps bytes 8 to 19 of each Setting packet, the 12-byte text that text() builds. For
        // example, text("OPM", "+003") is "s00" + "OPM" + "+003" + "\r\n": 3 + 3 + 4 + 2 = 12
        // bytes.
        for (const QByteArray& p : sim.receivedWithCode(cmd::Setting))
            texts << p.mid(8, 12);
        return texts;
    }
};

QByteArray text(const char* mnemonic, const char* value)
{
    return QByteArray("s00") + mnemonic + value + "\r\n";
}

} // namespace

class TestOutputPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void presetStoresCodeSendsTag_data();
    void presetStoresCodeSendsTag();
    void refreshPressesStoredTiming_data();
    void refreshPressesStoredTiming();
    void newBoxShowsItsTiming_data();
    void newBoxShowsItsTiming();
    void customDialog_data();
    void customDialog();
    void customDialogModal();
    void customDialogSizeOutsideBars_data();
    void customDialogSizeOutsideBars();
    void customDialogFreshStart();
    void hdcpAndDeepColour();
    void output3dHoldsWindowWhileRereading();
    void modelLayout_data();
    void modelLayout();
};

// QtTest runs init() before every test function, so each test starts from default tunables plus
// these overrides.
void TestOutputPage::init()
{
    tunables() = Tunables();
    // A zero pace lets the read-out run without delays between packets, which keeps the 10-second
    // waits in quiet() short.
    tunables().readoutPaceMs = 0;
    tunables().statusIntervalMs = 600000;  // no poll re-reads the store under a test
    tunables().holdLongMs = 300;
}

void TestOutputPage::presetStoresCodeSendsTag_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("wire");
    // The store keeps the timing code, but the wire carries the button's number. For example,
    // UOutbtn3 stores 32 and sends "+003", and GOutbtn16 stores 34 and sends "+016". The same code
    // 32 comes from different buttons in different classes.
    QTest::newRow("class 0x10, 4096x2160") << 0x14 << "UOutbtn3" << 32 << text("OPM", "+003");
    QTest::newRow("class 0x10, FHD 240") << 0x14 << "UOutbtn21" << 38 << text("OPM", "+021");
    QTest::newRow("class 0x20") << 0x24 << "MOutbtn14" << 29 << text("OPM", "+014");
    QTest::newRow("class 0x80") << 0x84 << "MOutbtn11" << 27 << text("OPM", "+011");
    QTest::newRow("others, 3200x1800") << 0x41 << "GOutbtn3" << 32 << text("OPM", "+003");
    QTest::newRow("others, 3840x1080") << 0x41 << "GOutbtn16" << 34 << text("OPM", "+016");
}

void TestOutputPage::presetStoresCodeSendsTag()
{
    QFETCH(int, flags);
    QFETCH(QString, button);
    QFETCH(int, code);
    QFETCH(QByteArray, wire);
    Box b{uint8_t(flags)};
    // Clearing first means the single expected Setting packet below can only come from this click.
    QVERIFY(b.quietAndCleared());
    QVERIFY(b.h.click(button));
    QVERIFY(b.h.find<QToolButton>(button)->isChecked());
    // A preset press must leave the custom button unchecked, since it sits in the same exclusive
    // group.
    QVERIFY(!b.h.find<QToolButton>("GOutbtnCus")->isChecked());
    QCOMPARE(int(b.ws().outputTiming), code);
    QVERIFY(b.quiet());
    // Exactly one Setting packet is allowed; any extra write, such as a custom size, fails the
    // comparison.
    QCOMPARE(b.settingTexts(), QList<QByteArray>{wire});
    // The box reads the same timing from the button it was given.
    QCOMPARE(int(b.sim.store().window[0].outputTiming), code);
}

void TestOutputPage::refreshPressesStoredTiming_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("class 0x10") << 0x14 << 38 << "UOutbtn21";
    // An empty `pressed` means no button may be checked. Codes 40 and 99 are absent from their
    // tables, and code 30 belongs to a class other than the row's own.
    QTest::newRow("class 0x10, unknown code") << 0x14 << 40 << "";
    QTest::newRow("class 0x20, code of another class") << 0x24 << 30 << "";
    QTest::newRow("class 0x80, code of another class") << 0x84 << 30 << "";
    QTest::newRow("class 0x80") << 0x84 << 24 << "MOutbtn12";
    QTest::newRow("others, preset") << 0x41 << 32 << "GOutbtn3";
    QTest::newRow("others, custom") << 0x41 << 36 << "GOutbtnCus";
    QTest::newRow("others, unknown code") << 0x41 << 99 << "";
}

// Runs with no box at all. The store is filled by hand, then onShow() must mirror it into the
// controls without writing anything back.
void TestOutputPage::refreshPressesStoredTiming()
{
    QFETCH(int, flags);
    QFETCH(int, code);
    QFETCH(QString, pressed);
    GuiHarness h;
    SettingsStore& st = h.session().store;
    st.setModelFlags(uint8_t(flags));
    // The layout is applied after setting the flags so that the group matching this model is the
    // one shown on the page.
    h.session().applyModelLayout();
    WindowSettingsRec& ws = st.window[0];
    ws.outputTiming = uint8_t(code);
    ws.customWidth = 2560;
    ws.customHeight = 1600;
    ws.customRate = 50;
    ws.hdcpOutput = 2;
    ws.deepColour = 1;
    ws.output3d = 1;
    // This copy serves as the snapshot for the byte comparison at the end.
    const WindowSettingsRec before = ws;
    h.main().page(MainWindow::OutputPageIdx)->onShow();

    // The pattern matches the buttons of all three groups, including hidden ones. Exactly the
    // expected button may be checked, and none when `pressed` is empty.
    for (auto* b : h.main().findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^[UMG]Outbtn"))))
        QCOMPARE(b->isChecked(), b->objectName() == pressed);
    // A code without a button is named in words instead.
    auto* unknown = h.find<QLabel>("STTimingUnknown");
    // The words-instead label must be visible exactly when no button is pressed, and then it has
    // to name the code, e.g. "timing code 40".
    QCOMPARE(unknown->isVisibleTo(h.main().page(MainWindow::OutputPageIdx)), pressed.isEmpty());
    if (pressed.isEmpty())
        QVERIFY2(unknown->text().contains(QStringLiteral("timing code %1").arg(code)), qPrintable(unknown->text()));
    QCOMPARE(h.find<RadioGroup>("RGHDCPOutput")->itemIndex(), 2);
    QVERIFY(h.find<QCheckBox>("CBDeepColor")->isChecked());
    QCOMPARE(h.find<RadioGroup>("RB3DOutput")->itemIndex(), 1);
    // Only the 0x41 layout is checked for the custom size label, written as width*height@rate.
    if (flags == 0x41)
        QCOMPARE(h.find<QLabel>("STCusRes")->text(), QStringLiteral("2560*1600@50"));
    // This compares the raw bytes of the record with the snapshot, so any field written by
    // onShow() fails the test.
    QVERIFY(std::memcmp(&before, &ws, sizeof ws) == 0);
}

void TestOutputPage::newBoxShowsItsTiming_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("class 0x10") << 0x14;
    QTest::newRow("class 0x20") << 0x24;
    QTest::newRow("class 0x80") << 0x84;
    QTest::newRow("others") << 0x41;
}

void TestOutputPage::newBoxShowsItsTiming()
{
    // A simulated box at its defaults has a timing its model really has:
    // the page presses it, and the command-line tool names it alike.
    QFETCH(int, flags);
    Box b{uint8_t(flags)};
    QVERIFY(b.quiet());
    // The code comes from the simulator's own store, so this checks the box's default rather than
    // a value the test chose.
    const uint8_t code = b.sim.store().window[0].outputTiming;
    // A negative index means the code has no entry for this model, which fails with the code in
    // the message.
    const int index = timingIndexOf(uint8_t(flags), code);
    QVERIFY2(index >= 0, qPrintable(QString::number(code)));
    int count = 0;
    // timingTable() returns the group's entries and writes their number to `count`; the entry's
    // caption is the text the pressed button must carry.
    const TimingEntry& entry = timingTable(timingGroupFor(uint8_t(flags)), &count)[index];
    QStringList pressed;
    // Only buttons that are both checked and visible count, so stray checks in a hidden group's
    // buttons would not be seen here.
    for (auto* button : b.h.main().findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^[UMG]Outbtn"))))
        if (button->isChecked() && button->isVisibleTo(&b.h.main()))
            pressed << button->text();
    QCOMPARE(pressed, QStringList{QLatin1String(entry.caption)});
    QVERIFY(!b.h.find<QLabel>("STTimingUnknown")->isVisibleTo(&b.page()));
    // The window is closed before the command-line tool connects to the same simulated port.
    b.h.main().close();
    const mx::test::CliRun r = mx::test::runCliProgram(
        {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(b.sim.port()),
         QStringLiteral("info")});
    QCOMPARE(r.code, 0);
    // The tool must exit with 0 and must not fall back to the "timing code" wording that is used
    // for codes without a button.
    QVERIFY2(!r.out.contains(QStringLiteral("timing code")), qPrintable(r.out));
}

void TestOutputPage::customDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("applied");
    QTest::newRow("Apply") << "TntButton1" << true;
    QTest::newRow("Cancel") << "BtnCusOut" << false;
}

void TestOutputPage::customDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, applied);
    Box b{0x41};
    QVERIFY(b.quietAndCleared());
    // Set after the read-out so the dialog opens with 60 Hz already chosen in the rate list.
    b.ws().customRate = 60;
    const uint8_t timingBefore = b.ws().outputTiming;

    // The runner takes the place of the dialog's own run. It drives the dialog and returns its
    // result as the page's answer.
    b.page().setDialogRunner([&](CusOutput& d) {
        d.show();
        ScrollBar* width = d.widthBar();
        auto* widthText = d.findChild<QLabel*>(QStringLiteral("STCusOutW"));
        QComboBox* rate = d.rateList();
        // QCOMPARE and QVERIFY end in a bare `return` on failure, which needs a void function.
        // This immediately called lambda gives them one, and the Apply or Cancel click below still
        // runs after a failure, so the dialog always closes.
        [&] {
            QCOMPARE(width->value(), 1920);
            QCOMPARE(d.heightBar()->value(), 1080);
            QCOMPARE(rate->currentText(), QStringLiteral("60 Hz"));
            // One line step is 8 pixels, and the bar never rests between steps.
            QTest::keyClick(width, Qt::Key_Right);
            QCOMPARE(width->value(), 1928);
            QCOMPARE(widthText->text(), QStringLiteral("1928"));
            // 1933 is not on an 8-pixel step, and the bar is expected to keep 1928, not move to
            // 1936; its label stays in step with it.
            width->setValue(1933);
            QCOMPARE(width->value(), 1928);
            QCOMPARE(widthText->text(), QStringLiteral("1928"));
            // Each accepted change goes out at once. The expected wire is CMW 1928, CMH 2160, CMW
            // 3840, and the refused moves below add nothing.
            QVERIFY(b.h.dragScrollBar(QStringLiteral("SBCusHeight"), 2160));
            QVERIFY(b.h.dragScrollBar(QStringLiteral("SBCusWidth"), 3840));
            // 3840x2160 at 120 Hz and 4312x2160 at 60 Hz are over 600 MHz: refused, nothing sent.
            QTest::keyClick(rate, Qt::Key_End);
            QCOMPARE(rate->currentText(), QStringLiteral("60 Hz"));
            QVERIFY(b.h.dragScrollBar(QStringLiteral("SBCusWidth"), 4312));
            QCOMPARE(width->value(), 3840);
            QCOMPARE(widthText->text(), QStringLiteral("3840"));
        }();
        // The button is looked up by name from the data row: TntButton1 for Apply, BtnCusOut for
        // Cancel.
        d.findChild<QPushButton*>(button)->click();
        return d.result();
    });
    QVERIFY(b.h.click("GOutbtnCus"));

    // The size and rate match the dialog even after Cancel, because each change was already stored
    // and sent while the dialog was open.
    QCOMPARE(b.ws().customWidth, uint16_t(3840));
    QCOMPARE(b.ws().customHeight, uint16_t(2160));
    QCOMPARE(b.ws().customRate, uint8_t(60));
    QCOMPARE(b.h.find<QLabel>("STCusRes")->text(), QStringLiteral("3840*2160@60"));
    QCOMPARE(b.h.find<QToolButton>("GOutbtnCus")->isChecked(), applied);
    // Apply switches the timing to code 36 and sends "+017". Cancel keeps whatever timing was
    // current before.
    QCOMPARE(int(b.ws().outputTiming), applied ? 36 : int(timingBefore));
    QVERIFY(b.quiet());
    QList<QByteArray> expected{text("CMW", "1928"), text("CMH", "2160"), text("CMW", "3840")};
    if (applied)
        expected << text("OPM", "+017");
    QCOMPARE(b.settingTexts(), expected);
    // The box has followed the dialog, applied or not.
    QCOMPARE(b.sim.store().window[0].customWidth, uint16_t(3840));

    // A preset takes the custom button out of the group again.
    QVERIFY(b.h.click("GOutbtn5"));
    QVERIFY(!b.h.find<QToolButton>("GOutbtnCus")->isChecked());
    QVERIFY(b.h.find<QToolButton>("GOutbtn5")->isChecked());
}

// No runner is set here, so the page runs its real dialog. The single-shot timer fires inside that
// dialog's event loop, and there is no simulated box.
void TestOutputPage::customDialogModal()
{
    GuiHarness h;
    WindowSettingsRec& ws = h.session().store.window[0];
    ws.customWidth = 1024;
    ws.customHeight = 768;
    ws.customRate = 50;
    // The dialog already exists as a child of the main window before the custom button is clicked.
    auto* dialog = h.main().findChild<CusOutput*>();
    QVERIFY(dialog);
    QList<int> seen;
    QTimer::singleShot(0, dialog, [&] {
        seen << dialog->widthBar()->value() << dialog->heightBar()->value() << dialog->rateList()->currentIndex()
             << int(dialog->isModal());
        dialog->findChild<QPushButton*>(QStringLiteral("TntButton1"))->click();
    });
    // If Apply never closes the dialog, the safety timer rejects it after 10 seconds so the test
    // cannot hang. A still-active timer proves the dialog closed first.
    QTimer safety;
    QObject::connect(&safety, &QTimer::timeout, dialog, &QDialog::reject);
    safety.start(10000);
    QVERIFY(h.click("GOutbtnCus"));
    QVERIFY(safety.isActive());
    // The expected values are width 1024, height 768, rate list index 2 for the stored 50, and 1
    // for a modal dialog.
    QCOMPARE(seen, (QList<int>{1024, 768, 2, 1}));
    QCOMPARE(h.find<QLabel>("STCusRes")->text(), QStringLiteral("1024*768@50"));
    QVERIFY(h.find<QToolButton>("GOutbtnCus")->isChecked());
    QCOMPARE(ws.outputTiming, uint8_t(36));
}

void TestOutputPage::customDialogSizeOutsideBars_data()
{
    QTest::addColumn<int>("width");   // stored before the dialog opens
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QList<int>>("bars");  // what the width and height bars show
    QTest::addColumn<QString>("control");  // the one the user changes
    QTest::addColumn<int>("value");        // bar position, or steps up the rate list
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("result");   // STCusRes after Cancel
    // The bars clamp what they cannot show, but W and H stay what the box
    // reported: Cancel keeps them, and the rate check judges the real size
    // (a size of 0 is always too fast). A width or height whose other size is
    // still 0 is judged against that size's default (800 x 600), so it can be
    // set at all. A rate outside the list stays as it is.
    QTest::newRow("never reported, width") << 0 << 0 << 32 << QList<int>{800, 600} << "SBCusWidth" << 1920
                                           << text("CMW", "1920") << "1920*0@32";
    QTest::newRow("height never reported") << 1920 << 0 << 60 << QList<int>{1920, 600} << "SBCusWidth" << 2048
                                           << text("CMW", "2048") << "2048*0@60";
    QTest::newRow("width never reported, height") << 0 << 1080 << 60 << QList<int>{800, 1080} << "SBCusHeight"
                                                  << 720 << text("CMH", "+720") << "0*720@60";

    // One Up step on the rate list is refused because a 0 size is always too fast, so nothing is
    // sent and the label keeps 60.
    QTest::newRow("never reported, rate") << 0 << 0 << 60 << QList<int>{800, 600} << "CBRate" << 1
                                          << QByteArray() << "0*0@60";
    // 8000 x 1200 at 60 Hz is over the limit although 7680 x 1200 (what the bar shows) is not.
    QTest::newRow("beyond the bars, too fast") << 8000 << 1080 << 60 << QList<int>{7680, 1080} << "SBCusHeight"
                                               << 1200 << QByteArray() << "8000*1080@60";
    QTest::newRow("beyond the bars") << 8000 << 1080 << 60 << QList<int>{7680, 1080} << "SBCusHeight" << 720
                                     << text("CMH", "+720") << "8000*720@60";
}

// Every row opens the dialog on hand-written stored values, changes one control, then cancels. The
// checks are what the bars showed at opening, what the label keeps, and what was sent.
void TestOutputPage::customDialogSizeOutsideBars()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rate);
    QFETCH(QList<int>, bars);
    QFETCH(QString, control);
    QFETCH(int, value);
    QFETCH(QByteArray, wire);
    QFETCH(QString, result);
    Box b{0x41};
    QVERIFY(b.quietAndCleared());
    // The stored values are written after the read-out, so nothing from the box overwrites them
    // before the dialog opens.
    b.ws().customWidth = uint16_t(width);
    b.ws().customHeight = uint16_t(height);
    b.ws().customRate = uint8_t(rate);
    QList<int> shown;
    b.page().setDialogRunner([&](CusOutput& d) {
        d.show();
        // The bar positions are recorded at opening, before any change, so they show the clamping
        // and the defaults.
        shown << d.widthBar()->value() << d.heightBar()->value();
        if (control == QLatin1String("CBRate")) {
            for (int i = 0; i < value; ++i)
                QTest::keyClick(d.rateList(), Qt::Key_Up);
        } else {
            b.h.dragScrollBar(control, value);
        }
        // Always Cancel. The label must still show the stored width and height, including the one
        // change that was accepted, if any.
        d.reject();
        return d.result();
    });
    QVERIFY(b.h.click("GOutbtnCus"));
    QCOMPARE(shown, bars);
    QCOMPARE(b.h.find<QLabel>("STCusRes")->text(), result);
    QVERIFY(b.quiet());
    // At most one Setting packet is expected; an empty `wire` means the change was refused.
    QCOMPARE(b.settingTexts(), wire.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{wire});
}

void TestOutputPage::customDialogFreshStart()
{
    // No box and no file: nothing custom is stored yet, and the dialog must
    // still take a width, then a height, and apply them.
    GuiHarness h;
    h.showPage(MainWindow::OutputPageIdx);
    Session& s = h.session();
    const WindowSettingsRec& ws = s.store.window[s.store.active()];
    // With no box and no file, both custom sizes start at 0.
    QCOMPARE(ws.customWidth, uint16_t(0));
    QCOMPARE(ws.customHeight, uint16_t(0));
    auto& page = *static_cast<OutputPage*>(h.main().page(MainWindow::OutputPageIdx));
    QList<int> kept;
    page.setDialogRunner([&](CusOutput& d) {
        d.show();
        // Width goes first while the height is still 0; per the size rules, it is judged against
        // the default height of 600.
        h.dragScrollBar(QStringLiteral("SBCusWidth"), 1280);
        kept << d.widthBar()->value();
        h.dragScrollBar(QStringLiteral("SBCusHeight"), 720);
        kept << d.heightBar()->value();
        d.accept();
        return d.result();
    });
    QVERIFY(h.click(QStringLiteral("GOutbtnCus")));
    QCOMPARE(kept, (QList<int>{1280, 720}));
    QCOMPARE(ws.customWidth, uint16_t(1280));
    QCOMPARE(ws.customHeight, uint16_t(720));
    // Only the size is checked, because the rate here is whatever the store held at start.
    QVERIFY(h.find<QLabel>(QStringLiteral("STCusRes"))->text().startsWith(QStringLiteral("1280*720@")));
    QVERIFY(h.find<QToolButton>(QStringLiteral("GOutbtnCus"))->isChecked());
}

void TestOutputPage::hdcpAndDeepColour()
{
    Box b{0x14};
    QVERIFY(b.quietAndCleared());
    QVERIFY(b.h.clickRadioItem("RGHDCPOutput", 2));
    QCOMPARE(b.ws().hdcpOutput, uint8_t(2));
    QVERIFY(b.h.click("CBDeepColor"));
    QCOMPARE(b.ws().deepColour, uint8_t(1));
    QVERIFY(b.h.click("CBDeepColor"));
    QCOMPARE(b.ws().deepColour, uint8_t(0));
    QVERIFY(b.quiet());
    // Each click sends its own Setting packet in order: one HDCP write, then two deep-colour
    // writes for on and off.
    QCOMPARE(b.settingTexts(), (QList<QByteArray>{text("HDO", "+002"), text("DCM", "+001"), text("DCM", "+000")}));
}

void TestOutputPage::output3dHoldsWindowWhileRereading()
{
    Box b{0x14};
    QVERIFY(b.quietAndCleared());
    QList<uint32_t> codes;
    QList<bool> enabled;
    // A second listener records each packet's code and whether the main window was enabled at the
    // moment it was sent.
    QObject::connect(&b.s(), &Session::packetSent, &b.h.main(), [&](const QByteArray& p) {
        codes << codeOf(p);
        enabled << b.h.main().isEnabled();
    });
    QVERIFY(b.h.clickRadioItem("RB3DOutput", 2));
    QCOMPARE(b.ws().output3d, uint8_t(2));
    QVERIFY(b.quiet());
    // The format, then the wall and PIP records read again while the window is held.
    QCOMPARE(codes.mid(0, 3), (QList<uint32_t>{cmd::Setting, cmd::ReadWall, cmd::ReadPip}));
    // The window must be disabled while both reads are sent, and enabled again once quiet()
    // returns.
    QCOMPARE(enabled.mid(1, 2), (QList<bool>{false, false}));
    QCOMPARE(b.settingTexts().first(), text("3DO", "+002"));
    QVERIFY(b.h.main().isEnabled());
}

void TestOutputPage::modelLayout_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("group");
    // The count of 3D items shown; 0 means the radio group is hidden and disabled.
    QTest::addColumn<int>("outputs3d");   // 0: hidden
    QTest::addColumn<int>("widthMax");
    QTest::newRow("class 0x10") << 0x14 << "GBOurputUD" << 5 << 4096;
    QTest::newRow("class 0x20") << 0x24 << "GBOurputM8" << 0 << 4096;
    QTest::newRow("class 0x40") << 0x41 << "GBOurputG" << 5 << 7680;
    // With no class bits set, and with both 0x40 and 0x80, the G group and its 7680 width limit
    // are used.
    QTest::newRow("no class bits") << 0x02 << "GBOurputG" << 5 << 7680;
    QTest::newRow("class 0x80") << 0x84 << "GBOurputM8" << 2 << 4096;
    QTest::newRow("bits 0x40 and 0x80") << 0xC4 << "GBOurputG" << 5 << 7680;
}

void TestOutputPage::modelLayout()
{
    QFETCH(int, flags);
    QFETCH(QString, group);
    QFETCH(int, outputs3d);
    QFETCH(int, widthMax);
    GuiHarness h;
    h.session().store.setModelFlags(uint8_t(flags));
    h.session().applyModelLayout();
    // Exactly one of the three groups is both visible and enabled; the other two are hidden and
    // disabled.
    for (const char* name : {"GBOurputUD", "GBOurputM8", "GBOurputG"}) {
        auto* g = h.find<QWidget>(name);
        QCOMPARE(g->isHidden(), group != QLatin1String(name));
        QCOMPARE(g->isEnabled(), group == QLatin1String(name));
    }
    auto* rb = h.find<RadioGroup>("RB3DOutput");
    QCOMPARE(rb->isHidden(), outputs3d == 0);
    QCOMPARE(rb->isEnabled(), outputs3d != 0);
    // The items are the first `outputs3d` entries of the list. A hidden group keeps the first two.
    QCOMPARE(rb->items(), (QStringList{"Left Eye Frame", "Right Eye Frame", "SBS", "T/B", "Sequential"}
                               .mid(0, outputs3d ? outputs3d : 2)));
    // As many columns as items puts every choice on a single row.
    QCOMPARE(rb->columns(), rb->count());
    auto* shown = h.find<QWidget>(group);
    if (outputs3d)
        QCOMPARE(rb->y(), shown->y() + shown->height() + 4);
    // The custom width bar's maximum depends on the model: 4096 or 7680.
    QCOMPARE(h.find<ScrollBar>("SBCusWidth")->maximum(), widthMax);
}

QTEST_MAIN(TestOutputPage)
#include "test_output_page.moc"
