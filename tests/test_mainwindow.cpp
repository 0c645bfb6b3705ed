// The main window: start-up state, fixed size, hidden switches, shortcuts,
// layouts, the window selector and the link controls.
#include "app/AppIcon.h"
#include "app/ScreenFit.h"
#include "support/GuiHarness.h"

#include "ui/ProgressForm.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"
#include "link/UsbLink.h"
#include "link/UsbLock.h"
#include "app/UsbBoxChoice.h"
#include "pages/Page.h"
#include "protocol/Tunables.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <stdexcept>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// Returns the text a user sees on the widget: the text of any button, including radio buttons,
// check boxes and tool buttons, the title of a group box, or the text of a label. Any other kind
// of widget gives an empty string. So an empty caption expected in fixedControls is met both by a
// blank label and by a widget of another kind.
QString captionOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return QString();
}

// Reads the Window role of the named frame's palette, which is the colour the indicator squares
// are compared by. The frame must exist, because the result of find is used without a check.
QColor panelColour(GuiHarness& h, const QString& name)
{
    return h.find<QFrame>(name)->palette().color(QPalette::Window);
}

// Takes the key as a plain int so that callers can compute it, as in Qt::Key_0 + digit. It sends
// one press and one release with the given modifiers to the target widget.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(target, Qt::Key(key), mods);
}

} // namespace

// Holds Qt Test slots. Each slot with a _data partner runs once per row that the partner adds.
// Most slots build their own GuiHarness, so a window changed by one slot does not carry over to
// the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void iconsAreDrawn();
    void versionCaption_data();
    void versionCaption();
    void fixedControls_data();
    void fixedControls();
    void startState();
    void pageSheets();
    void snapsBackToFixedSize();
    void hiddenSwitches_data();
    void hiddenSwitches();
    void startOptions_data();
    void startOptions();
    void windowClickDuringTask_data();
    void windowClickDuringTask();
    void windowShortcutNeedsWindowCount();
    void keysSwallowedDuringDialogue();
    void ispHintOncePerBurst();
    void kindLayoutRoundTrip();
    void modelLayout_data();
    void modelLayout();
    void inputLabels_data();
    void inputLabels();
    void windowButtonsFollowCount_data();
    void windowButtonsFollowCount();
    void indicatorsAndLinkReset();
    void networkSettingsShown_data();
    void networkSettingsShown();
    void placedOnScreen_data();
    void placedOnScreen();
    void addressFieldsTakeBoxText_data();
    void addressFieldsTakeBoxText();
    void waitDialogKeySequence();
    void ipField_data();
    void ipField();
    void ipFieldRejectsTypedOctetAbove255();
    void radioGroup();
    void scrollBarEndsOnlyForUser();
    void usbLockHeldElsewhereFallsBackToIp();
    void usbChoiceAmongSeveralBoxes();
    void usbWithoutBoxSaysSo();
    void tcpConnectFailureAndSuccess();
    void escapingExceptionBecomesErrorBox();
    void offlineChangeSaysWhatHappened_data();
    void offlineChangeSaysWhatHappened();
    void statusSquaresWhole();
    void statusSquaresWholeAtFontScales_data();
    void statusSquaresWholeAtFontScales();
};

// Checks the sample points at three sizes, so the drawing must scale with the side rather than be
// a fixed bitmap.
void TestMainWindow::iconsAreDrawn()
{
    // Drawn in code at the size asked for: the box's dark frame, its first
    // window blue, the corners clear; the drop-down arrow dark in its middle.
    for (const int side : {16, 48, 128}) {
        // Sample coordinates are sixty-fourths of the side, and integer division truncates them.
        // At side 16 the blue point is (19*16/64, 24*16/64) = (4, 6); at side 128 it is (38, 48).
        const QImage icon = appIcon().pixmap(side, side).toImage();
        QCOMPARE(icon.size(), QSize(side, side));
        // The top-left pixel must be fully transparent, not merely light.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(icon.pixelColor(side * 19 / 64, side * 24 / 64).name(), QStringLiteral("#4fa3e0"));
        QCOMPARE(icon.pixelColor(side / 2, side * 14 / 64).name(), QStringLiteral("#2b3a4a"));
    }
    const QImage arrow = dropDownIcon().pixmap(16, 16).toImage();
    // Checks the arrow at a fixed 16 px only: dark at (8, 7) and transparent at (8, 14), lower in
    // the image.
    QCOMPARE(arrow.pixelColor(8, 7).name(), QStringLiteral("#404040"));
    QCOMPARE(qAlpha(arrow.pixel(8, 14)), 0);
}

void TestMainWindow::versionCaption_data()
{
    // Each date is a string in the form of the standard __DATE__ macro, "Mmm dd yyyy", with the
    // day padded by a blank when it is below 10. The suffix is YYMMDD. Taking "Jan  5 2024" as an
    // example, the year gives 24, January gives 01 and the padded day 5 gives 05, so the suffix is
    // 240105. The rows cover all twelve month abbreviations.
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("Oct") << "Oct 17 2023" << "231017";
    QTest::newRow("Jan, blank day") << "Jan  5 2024" << "240105";
    QTest::newRow("Jun") << "Jun 30 2022" << "220630";
    QTest::newRow("Feb") << "Feb 01 2021" << "210201";
    QTest::newRow("Mar") << "Mar 11 2021" << "210311";
    QTest::newRow("Apr") << "Apr 11 2021" << "210411";
    QTest::newRow("May") << "May 11 2021" << "210511";
    QTest::newRow("Jul") << "Jul 11 2021" << "210711";
    QTest::newRow("Aug") << "Aug 11 2021" << "210811";
    QTest::newRow("Sep") << "Sep 11 2021" << "210911";
    QTest::newRow("Nov") << "Nov 11 2021" << "211111";
    QTest::newRow("Dec") << "Dec 31 2099" << "991231";
}

void TestMainWindow::versionCaption()
{
    QFETCH(QString, date);
    QFETCH(QString, suffix);
    // The QByteArray from toLatin1 lives until the end of the full expression, so constData stays
    // valid for the call. The caption is the fixed text, with two blanks before the version,
    // followed by the suffix.
    QCOMPARE(mx::versionCaption(date.toLatin1().constData()), QStringLiteral("Morvex Control Tool  V1.34.") + suffix);
}

void TestMainWindow::fixedControls_data()
{
    // Each row pairs a widget's object name with the caption it must show on a fresh window. The
    // caption is read through captionOf, so the widget kind decides whether it is a text or a
    // title.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Grop1") << "Grop1" << "Connect To";
    QTest::newRow("RBTCP") << "RBTCP" << "IP Address";
    QTest::newRow("RBUSB") << "RBUSB" << "USB";
    QTest::newRow("LinkBtn") << "LinkBtn" << "Connect";
    QTest::newRow("save") << "BtnSaveSetting" << "Save Setting";
    QTest::newRow("load") << "BtnLoadSetting" << "Load Setting";
    // Adds four rows, BtnWin1 to BtnWin4, whose captions are the digits 1 to 4.
    for (int i = 1; i <= 4; ++i)
        QTest::newRow(qPrintable(QStringLiteral("BtnWin%1").arg(i))) << QStringLiteral("BtnWin%1").arg(i) << QString::number(i);
    // In this row the group box's title is its own object name.
    QTest::newRow("TntGroupBox3") << "TntGroupBox3" << "TntGroupBox3";
    QTest::newRow("ProgBtn") << "ProgBtn" << "Start";
    QTest::newRow("PLabel: no file, no percentage") << "PLabel" << "";
    QTest::newRow("BtnLoad") << "BtnLoad" << "...";
    QTest::newRow("CBCheck") << "CBCheck" << "Check Only";
    QTest::newRow("STCh4") << "STCh4" << "FF-FF-FF";
    QTest::newRow("RBPoint") << "RBPoint" << "Point Adjust";
    QTest::newRow("RBDHCP") << "RBDHCP" << "DHCP";
    QTest::newRow("LBMask") << "LBMask" << "SubNet Mask :";
    QTest::newRow("LBGateway2") << "LBGateway2" << "GateWay : ";
    QTest::newRow("BtnSvPF10") << "BtnSvPF10" << "10";
}

void TestMainWindow::fixedControls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    GuiHarness h;
    // A fresh harness is used per row, so each caption is the start-up one. QVERIFY2 names the
    // missing widget before captionOf is reached.
    QWidget* w = h.find(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(captionOf(w), caption);
}

void TestMainWindow::startState()
{
    GuiHarness h;
    MainWindow& m = h.main();
    QCOMPARE(m.objectName(), QStringLiteral("TMainForm"));
    QVERIFY(m.windowTitle().startsWith(QStringLiteral("Morvex Control Tool  V1.34.")));
    QVERIFY(h.find<QRadioButton>("RBUSB")->isChecked());
    // Starts on USB with no box attached, so there is nothing for the link button to connect to.
    QVERIFY(!h.find<QPushButton>("LinkBtn")->isEnabled());  // no box on this machine
    QVERIFY(!h.find("IPAddress")->isEnabled());
    QCOMPARE(h.find<IpAddressEdit>("IPAddress")->text(), QStringLiteral("192.168.0.100"));
    for (const char* f : {"IPNet", "IPNet2"})
        QCOMPARE(h.find<IpAddressEdit>(f)->text(), QStringLiteral("192.168.0.100"));
    for (const char* f : {"IPMask", "IPMask2"})
        QCOMPARE(h.find<IpAddressEdit>(f)->text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(h.find<IpAddressEdit>("IPGateway")->text(), QStringLiteral("192.168.0.1"));
    QVERIFY(h.find("IPGateway2")->isEnabled());
    // Each address field sits 4 px right of its label and 4 px above it.
    QWidget* label = h.find("LBMask");
    QWidget* field = h.find("IPMask");
    QCOMPARE(field->parentWidget(), label->parentWidget());
    // Derives the field's rectangle from its label. If LBMask were at x 10, width 80, y 50, then
    // IPMask would be at (94, 46) with the fixed size 180 x 24. Both widgets must share a parent
    // for these coordinates to be comparable.
    QCOMPARE(field->geometry(), QRect(label->x() + label->width() + 4, label->y() - 4, 180, 24));
    QCOMPARE(h.find("IPAddress")->width(), 140);  // "Find boxes..." sits beside it

    // The first window is selected at start, and buttons 2 to 4 are enabled, so the start-up model
    // allows four windows.
    QVERIFY(h.find<QToolButton>("BtnWin1")->isChecked());
    for (int i = 2; i <= 4; ++i)
        QVERIFY(h.find(QStringLiteral("BtnWin%1").arg(i))->isEnabled());
    QWidget* btn4 = h.find("BtnWin4");
    // The button frame ends 8 px below the fourth button. windowButtonsFollowCount shows that this
    // margin is 6 px when there are fewer than four windows.
    QCOMPARE(h.find("BtnFrame")->height(), btn4->y() + btn4->height() + 8);
    QVERIFY(h.find("STStatus")->isHidden());
    QVERIFY(h.find("STFlag")->isHidden());
    // The memo is disabled for the user, but appendMemo below still writes into it.
    QVERIFY(!h.find("TntMemo1")->isEnabled());
    QVERIFY(h.find("TntButton4")->isHidden());
    QVERIFY(!h.find("TntButton4")->isEnabled());
    QCOMPARE(h.find("TntGroupBox3")->x(), 912);
    // K306Control sits at its x position but stays hidden until applyKindLayout(true) shows it.
    QCOMPARE(h.find("K306Control")->x(), 856);
    QVERIFY(h.find("K306Control")->isHidden());
    QVERIFY(h.find("GBDebug")->isHidden());
    QVERIFY(h.find("CBPIPDisplay"));
    auto* rot = h.find<RadioGroup>("RGPIPOrientation");
    // There are six rotation items. Items 1 and 2 start disabled, and modelLayout enables them
    // only for the models marked full.
    QCOMPARE(rot->count(), 6);
    QVERIFY(rot->itemEnabled(0) && !rot->itemEnabled(1) && !rot->itemEnabled(2) && rot->itemEnabled(3));
    // The tooltip text is compared exactly, including the \r between its two sentences, for all
    // four PIP edge edits.
    const QString hint = QStringLiteral("Press up/down  key to adjust value ,enter to apply the setting.\r"
                                        "Doblue click to reset value.");
    for (const char* e : {"PIPOLE", "PIPORE", "PIPOTE", "PIPOBE"})
        QCOMPARE(h.find(e)->toolTip(), hint);
    // The window index starts at 0, and the dialogue step is 0, which windowClickDuringTask treats
    // as idle.
    QCOMPARE(h.session().store.activeWindow, 0u);
    QCOMPARE(h.session().dialogueStep, 0u);  // the start-up reset starts no re-read

    m.appendMemo(QStringLiteral("line one"));
    QVERIFY(h.find<QPlainTextEdit>("TntMemo1")->toPlainText().contains(QStringLiteral("line one")));
}

void TestMainWindow::pageSheets()
{
    GuiHarness h;
    // These are the object names of the thirteen tab pages in order, and the next list holds their
    // tab captions at the same indexes.
    const QStringList sheets = {"TabPicture", "TabVideoWall", "TCPIP", "TabPIP", "TabOutput", "TABWarpAdjust", "TabBlend1",
                                "TabBlend2", "TABEDID", "TabSystem", "TBInfo", "TabFirmware", "TabAbout"};
    const QStringList captions = {"Picture", "Video Wall", "PIP Setting", "Sub Win Setting", "Output", "Warp Adjust",
                                  "Blend 1", "Blend 2", "EDID", "System", "Information", "Firmware Update", "About"};
    QTabWidget* pc = h.find<QTabWidget>("PCMain");
    QCOMPARE(pc->count(), 13);
    for (int i = 0; i < 13; ++i) {
        QCOMPARE(pc->widget(i)->objectName(), sheets[i]);
        QCOMPARE(pc->tabText(i), captions[i]);
        // Only page 5, Warp Adjust, carries the tag 99; every other page carries 0.
        QCOMPARE(h.main().page(i)->tag(), i == 5 ? 99 : 0);
    }
    QCOMPARE(pc->currentIndex(), 0);
    // The last tab, About, is both hidden and disabled at start.
    QVERIFY(!pc->isTabVisible(12));
    QVERIFY(!pc->isTabEnabled(12));
}

void TestMainWindow::snapsBackToFixedSize()
{
    GuiHarness h;
    MainWindow& m = h.main();
    // frameGeometry includes the window frame, so 858 x 600 is the outer size, the same size
    // placedOnScreen works with.
    QCOMPARE(m.frameGeometry().size(), QSize(858, 600));
    // A larger resize and a smaller one must both return to the same outer size once
    // GuiHarness::settle has run.
    m.resize(900, 700);
    GuiHarness::settle();
    QCOMPARE(m.frameGeometry().size(), QSize(858, 600));
    m.resize(400, 300);
    GuiHarness::settle();
    QCOMPARE(m.frameGeometry().size(), QSize(858, 600));
}

void TestMainWindow::hiddenSwitches_data()
{
    // params are the command-line words. status and debug tell whether the status pair (STStatus,
    // STFlag) and the debug group must show.
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("debug");
    // A switch is taken only from exactly two parameters: the upper-case keyword followed by one
    // of two values. A third word, a lower-case keyword or the keyword alone turn both switches
    // off.
    QTest::newRow("status pair") << QStringList{"TLX", "40318254"} << true << false;
    QTest::newRow("debug pair") << QStringList{"TLX", "502813467"} << false << true;
    QTest::newRow("three parameters") << QStringList{"TLX", "40318254", "x"} << false << false;
    QTest::newRow("lower-case keyword") << QStringList{"tlx", "40318254"} << false << false;
    QTest::newRow("keyword alone") << QStringList{"TLX"} << false << false;
    QTest::newRow("connect option") << QStringList{"--connect", "127.0.0.1"} << false << false;
    // The program's own options do not count as parameters of the switches.
    QTest::newRow("status pair and a connection")
        << QStringList{"--connect", "127.0.0.1", "TLX", "40318254", "--port", "9000"} << true << false;
    QTest::newRow("debug pair after a port") << QStringList{"--port", "9000", "TLX", "502813467"} << false << true;
}

void TestMainWindow::hiddenSwitches()
{
    QFETCH(QStringList, params);
    QFETCH(bool, status);
    QFETCH(bool, debug);
    // Every row parses without error; only the switches part of the result goes to the harness.
    const StartOptions start = parseStartOptions(params);
    QVERIFY(start.error.isEmpty());
    GuiHarness h(start.switches);
    QCOMPARE(!h.find("STStatus")->isHidden(), status);
    QCOMPARE(!h.find("STFlag")->isHidden(), status);
    QCOMPARE(!h.find("GBDebug")->isHidden(), debug);
    // The debug group is checked for being both shown and enabled, so hiding it alone would not be
    // enough.
    QCOMPARE(h.find("GBDebug")->isEnabled(), debug);
}

void TestMainWindow::startOptions_data()
{
    // host is empty and port is 8 when no option names them; error is set when the result's error
    // text is not empty.
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("error");
    QTest::newRow("nothing") << QStringList{} << "" << 8 << false;
    QTest::newRow("host") << QStringList{"--connect", "127.0.0.1"} << "127.0.0.1" << 8 << false;
    // The options may come in any order: --port before --connect still sets both.
    QTest::newRow("host and port") << QStringList{"--port", "9000", "--connect", "127.0.0.1"} << "127.0.0.1" << 9000
                                   << false;
    QTest::newRow("connect without host") << QStringList{"--connect"} << "" << 8 << true;
    // 70000 is above 65535, the largest TCP port, so it is rejected rather than cut down.
    QTest::newRow("port out of range") << QStringList{"--port", "70000"} << "" << 8 << true;
    QTest::newRow("port not a number") << QStringList{"--port", "x", "--connect", "127.0.0.1"} << "" << 8 << true;
}

void TestMainWindow::startOptions()
{
    QFETCH(QStringList, params);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, error);
    const StartOptions o = parseStartOptions(params);
    // When the options fail, only the error is checked, and host and port are left uncompared.
    QCOMPARE(!o.error.isEmpty(), error);
    if (!error) {
        QCOMPARE(o.host, host);
        QCOMPARE(int(o.port), port);
        // None of these rows has a switch pair, so the switch list must be empty.
        QVERIFY(o.switches.isEmpty());
    }
}

void TestMainWindow::windowClickDuringTask_data()
{
    // step is a dialogue step number set directly on the session. taken tells whether the click on
    // the second window button is accepted. Only step 0 is idle; each named step refuses.
    QTest::addColumn<uint32_t>("step");
    QTest::addColumn<bool>("taken");
    QTest::newRow("idle") << 0u << true;
    QTest::newRow("page entry") << 2021u << false;
    QTest::newRow("line adjust read-back") << 2022u << false;
    QTest::newRow("blend reset") << 2018u << false;
    QTest::newRow("read-out") << 1005u << false;
    QTest::newRow("re-read") << 2040u << false;
    QTest::newRow("tidy-up before disconnecting") << 2027u << false;
}

void TestMainWindow::windowClickDuringTask()
{
    // A window chosen while any chain runs would cut it short: the click
    // is dropped, the selector stays, and the status line says why.
    QFETCH(uint32_t, step);
    QFETCH(bool, taken);
    GuiHarness h;
    // Setting the flag alone marks the link as up, so the click is judged as if connected while
    // nothing goes out.
    h.session().linkFlags |= lf::LinkUp;  // a link that sends nothing
    h.session().dialogueStep = step;
    QVERIFY(h.click("BtnWin2"));
    // When the click is refused, the stored window stays 0 and the first button stays checked, so
    // the selector never shows a window the store does not hold.
    QCOMPARE(h.session().store.activeWindow, taken ? 1u : 0u);
    QCOMPARE(h.main().layouts().windowButton(1)->isChecked(), taken);
    QCOMPARE(h.main().layouts().windowButton(0)->isChecked(), !taken);
    // The chain is not ended or restarted by the click, so its step is unchanged either way.
    QCOMPARE(h.session().dialogueStep, step);
    QCOMPARE(h.main().statusLine()->text().contains(QLatin1String("busy")), !taken);
    // Both values are put back so that the harness is destroyed in the same linkless, idle state
    // it was built in.
    h.session().linkFlags &= ~lf::LinkUp;
    h.session().dialogueStep = 0;
}

void TestMainWindow::windowShortcutNeedsWindowCount()
{
    GuiHarness h;
    // The flags value 2 gives two windows, as windowButtonsFollowCount sets the count through the
    // same call.
    h.session().store.setModelFlags(0x02);
    // Switching to TCP enables the address field, so it can take the key events sent to it.
    QVERIFY(h.click("RBTCP"));
    auto* field = h.find<IpAddressEdit>("IPAddress");
    QVERIFY(field->isEnabled());
    const QString before = field->text();

    // Ctrl+Alt+3 asks for a third window, which this model lacks, so nothing changes. The key is
    // still kept from the field.
    sendKey(field, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(h.session().store.activeWindow, 0u);
    QVERIFY(!h.find<QToolButton>("BtnWin3")->isChecked());
    QCOMPARE(field->text(), before);  // swallowed, not typed

    // The keypad modifier does not stop the shortcut: Ctrl+Alt+keypad 2 selects window index 1.
    sendKey(field, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    QCOMPARE(h.session().store.activeWindow, 1u);
    QVERIFY(h.find<QToolButton>("BtnWin2")->isChecked());
    QCOMPARE(field->text(), before);
}

void TestMainWindow::keysSwallowedDuringDialogue()
{
    GuiHarness h;
    QVERIFY(h.click("RBTCP"));
    auto* field = h.find<IpAddressEdit>("IPAddress");
    // The field is emptied so that the later "10" can be compared exactly.
    field->clear();
    // A nonzero step is a running dialogue. Plain digits and the window shortcut are both dropped
    // while it runs, although four windows exist at start and Ctrl+Alt+2 would otherwise be taken.
    h.session().dialogueStep = 2021;
    QTest::keyClicks(field, QStringLiteral("10"));
    sendKey(field, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(field->text(), QString());
    QCOMPARE(h.session().store.activeWindow, 0u);
    // With the step back to 0, the same typing reaches the field.
    h.session().dialogueStep = 0;
    QTest::keyClicks(field, QStringLiteral("10"));
    QCOMPARE(field->text(), QStringLiteral("10"));
}

void TestMainWindow::ispHintOncePerBurst()
{
    GuiHarness h;
    const QString hint = QStringLiteral("Please use ISP mode (hold reset key and turn on power ) to update firmware first !");
    // Nine hint requests are queued before any event is processed: five through postIspHint, three
    // as raw events and one with 16 instead of 17. After the queue is settled, they all give a
    // single information box.
    for (int i = 0; i < 5; ++i)
        h.main().postIspHint(17);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(&h.main().front(), new EngineFront::IspHintEvent(17));
    QCoreApplication::postEvent(&h.main().front(), new EngineFront::IspHintEvent(16));
    GuiHarness::settle();
    QCOMPARE(h.texts(), QStringList{hint});
    QCOMPARE(h.messages.first().icon, MessageRequest::Icon::Information);
    // A later bad packet gets its hint again.
    h.main().postIspHint(17);
    GuiHarness::settle();
    QCOMPARE(h.texts().size(), 2);
}

void TestMainWindow::kindLayoutRoundTrip()
{
    GuiHarness h;
    MainWindow& m = h.main();
    QWidget* firmware = h.find("GBFirmware");
    QWidget* panel = h.find("K306Control");
    QWidget* net2 = h.find("GBNET2");
    QWidget* frame = h.find("BtnFrame");
    QWidget* pages = h.find("GBPages");

    // In the K306 layout the firmware group moves into the K306 panel, 2 px below GBNET2. The
    // panel takes the place of the page group, and the window is narrowed to end 2 px past the
    // button frame's x.
    m.front().applyKindLayout(true);
    GuiHarness::settle();
    QCOMPARE(firmware->parentWidget(), panel);
    QCOMPARE(firmware->pos(), QPoint(net2->x(), net2->y() + net2->height() + 2));
    QVERIFY(!firmware->isHidden());
    QVERIFY(frame->isHidden() && pages->isHidden());
    QVERIFY(!panel->isHidden());
    // pages is hidden here, but its position is kept, so it still marks where the panel must sit.
    QCOMPARE(panel->pos(), pages->pos());
    QCOMPARE(m.frameGeometry().width(), frame->x() + 2);
    // Resizing back to the standard width must not undo the narrower width.
    m.resize(858, 600);  // the K306 width holds through a resize
    GuiHarness::settle();
    QCOMPARE(m.frameGeometry().width(), frame->x() + 2);

    // Undoing the layout returns the group to the firmware page at (8, 6), shows the frame and
    // pages again, hides the panel and restores 858 x 600.
    m.front().applyKindLayout(false);
    GuiHarness::settle();
    QCOMPARE(firmware->parentWidget(), m.page(MainWindow::FirmwarePageIdx));
    QCOMPARE(firmware->pos(), QPoint(8, 6));
    QVERIFY(!firmware->isHidden());
    QVERIFY(!frame->isHidden() && !pages->isHidden());
    QVERIFY(panel->isHidden());
    QCOMPARE(m.frameGeometry().size(), QSize(858, 600));
}

void TestMainWindow::modelLayout_data()
{
    // Each row sets model flags and a model code, then gives what applyModelLayout must show. The
    // row name is the flag bit that decides the row.
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("pip");      // pages 2, 3
    QTest::addColumn<bool>("warp");     // pages 5, 7
    QTest::addColumn<bool>("blend1");   // page 6
    QTest::addColumn<bool>("full");     // rotation 90/270, profiles 6..10, PIP colour and shift
    QTest::addColumn<int>("overlapMax");
    QTest::addColumn<QString>("tab5");
    QTest::addColumn<QString>("tab7");
    QTest::addColumn<bool>("reduced");  // LinkFlags 0x20
    // Only the 0x20 row sets the reduced blend flag. It renames tabs 5 and 7 to two warp pages,
    // hides Blend 1 and caps the overlap bars at 3600.
    QTest::newRow("0x10") << 0x14 << QByteArray("ABCD") << true << true << true << true << 5120 << "Warp Adjust"
                          << "Blend 2" << false;
    QTest::newRow("0x20 L") << 0x22 << QByteArray("ABCL5") << true << true << false << false << 3600 << "Warp Adjust 1"
                            << "Warp Adjust 2" << true;
    QTest::newRow("0x40") << 0x41 << QByteArray("ABCL") << true << false << false << true << 5120 << "Warp Adjust"
                          << "Blend 2" << false;
    // The 0x80 row keeps the warp and blend pages but hides both PIP pages and lacks the full
    // features. Its overlap bars stop at 3600 as in every row without full.
    QTest::newRow("0x80") << 0x84 << QByteArray("XYZQ") << false << true << true << false << 3600 << "Warp Adjust"
                          << "Blend 2" << false;
}

void TestMainWindow::modelLayout()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, code);
    QFETCH(bool, pip);
    QFETCH(bool, warp);
    QFETCH(bool, blend1);
    QFETCH(bool, full);
    QFETCH(int, overlapMax);
    QFETCH(QString, tab5);
    QFETCH(QString, tab7);
    QFETCH(bool, reduced);
    GuiHarness h;
    auto& store = h.session().store;
    store.setModelFlags(uint8_t(flags));
    // Copies the code's bytes into the store's model code; the terminating zero of the QByteArray
    // is not copied.
    std::memcpy(store.modelCode, code.constData(), size_t(code.size()));
    h.session().applyModelLayout();

    QTabWidget* pc = h.find<QTabWidget>("PCMain");
    QCOMPARE(pc->isTabVisible(2), pip);
    QCOMPARE(pc->isTabVisible(3), pip);
    QCOMPARE(pc->isTabVisible(5), warp);
    QCOMPARE(pc->isTabVisible(7), warp);
    // Tab 7 must also be enabled exactly when it is visible.
    QCOMPARE(pc->isTabEnabled(7), warp);
    QCOMPARE(pc->isTabVisible(6), blend1);
    QCOMPARE(pc->tabText(5), tab5);
    QCOMPARE(pc->tabText(7), tab7);
    QCOMPARE(bool(h.session().linkFlags & lf::ReducedBlend), reduced);
    // The corner group shows only without reduced blend.
    QCOMPARE(!h.find("GBCorner")->isHidden(), !reduced);
    // isEnabledTo stops at the Blend 2 page, so a disabled or hidden tab above the page does not
    // make GBOffset count as disabled.
    QCOMPARE(h.find("GBOffset")->isEnabledTo(h.main().page(MainWindow::Blend2PageIdx)), !reduced);
    auto* rot = h.find<RadioGroup>("RGPIPOrientation");
    QCOMPARE(rot->itemEnabled(1), full);
    QCOMPARE(rot->itemEnabled(2), full);
    QCOMPARE(h.find("BtnLdPF6")->isEnabled(), full);
    QCOMPARE(h.find("BtnSvPF10")->isEnabled(), full);
    // Profile 5 stays loadable on every model; only profiles 6 to 10 follow full.
    QVERIFY(h.find("BtnLdPF5")->isEnabled());
    QCOMPARE(!h.find("GBPIPColor")->isHidden(), full);
    QCOMPARE(h.find("BtnPShiftR")->isEnabled(), full);
    for (const char* bar : {"SBPIPOverlapL", "SBPIPOverlapB"})
        QCOMPARE(h.find<QScrollBar>(bar)->maximum(), overlapMax);
}

void TestMainWindow::inputLabels_data()
{
    // Inputs are the model flags, the window index and whether the labels are for the PIP source
    // list. Outputs are whether labels change, how many columns they take and the label text.
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("pipSource");
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("text");
    // With the 0x10 bit, window 3 gets four labels: three HDMI and one DP.
    QTest::newRow("0x10 w3") << 0x10 << 3 << false << true << 4 << "HDMI-10,HDMI-11,HDMI-12,DP-4";
    QTest::newRow("0x20 w1") << 0x20 << 1 << true << true << 4 << "HDMI-3,HDMI-4,DP-2,VGA-2";
    QTest::newRow("0x80 w3") << 0x80 << 3 << false << true << 4 << "HDMI-3,HDMI-4,DP-2,VGA-2";
    // With both 0x40 and 0x80 set, the 0x80 labels win.
    QTest::newRow("0xC0 takes 0x80's labels") << 0xC0 << 3 << false << true << 4 << "HDMI-3,HDMI-4,DP-2,VGA-2";
    // For 0x80, the PIP source list is left as it is, so columns and text are not compared.
    QTest::newRow("0x80 leaves the source list") << 0x80 << 3 << true << false << 0 << "";
    // With bit 0, the input list joins the last two items with a blank and the source list joins
    // them with a comma. RadioGroup splits on both, as radioGroup shows, so both make five items.
    QTest::newRow("bit 0 input") << 0x01 << 1 << false << true << 5 << "HDMI-4,HDMI-5,HDMI-6,DP-2 DP-3";
    QTest::newRow("bit 0 source") << 0x01 << 1 << true << true << 5 << "HDMI-4,HDMI-5,HDMI-6,DP-2,DP-3";
    // Without a model bit, each window has three HDMI labels of its own, and the plain w3 row
    // shows that 0x40 alone does not change them.
    QTest::newRow("plain w0") << 0x00 << 0 << false << true << 3 << "HDMI-1,HDMI-2,HDMI-3";
    QTest::newRow("plain w1") << 0x00 << 1 << false << true << 3 << "HDMI-4,HDMI-5,HDMI-1";
    QTest::newRow("plain w2") << 0x00 << 2 << true << true << 3 << "HDMI-6,HDMI-7,HDMI-8";
    QTest::newRow("plain w3") << 0x40 << 3 << true << true << 3 << "HDMI-9,HDMI-10,HDMI-6";
}

void TestMainWindow::inputLabels()
{
    QFETCH(int, flags);
    QFETCH(int, window);
    QFETCH(bool, pipSource);
    QFETCH(bool, change);
    QFETCH(int, columns);
    QFETCH(QString, text);
    // inputLabelsFor needs no window; the result depends on its three arguments only.
    const InputLabels l = inputLabelsFor(uint8_t(flags), window, pipSource);
    QCOMPARE(l.change, change);
    // columns and text are only compared when the labels change.
    if (change) {
        QCOMPARE(l.columns, columns);
        QCOMPARE(l.text, text);
    }
}

void TestMainWindow::windowButtonsFollowCount_data()
{
    // For each window count from 1 to 4, the active window is the last one, index count - 1.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    for (int n = 1; n <= 4; ++n)
        QTest::newRow(qPrintable(QStringLiteral("%1 windows").arg(n))) << n << n - 1;
}

void TestMainWindow::windowButtonsFollowCount()
{
    QFETCH(int, count);
    QFETCH(int, active);
    GuiHarness h;
    // The low bits of the model flags give the window count here.
    h.session().store.setModelFlags(uint8_t(count));
    h.session().store.activeWindow = uint32_t(active);
    h.main().front().refreshWindowButtons();
    // Button 0 is not checked in this loop. Button i is enabled only when its index is below the
    // count, so with 2 windows only button 1 is enabled.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(h.main().layouts().windowButton(i)->isEnabled(), i < count);
    QToolButton* last = h.main().layouts().windowButton(count - 1);
    // The frame ends below the last enabled button: 8 px below for four windows, and 6 px below
    // otherwise. With 2 windows that is button 1's bottom plus 6.
    QCOMPARE(h.find("BtnFrame")->height(), last->y() + last->height() + (count == 4 ? 8 : 6));
    QVERIFY(h.main().layouts().windowButton(active)->isChecked());

    // Selecting the second window offline relabels the inputs for it at once.
    if (count >= 2) {
        QVERIFY(h.click("BtnWin2"));
        QCOMPARE(h.session().store.activeWindow, 1u);
        const QStringList odd{"HDMI-4", "HDMI-5", "HDMI-6", "DP-2", "DP-3"};  // bit 0 is also a model bit
        const QStringList even{"HDMI-4", "HDMI-5", "HDMI-1"};
        // Count 3 has bit 0 set and so gets the bit-0 source labels, while counts 2 and 4 get the
        // plain window-1 labels. This matches the bit 0 source and plain w1 rows of inputLabels.
        QCOMPARE(h.find<RadioGroup>("RGPIPSrc")->items(), count & 1 ? odd : even);
    }
}

void TestMainWindow::indicatorsAndLinkReset()
{
    GuiHarness h;
    // The masks are read bit by bit. For inputs, 0x5 has bits 0 and 2, so squares 1 and 3 are
    // green and square 2 is grey. For outputs, 0x2 has bit 1 only, so square 2 is orange and
    // square 1 is grey.
    h.main().front().paintIndicators(0x5, 0x2);
    QCOMPARE(panelColour(h, "PnlIpt1"), QColor(0, 255, 0));
    QCOMPARE(panelColour(h, "PnlIpt2"), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(panelColour(h, "PnlIpt3"), QColor(0, 255, 0));
    QCOMPARE(panelColour(h, "PnlOpt2"), QColor(0xF8, 0x8A, 0x05));
    QCOMPARE(panelColour(h, "PnlOpt1"), QColor(0xC0, 0xC0, 0xC0));

    // What a firmware attempt or a connection leaves behind is undone when the link goes.
    h.find<QPushButton>("ProgBtn")->setEnabled(true);
    h.find<QPushButton>("ProgBtn")->setText(QStringLiteral("Downloading"));
    h.find("PCMain")->setEnabled(false);
    h.find<QRadioButton>("RBHLine")->setChecked(true);
    h.find("RBTCP")->setEnabled(false);
    // After the reset the start button is disabled and shows Start again. Point adjust is
    // selected, TCP can be chosen, the link button offers Connect and all eight squares are grey.
    h.main().front().linkReset();
    QVERIFY(!h.find("ProgBtn")->isEnabled());
    QCOMPARE(h.find<QPushButton>("ProgBtn")->text(), QStringLiteral("Start"));
    QVERIFY(h.find("PCMain")->isEnabled());
    QVERIFY(h.find<QRadioButton>("RBPoint")->isChecked());
    QVERIFY(h.find("RBTCP")->isEnabled());
    QCOMPARE(h.find<QPushButton>("LinkBtn")->text(), QStringLiteral("Connect"));
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(panelColour(h, QStringLiteral("PnlIpt%1").arg(i)), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(panelColour(h, QStringLiteral("PnlOpt%1").arg(i)), QColor(0xC0, 0xC0, 0xC0));
    }
}

void TestMainWindow::networkSettingsShown_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::newRow("static") << false;
    QTest::newRow("dhcp") << true;
}

void TestMainWindow::networkSettingsShown()
{
    QFETCH(bool, dhcp);
    GuiHarness h;
    // The 16-byte record is read in four parts. Byte 0 is the DHCP flag, bytes 4 to 7 the address,
    // bytes 8 to 11 the mask and bytes 12 to 15 the gateway. Bytes 1 to 3 are zero.
    const uint8_t net[16] = {uint8_t(dhcp), 0, 0, 0, 10, 0, 0, 5, 255, 255, 0, 0, 10, 0, 0, 254};
    std::memcpy(h.session().store.networkSettings, net, sizeof net);
    h.main().front().showNetworkSettings();
    QCOMPARE(h.find<QRadioButton>("RBDHCP")->isChecked(), dhcp);
    QCOMPARE(h.find<QRadioButton>("RBSTATICIP")->isChecked(), !dhcp);
    QCOMPARE(h.find<IpAddressEdit>("IPNet")->text(), QStringLiteral("10.0.0.5"));
    QCOMPARE(h.find<IpAddressEdit>("IPMask")->text(), QStringLiteral("255.255.0.0"));
    QCOMPARE(h.find<IpAddressEdit>("IPGateway")->text(), QStringLiteral("10.0.0.254"));
    // The gateway field can be edited only with a static address.
    QCOMPARE(h.find("IPGateway")->isEnabled(), !dhcp);
    // The fields follow the user's choice too.
    QVERIFY(h.click(dhcp ? "RBSTATICIP" : "RBDHCP"));
    QCOMPARE(h.find("IPNet")->isEnabled(), dhcp);
}

void TestMainWindow::placedOnScreen_data()
{
    QTest::addColumn<QRect>("free");     // the screen's area without panels
    QTest::addColumn<QSize>("window");   // the window's outer size as drawn
    QTest::addColumn<QPoint>("wanted");  // (-1,-1): none, centred
    QTest::addColumn<QRect>("placed");
    // The point (-1, -1) stands for no remembered position; placedOnScreen turns it into an empty
    // optional.
    const QPoint none(-1, -1);
    // A window with no remembered position is centred in the free area. On a 1920 x 1080 area that
    // is x (1920-858)/2 = 531 and y (1080-600)/2 = 240.
    QTest::newRow("centred") << QRect(0, 0, 1920, 1080) << QSize(858, 600) << none << QRect(531, 240, 858, 600);
    // The centring is done within the free area, not the whole screen. Here y is 32 + (736-600)/2
    // = 100 and x is (1366-858)/2 = 254.
    QTest::newRow("panel on top") << QRect(0, 32, 1366, 736) << QSize(858, 600) << none << QRect(254, 100, 858, 600);
    // 1366 x 768 at 1.25: 1093 x 614 of the window's pixels, less a panel.
    QTest::newRow("laptop at 1.25") << QRect(0, 22, 1093, 592) << QSize(858, 600) << none << QRect(117, 22, 858, 592);
    QTest::newRow("larger than the screen") << QRect(0, 0, 853, 480) << QSize(1073, 750) << none
                                            << QRect(0, 0, 853, 480);
    QTest::newRow("remembered, fits") << QRect(0, 0, 1920, 1080) << QSize(858, 600) << QPoint(40, 30)
                                      << QRect(40, 30, 858, 600);
    // A remembered position is kept when it fits; otherwise the window is pushed back inside. 900
    // + 858 passes 1280, so x becomes 1280-858 = 422, and 300 + 600 passes 720, so y becomes
    // 720-600 = 120.
    QTest::newRow("remembered, off the right") << QRect(0, 0, 1280, 720) << QSize(858, 600) << QPoint(900, 300)
                                               << QRect(422, 120, 858, 600);
    // On an area starting at x 1920, a point left of it and above it is moved to the area's
    // top-left corner.
    QTest::newRow("remembered, off the top left") << QRect(1920, 0, 1280, 1024) << QSize(858, 600)
                                                  << QPoint(1800, -50) << QRect(1920, 0, 858, 600);
}

void TestMainWindow::placedOnScreen()
{
    QFETCH(QRect, free);
    QFETCH(QSize, window);
    QFETCH(QPoint, wanted);
    QFETCH(QRect, placed);
    // The size is fitted to the free area first, and the fitted size is what gets placed.
    const QSize size = sizeOnScreen(window, free);
    const std::optional<QPoint> want = wanted == QPoint(-1, -1) ? std::nullopt : std::optional<QPoint>(wanted);
    QCOMPARE(QRect(placeOnScreen(size, free, want), size), placed);
    // Every placed rectangle must lie inside the free area.
    QVERIFY(free.contains(placed));
}

void TestMainWindow::addressFieldsTakeBoxText_data()
{
    // given is the text set on the field and shown is what the field must then hold. A trailing
    // dot, leading zeros and surrounding blanks are dropped; text that is not four octets is left
    // as given.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the box's text") << "192.168.0.100." << "192.168.0.100";
    QTest::newRow("mask") << "255.255.255.0." << "255.255.255.0";
    QTest::newRow("plain") << "10.0.0.1" << "10.0.0.1";
    // Each octet loses its leading zeros: 010.001.000.005. shows as 10.1.0.5.
    QTest::newRow("leading zeros") << "010.001.000.005." << "10.1.0.5";
    QTest::newRow("blanks") << " 10.0.0.254. " << "10.0.0.254";
    QTest::newRow("no address") << "10.0.0" << "10.0.0";
}

void TestMainWindow::addressFieldsTakeBoxText()
{
    QFETCH(QString, given);
    QFETCH(QString, shown);
    GuiHarness h;
    // The same rule must hold for all five address fields of both network groups.
    for (const char* name : {"IPNet", "IPMask", "IPGateway", "IPNet2", "IPGateway2"}) {
        auto* f = h.find<IpAddressEdit>(QLatin1String(name));
        QVERIFY(f);
        f->setText(given);
        QCOMPARE(f->text(), shown);
    }
}

void TestMainWindow::waitDialogKeySequence()
{
    GuiHarness h;
    // The key sequence is read from the tunables, so the test sets its own sequence before showing
    // the dialog.
    tunables().waitDialogKeys = QStringLiteral("31415926");
    WaitForm* wf = h.main().waitForm();
    h.main().front().waitDialogShow();
    QVERIFY(wf->isVisible());
    QCOMPARE(wf->windowTitle(), QStringLiteral("Please Wait"));
    QCOMPARE(wf->progress()->value(), 0);
    // Each digit is sent with Ctrl, Alt and the keypad modifier together.
    const auto chord = Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier;
    // Tracing this sequence shows that a wrong key neither advances nor resets the position. 3, 1
    // and 4 match, 7 is passed over, 1, 5 and 9 match, 8 is passed over, and 2 and 6 complete the
    // sequence.
    const QString typed = QStringLiteral("3147159826");  // two wrong keys (7, 8) on the way
    for (int i = 0; i < typed.size(); ++i) {
        // The status pair stays hidden until the last key of the sequence, so a partial match
        // shows nothing.
        QVERIFY(h.find("STStatus")->isHidden());
        sendKey(wf, Qt::Key_0 + typed[i].digitValue(), chord);
    }
    QVERIFY(!h.find("STStatus")->isHidden());
    QVERIFY(!h.find("STFlag")->isHidden());
    // Escape is sent to the dialog, but it stays open.
    sendKey(wf, Qt::Key_Escape, Qt::NoModifier);
    QVERIFY(wf->isVisible());  // only the engine closes it

    // Each advance moves the progress bar up by one, from 0 to 1 here. The bar's maximum is 100.
    h.main().front().waitDialogAdvance();
    QCOMPARE(wf->progress()->value(), 1);
    h.main().front().waitDialogHide();
    QVERIFY(!wf->isVisible());
    QCOMPARE(wf->progress()->maximum(), 100);
    h.main().front().waitDialogShow();
    QCOMPARE(wf->keyPosition(), 0);  // showing it again starts the sequence over
    h.main().front().waitDialogHide();
}

void TestMainWindow::ipField_data()
{
    // text is set on a bare field. ok says whether octets() reports it as valid, and address is
    // what address() returns.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::newRow("trailing dot") << "192.168.0.100." << true << "192.168.0.100";
    QTest::newRow("plain") << "10.1.2.3" << true << "10.1.2.3";
    // 256 is above 255, so the whole address is refused, as are too few or too many octets,
    // letters and an empty text.
    QTest::newRow("256") << "256.1.1.1" << false << "";
    QTest::newRow("three octets") << "1.2.3" << false << "";
    QTest::newRow("letters") << "a.b.c.d" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("five octets") << "1.2.3.4.5" << false << "";
}

void TestMainWindow::ipField()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    IpAddressEdit e;
    e.setText(text);
    // valid starts as the opposite of the expected result, so the comparison shows that octets()
    // wrote it.
    bool valid = !ok;
    const auto o = e.octets(&valid);
    QCOMPARE(valid, ok);
    QCOMPARE(e.address(), address);
    // A refused text gives four zero octets and an empty address.
    if (!ok)
        QVERIFY(o == (std::array<uint8_t, 4>{}));
}

void TestMainWindow::ipFieldRejectsTypedOctetAbove255()
{
    IpAddressEdit e;
    // The field refuses the 6 that would make the octet 256, so 25 is kept and .1 follows it,
    // giving 25.1.
    QTest::keyClicks(&e, QStringLiteral("256.1"));
    QCOMPARE(e.text(), QStringLiteral("25.1"));
}

void TestMainWindow::radioGroup()
{
    RadioGroup g;
    // Items are split at commas and at blanks, so this text makes five items, with DP-1 and DP-2
    // as separate items.
    g.setItems(QStringLiteral("HDMI-1,HDMI-2,HDMI-3,DP-1 DP-2"));
    QCOMPARE(g.count(), 5);
    QCOMPARE(g.itemText(4), QStringLiteral("DP-2"));
    QSignalSpy clicks(&g, &RadioGroup::itemClicked);
    // setItemIndex checks the item but emits no itemClicked.
    g.setItemIndex(2);
    QCOMPARE(g.itemIndex(), 2);
    QVERIFY(g.button(2)->isChecked());
    QCOMPARE(clicks.count(), 0);  // programmatic changes are silent
    // Clicking the item that is already selected emits nothing. Only the click on item 3 counts,
    // and its index is the signal's first argument.
    g.button(2)->click();         // the selected item clicked again is no choice
    g.button(3)->click();
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 3);
    QCOMPARE(g.itemIndex(), 3);
    // An index beyond the items clears the selection, giving -1 with every button unchecked.
    g.setItemIndex(9);
    QCOMPARE(g.itemIndex(), -1);
    for (int i = 0; i < g.count(); ++i)
        QVERIFY(!g.button(i)->isChecked());
    // Column by column: with 5 items in 2 columns the fourth item heads the second column.
    g.setColumns(2);
    g.resize(300, 120);
    g.layout()->activate();
    QCOMPARE(g.button(3)->y(), g.button(0)->y());
    QVERIFY(g.button(3)->x() > g.button(2)->x());
}

void TestMainWindow::scrollBarEndsOnlyForUser()
{
    ScrollBar bar(Qt::Horizontal);
    bar.setRange(0, 100);
    bar.resize(200, 16);
    // valueChanged counts every change, while endScroll counts only the ends of user actions.
    QSignalSpy changes(&bar, &QScrollBar::valueChanged);
    QSignalSpy ends(&bar, &ScrollBar::endScroll);
    // A value set in code changes the value without ending a scroll.
    bar.setValue(40);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(ends.count(), 0);

    // One key click, a press and a release, moves the value by a single step, from 40 to 41, and
    // ends one scroll.
    QTest::keyClick(&bar, Qt::Key_Right);
    QCOMPARE(bar.value(), 41);
    QCOMPARE(ends.count(), 1);
    // Two presses without a release move the value to 39, but the end comes only with the release.
    QTest::keyPress(&bar, Qt::Key_Left);
    QTest::keyPress(&bar, Qt::Key_Left);
    QCOMPARE(ends.count(), 1);  // held key: one end when it is let go
    QTest::keyRelease(&bar, Qt::Key_Left);
    QCOMPARE(bar.value(), 39);
    QCOMPARE(ends.count(), 2);

    // While the slider is held down, position changes move the value because tracking is on, but
    // give no end. Letting go gives exactly one end, at the value 70.
    bar.setSliderDown(true);
    bar.setSliderPosition(60);
    bar.setSliderPosition(70);
    QCOMPARE(ends.count(), 2);  // a drag ends once, on release
    bar.setSliderDown(false);
    QCOMPARE(ends.count(), 3);
    QCOMPARE(bar.value(), 70);
}

void TestMainWindow::usbLockHeldElsewhereFallsBackToIp()
{
    // Each box has its own lock: USB is refused only when another program
    // drives every box plugged in; otherwise the window takes a free one.
    GuiHarness h;
    // fakeUsbBoxes returns the node paths of the simulated boxes, which usbBoxLockName turns into
    // the name of each box's lock.
    const QStringList nodes = h.fakeUsbBoxes(2);
    QVERIFY(h.click("RBTCP"));  // lets the window's own lock go
    UsbLock first, second;
    // Locks node 0 from outside the window, so the USB click can only take node 1.
    QVERIFY(first.tryAcquire(usbBoxLockName(nodes[0])));
    QVERIFY(h.click("RBUSB"));
    // Taking a free box shows no message box. The window then holds node 1's lock, which a second
    // UsbLock cannot get.
    QVERIFY(h.texts().isEmpty());
    QVERIFY(h.find<QRadioButton>("RBUSB")->isChecked());
    QCOMPARE(h.main().linkPanel().usbChoice().path(), nodes[1]);
    QVERIFY(h.find("LinkBtn")->isEnabled());
    QVERIFY(!second.tryAcquire(usbBoxLockName(nodes[1])));  // the window holds it

    QVERIFY(h.click("RBTCP"));
    // Once the window leaves USB, node 1's lock is free again. With both locks now held elsewhere,
    // the next USB click shows the message and falls back to TCP with the address field enabled.
    QVERIFY(second.tryAcquire(usbBoxLockName(nodes[1])));  // let go with USB
    QVERIFY(h.click("RBUSB"));
    QCOMPARE(h.texts(), QStringList{QStringLiteral("USB mode already used by another programe!! ")});
    QVERIFY(h.find<QRadioButton>("RBTCP")->isChecked());
    QVERIFY(h.find("IPAddress")->isEnabled());
    QVERIFY(h.find("LinkBtn")->isEnabled());
    // With node 0 freed, USB is taken again on node 0 with no new message, and the address field
    // is locked.
    first.release();
    QVERIFY(h.click("RBUSB"));
    QCOMPARE(h.texts().size(), 1);
    QCOMPARE(h.main().linkPanel().usbChoice().path(), nodes[0]);
    QVERIFY(!h.find("IPAddress")->isEnabled());
}

void TestMainWindow::usbChoiceAmongSeveralBoxes()
{
    // With several boxes on USB a drop-down beside "USB" lists them (model
    // and node), takes the one chosen (not one another program drives),
    // follows hot-plug and is remembered for the next start; with one box
    // it is not there.
    QTemporaryDir dir;
    // Settings go to an INI file in a temporary directory. settings is declared outside the inner
    // block, so it outlives the first harness and carries the choice to the second one.
    QSettings settings(dir.filePath(QStringLiteral("window.conf")), QSettings::IniFormat);
    QStringList nodes;
    {
        GuiHarness h;
        nodes = h.fakeUsbBoxes(2);
        h.main().useSettings(&settings);
        auto* choice = h.find<QToolButton>("UsbBoxChoice");
        QVERIFY(choice && choice->isVisibleTo(&h.main()));
        QVERIFY(!choice->toolTip().isEmpty());
        UsbBoxChoice* usb = &h.main().linkPanel().usbChoice();
        // The first node is taken at start.
        QCOMPARE(usb->path(), nodes[0]);
        QMenu* menu = choice->menu();
        // Emitting aboutToShow makes the menu build its actions as if it were opened. The lambda
        // then returns their texts, so each call reflects the lock state at that moment.
        auto listed = [&] {
            emit menu->aboutToShow();
            QStringList texts;
            for (QAction* a : menu->actions())
                texts << a->text();
            return texts;
        };
        QCOMPARE(listed(), (QStringList{"Simulated box (" + nodes[0] + ")", "Simulated box (" + nodes[1] + ")"}));
        QVERIFY(menu->actions()[0]->isChecked());

        UsbLock other;
        // Once another lock holds node 1, its entry is marked as used. Choosing it anyway shows
        // the same message as the radio button and keeps node 0.
        QVERIFY(other.tryAcquire(usbBoxLockName(nodes[1])));
        QCOMPARE(listed()[1], "Simulated box (" + nodes[1] + "): used by another program");
        menu->actions()[1]->trigger();
        GuiHarness::settle();
        QCOMPARE(h.texts(), QStringList{QStringLiteral("USB mode already used by another programe!! ")});
        QCOMPARE(usb->path(), nodes[0]);
        other.release();
        // The menu is rebuilt after the release, so the entry triggered next is one made while
        // node 1 is free.
        listed();
        menu->actions()[1]->trigger();
        GuiHarness::settle();
        QCOMPARE(usb->path(), nodes[1]);
        // Moving to node 1 releases the window's lock on node 0.
        QVERIFY(other.tryAcquire(usbBoxLockName(nodes[0])));  // the first box is let go
        other.release();
        QVERIFY(h.find("LinkBtn")->isEnabled());

        // The second box unplugged: the window takes the one left, and the
        // choice goes with the second box.
        h.fakeUsbBoxes(1);
        // refresh returns true because the box list changed. Node 0 is the one left, and with a
        // single box the drop-down is hidden.
        QVERIFY(usb->refresh());
        QCOMPARE(usb->path(), nodes[0]);
        QVERIFY(!choice->isVisibleTo(&h.main()));
    }
    GuiHarness next;
    next.fakeUsbBoxes(2);
    next.main().useSettings(&settings);
    // The second window, with both boxes back, takes node 1. The stored choice still names it,
    // because the unplug did not overwrite it.
    QCOMPARE(next.main().linkPanel().usbChoice().path(), nodes[1]);
}

void TestMainWindow::usbWithoutBoxSaysSo()
{
    // Enumerates the real USB boxes and skips the test when any is plugged in, since its outcome
    // assumes there are none.
    if (!UsbLink::enumerate().isEmpty())
        QSKIP("a box of the vendor is plugged in here");
    GuiHarness h;
    QVERIFY(h.click("RBTCP"));
    // The status line is cleared so that the check below cannot be met by text left from start-up.
    h.main().statusLine()->say(QString());
    QVERIFY(h.click("RBUSB"));
    QVERIFY(!h.find("LinkBtn")->isEnabled());
    QVERIFY2(h.main().statusLine()->text().startsWith(QLatin1String("No box is on USB")),
             qPrintable(h.main().statusLine()->text()));
    // A missing box is reported only on the status line, with no message box.
    QVERIFY(h.texts().isEmpty());
}

void TestMainWindow::tcpConnectFailureAndSuccess()
{
    GuiHarness h;
    auto* link = h.find<QPushButton>("LinkBtn");

    // A port nobody listens on: refused.
    quint16 closedPort;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // connectTo switches to TCP and writes host:port into the address field before connecting.
    h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), closedPort);
    QVERIFY(h.find<QRadioButton>("RBTCP")->isChecked());
    QCOMPARE(h.find<IpAddressEdit>("IPAddress")->text(), QStringLiteral("127.0.0.1:%1").arg(closedPort));
    // The outcome arrives asynchronously, so QTRY_COMPARE polls until the critical box appears.
    // Afterwards the link button offers Connect again and USB can be chosen.
    QTRY_COMPARE(h.texts(), QStringList{QStringLiteral("Can't link to 127.0.0.1, port %1: Connection refused.").arg(closedPort)});
    QCOMPARE(h.messages.first().icon, MessageRequest::Icon::Critical);
    QCOMPARE(link->text(), QStringLiteral("Connect"));
    QVERIFY(link->isEnabled());
    QVERIFY(h.find("RBUSB")->isEnabled());

    // A listener: the window stays usable while connecting, then offers the disconnect.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The earlier message boxes are cleared so that texts() below sees only this attempt.
    h.messages.clear();
    h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), server.serverPort());
    // At once the button shows Connecting and is disabled. It turns into an enabled Disconnect
    // only once the link is up, and then USB is locked and the start button enabled.
    QCOMPARE(link->text(), QStringLiteral("Connecting"));
    QVERIFY(!link->isEnabled());
    QTRY_COMPARE(link->text(), QStringLiteral("Disconnect"));
    QVERIFY(link->isEnabled());
    QVERIFY(!h.find("RBUSB")->isEnabled());
    QVERIFY(h.find("ProgBtn")->isEnabled());
    QVERIFY(h.session().linkUp());

    // Clicking Disconnect takes the link down, unlocks USB, disables the start button and shows no
    // message box.
    QVERIFY(h.click("LinkBtn"));
    QTRY_VERIFY(!h.session().linkUp());
    QCOMPARE(link->text(), QStringLiteral("Connect"));
    QVERIFY(h.find("RBUSB")->isEnabled());
    QVERIFY(!h.find("ProgBtn")->isEnabled());
    QVERIFY(h.texts().isEmpty());

    // A host name from the command line is taken whole, not cut to the field's 19 characters.
    const QString longName = QStringLiteral("box-with-a-rather-long-name.invalid");
    // connectFailed carries the host as its first argument, so the spy shows the name was passed
    // on whole. The wait allows up to 10 s for name lookup.
    QSignalSpy failed(&h.session(), &Session::connectFailed);
    h.main().linkPanel().connectTo(longName, closedPort);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().toString(), longName);
    QTRY_COMPARE(h.texts().size(), 1);
    // Only the start of the message is compared; the reason after the colon is left out.
    QVERIFY2(h.texts().first().startsWith(QStringLiteral("Can't link to %1, port %2: ").arg(longName).arg(closedPort)),
             qPrintable(h.texts().first()));
}

void TestMainWindow::escapingExceptionBecomesErrorBox()
{
    GuiHarness h;
    // The exception leaves a slot run by the event loop. The expected text is what() of the
    // runtime_error, shown as a critical box.
    QTimer::singleShot(0, &h.main(), [] { throw std::runtime_error("Invalid argument"); });
    QTRY_COMPARE(h.texts(), QStringList{QStringLiteral("Invalid argument")});
    QCOMPARE(h.messages.first().icon, MessageRequest::Icon::Critical);
    QVERIFY(h.main().isVisible());  // and the program carries on
}

// Offline a control still changes what the window holds: the status line
// says that nothing went out, that the change is kept and how to keep it in
// a file. Choosing another window changes nothing to keep and says nothing.
void TestMainWindow::offlineChangeSaysWhatHappened_data()
{
    // The row names a page index, a control's object name, a value and whether the action must
    // produce the offline message.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("value");  // a bar's position or a radio item; -1: a click
    QTest::addColumn<bool>("change");
    QTest::newRow("picture bar") << int(MainWindow::PicturePageIdx) << "SBBri" << 80 << true;
    QTest::newRow("input item") << int(MainWindow::PicturePageIdx) << "RGInput" << 1 << true;
    QTest::newRow("rotation button") << int(MainWindow::PicturePageIdx) << "BtnRot5" << -1 << true;
    QTest::newRow("wall bar") << int(MainWindow::WallPageIdx) << "SBHpn" << 10 << true;
    QTest::newRow("window choice") << int(MainWindow::PicturePageIdx) << "BtnWin2" << -1 << false;
}

void TestMainWindow::offlineChangeSaysWhatHappened()
{
    QFETCH(int, page);
    QFETCH(QString, control);
    QFETCH(int, value);
    QFETCH(bool, change);
    GuiHarness h;
    // These are the same flags as the 0x10 row of modelLayout, and front's applyModelLayout sets
    // up the pages before any control is used.
    h.session().store.setModelFlags(0x14);
    h.main().front().applyModelLayout();
    // The control's page is shown first so that the control can be dragged or clicked.
    h.showPage(page);
    GuiHarness::settle();
    const QString offline = QStringLiteral("Not connected: nothing was sent. The change is kept in the window; "
                                           "Save Setting writes it to a file.");
    const QString before = h.main().statusLine()->text();
    // The message must not be there beforehand, so finding it afterwards proves the action wrote
    // it.
    QVERIFY(before != offline);
    QSignalSpy sent(&h.session(), &Session::packetSent);
    bool done;
    // A scroll bar is dragged to the value, a radio group has its item clicked when the value is 0
    // or more, and anything else is clicked.
    if (qobject_cast<ScrollBar*>(h.find(control)))
        done = h.dragScrollBar(control, value);
    else if (value >= 0)
        done = h.clickRadioItem(control, value);
    else
        done = h.click(control);
    QVERIFY(done);
    GuiHarness::settle();
    QVERIFY(sent.isEmpty());
    // Choosing a window leaves the status line as it was.
    QCOMPARE(h.main().statusLine()->text(), change ? offline : before);
    if (control == QLatin1String("SBBri"))
        QCOMPARE(int(h.session().store.picture[0].brightness), 80);  // kept
}

// The status squares (window selector, K306 outputs) show a whole frame at
// the scale of this run: from the middle of each square, every way out
// meets its dark frame line before anything else.
void TestMainWindow::statusSquaresWhole()
{
    GuiHarness h;
    MainWindow& m = h.main();
    // QVERIFY inside this lambda returns only from the lambda, so callers must check
    // currentTestFailed themselves.
    auto check = [&m](const QStringList& names) {
        const QImage shot = m.grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        for (const QString& name : names) {
            auto* square = m.findChild<QWidget*>(name);
            QVERIFY2(square && square->isVisible(), qPrintable(name));
            // Widget coordinates are scaled by the device pixel ratio to index the grabbed image.
            // At ratio 1.5, a 12 px square at (100, 40) becomes (150, 60, 18, 18) with its centre
            // at (159, 69).
            const QRectF r(QPointF(square->mapTo(&m, QPoint())) * dpr, QSizeF(square->size()) * dpr);
            const QPoint c = r.center().toPoint();
            const QRgb fill = shot.pixel(c);
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                QPoint p = c;
                // The walk goes out from the centre while the colour matches the fill, allowing up
                // to 2 pixels past the square. The first pixel that differs must be dark, with
                // grey below 90, so a missing or broken frame line fails.
                while (r.adjusted(-2, -2, 2, 2).contains(p) && shot.pixel(p) == fill)
                    p += step;
                QVERIFY2(qGray(shot.pixel(p)) < 90,
                         qPrintable(QStringLiteral("%1 at scale %2: no frame line towards (%3, %4)")
                                        .arg(name).arg(dpr).arg(step.x()).arg(step.y())));
            }
        }
    };
    // The masks light inputs 1 and 3 and outputs 2 and 4, so lit and unlit squares are both
    // checked.
    m.front().paintIndicators(0x5, 0xA);
    GuiHarness::settle();
    QStringList selector;
    for (int i = 1; i <= 4; ++i)
        selector << QStringLiteral("PnlIpt%1").arg(i) << QStringLiteral("PnlOpt%1").arg(i);
    check(selector);
    // This stops here after a failure in the lambda, so the K306 layout is not applied on top of a
    // failure.
    if (QTest::currentTestFailed())
        return;
    // The K306 layout shows its output squares, and the first and last of them are checked.
    m.front().applyKindLayout(true);
    GuiHarness::settle();
    check({QStringLiteral("TX1Status"), QStringLiteral("TX4Status")});
}

// The same at the font scales users choose (the font DPI scales the whole
// window): this program run again with QT_FONT_DPI.
void TestMainWindow::statusSquaresWholeAtFontScales_data()
{
    QTest::addColumn<QString>("dpi");
    // QT_FONT_DPI 120 and 144 give scales 1.25 and 1.5 against the usual 96.
    QTest::newRow("1.25") << "120";
    QTest::newRow("1.5") << "144";
}

void TestMainWindow::statusSquaresWholeAtFontScales()
{
    QFETCH(QString, dpi);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_FONT_DPI"), dpi);
    // The child runs offscreen so that it needs no display, with the chosen font DPI.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    // The same test binary is started with one test function name, so the child runs only
    // statusSquaresWhole.
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("statusSquaresWhole")});
    QVERIFY(run.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    // Qt Test exits with the number of failed tests, so any failure in the child gives a nonzero
    // code. Its output is printed.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(out));
}

// The program's own application object, so its exception boundary is under test.
int main(int argc, char** argv)
{
    // A mx::Application is built before the tests, so each test runs inside it.
    // QTEST_SET_MAIN_SOURCE_PATH records the source path for QFINDTESTDATA. argc and argv go to
    // qExec, so a function name on the command line, as the child process uses, selects which
    // tests run.
    mx::Application app(argc, argv);
    TestMainWindow t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "test_mainwindow.moc"
