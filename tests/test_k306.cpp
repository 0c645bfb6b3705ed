// The K306 against the simulated box: the connect sequence and the panel it
// fills, the status texts, a box that is switched off, every panel command
// on the wire, the network update with its question, the ISP hint, the way
// back to a standard box, and `info` from the command line.
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "ui/Widgets.h"
#include "pages/Page.h"
#include "protocol/K306.h"
#include "protocol/Tunables.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// Upper bound in milliseconds for each wait on the simulated K306: connects, replies, polls and
// the box thread's own logging.
constexpr int kWaitMs = 10000;

// Box setup for a SimThread. It switches the box to K306 and then applies the test's changes to
// the K306 state; an empty tweak is skipped.
std::function<void(BoxSim&)> k306Box(const std::function<void(K306State&)>& tweak = {})
{
    return [tweak](BoxSim& b) {
        b.setK306(true);
        if (tweak)
            tweak(b.k306());
    };
}

// Command codes of the packets in order, so a whole sequence can be compared at once.
QList<uint32_t> codes(const QList<QByteArray>& packets)
{
    QList<uint32_t> out;
    for (const QByteArray& p : packets)
        out << codeOf(p);
    return out;
}

// The twelve setting bytes of each 0x6100 packet.
QList<QByteArray> settings(const QList<QByteArray>& packets)
{
    QList<QByteArray> out;
    for (const QByteArray& p : packets)
        if (codeOf(p) == cmd::Setting)
            out << p.mid(8, 12);
    return out;
}

// Output frames are named from 1. Their background follows the link: in statusTexts output 1 stays
// green with its enable cleared, while output 0 turns gray once its link is cleared.
QColor shapeColour(GuiHarness& h, int output)
{
    return h.find<QFrame>(QStringLiteral("TX%1Status").arg(output + 1))->palette().color(QPalette::Window);
}

const QColor kGreen(0, 0x80, 0);
const QColor kGray(0x80, 0x80, 0x80);

// A window connected to a simulated K306 over TCP.
struct Rig {
    // The simulator is declared first, so it is built before the harness and torn down after it.
    SimThread sim;
    GuiHarness h;

    explicit Rig(const std::function<void(K306State&)>& tweak = {}) : sim(k306Box(tweak)) {}
    bool open() { return h.connectLocal(sim.port(), kWaitMs); }
    bool idle() { return h.waitAnswered(kWaitMs); }
    QString text(const char* name) { return h.find<QLabel>(QLatin1String(name))->text(); }
    QCheckBox* check(const QString& name) { return h.find<QCheckBox>(name); }
    QStringList memo() { return h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))->toPlainText().split('\n'); }
    // Runs one status poll and waits until its reply has been shown.
    bool poll()
    {
        // The test counts Status replies itself rather than trusting the page. It then waits for
        // idle so the reply's handling has finished. The connection has no context object and its
        // lambda holds references to locals, so it is removed before returning.
        Session& s = h.session();
        int statusReplies = 0;
        auto c = QObject::connect(&s, &Session::packetArrived, [&](const QByteArray& p) {
            if (codeOf(p) == reply::Status)
                ++statusReplies;
        });
        s.statusTimer().start(0);
        const bool ok = s.waitUntil([&] { return statusReplies > 0; }, kWaitMs) && idle();
        QObject::disconnect(c);
        return ok;
    }
};

// A window connected to an in-process K306 through a link of the given
// kind, for replies the test shapes itself.
struct LinkRig {
    BoxSim box;  // outlives the window, whose link answers from it
    GuiHarness h;
    // The packet log outlives the link, which a disconnect destroys.
    std::shared_ptr<QList<QByteArray>> wire = std::make_shared<QList<QByteArray>>();
    // Non-owning pointer to the link after the session adopts it.
    SimLink* raw = nullptr;

    // A SimLink answers directly from box in this process, so the test can filter or inject
    // replies. deviceKind 3 is what a K306 reports after its connect exchange.
    bool open(Link::Kind kind)
    {
        box.setK306(true);
        auto link = std::make_unique<SimLink>(&box, wire);
        link->setKind(kind);
        raw = link.get();
        h.session().adoptLink(std::move(link), 0);
        return h.waitAnswered(kWaitMs) && h.session().deviceKind == 3;
    }
};

// 512 zeroed bytes with the reply magic in word 0 and the code in word 1. Panel commands accept
// any content past these two words.
QByteArray replyWithCode(uint32_t code)
{
    QByteArray r(512, '\0');
    wr32(reinterpret_cast<uint8_t*>(r.data()), kReplyMagic);
    wr32(reinterpret_cast<uint8_t*>(r.data()) + 4, code);
    return r;
}

} // namespace

class TestK306 : public QObject {
    Q_OBJECT
private slots:
    void init() { GuiHarness::quickTimings(); }

    void connectSequenceFillsThePanel();
    void statusTexts_data();
    void statusTexts();
    void switchedOffAtConnect();
    void valuesOutsideThePanelsRanges();
    void panelCommands_data();
    void panelCommands();
    void networkUpdate_data();
    void networkUpdate();
    void networkUpdateOverUsbAndIspHint();
    void ispHintOverTcp();
    void settingsFileRefused();
    void silentBoxEndsThePanelExchange();
    void stepsOfTheKind3Handler();
    void backToAStandardBox();
    void cliInfoShowsThePanel();
};

void TestK306::connectSequenceFillsThePanel()
{
    Rig rig([](K306State& k) {
        k.outEnable[1] = k.outEnable[3] = 0;
        k.link[1] = k.link[3] = 0;
        // Preset 5 shows as "1280*800p60". Any preset other than 16 leaves the Set button
        // disabled.
        k.edidPreset = 5;
        k.customWidth = 1925;  // not a multiple of 8: the panel keeps 1920
        k.customHeight = 801;
        // Mode 119 reads "User EDID". statusTexts maps 32 to Mixed and 128 to Copy.
        k.edidMode = 119;
    });
    QVERIFY(rig.open());
    Session& s = rig.h.session();
    // Hello, identity, K306 status; then idle: no settings read-out.
    QCOMPARE(codes(rig.sim.received()), (QList<uint32_t>{cmd::Identify, cmd::ReadIdentity, cmd::K306Read}));
    // The status request is a cleared packet with its code only.
    QCOMPARE(rig.sim.received().last().mid(8), QByteArray(512 - 8, '\0'));
    QCOMPARE(s.deviceKind, 3);
    // The connect ends with no step pending. The K306 gets no settings read-out.
    QCOMPARE(s.dialogueStep, 0u);

    MainWindow& m = rig.h.main();
    QWidget* panel = rig.h.find(QStringLiteral("K306Control"));
    // The K306 layout shows the panel, hides the page group and moves the firmware group into the
    // panel. The window is then cut to the button frame's x plus 2.
    QVERIFY(m.layouts().k306() && !panel->isHidden());
    QVERIFY(rig.h.find(QStringLiteral("GBPages"))->isHidden());
    QCOMPARE(rig.h.find(QStringLiteral("GBFirmware"))->parentWidget(), panel);
    QCOMPARE(m.frameGeometry().width(), rig.h.find(QStringLiteral("BtnFrame"))->x() + 2);

    // The button shown matches the box's state. PowerBtn1 appears while it is on, PowerBtn2 while
    // it is off.
    QVERIFY(!rig.h.find(QStringLiteral("PowerBtn1"))->isHidden());
    QVERIFY(rig.h.find(QStringLiteral("PowerBtn2"))->isHidden());
    // The ticks mirror outEnable. Here the colours follow the ticks only because links were
    // cleared on the same two outputs.
    const bool ticked[4] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rig.check(QStringLiteral("CBTXEn%1").arg(i + 1))->isChecked(), ticked[i]);
        QVERIFY(rig.check(QStringLiteral("CBTXEn%1").arg(i + 1))->isEnabled());
        QCOMPARE(shapeColour(rig.h, i), ticked[i] ? kGreen : kGray);
    }
    QCOMPARE(rig.h.find<QComboBox>(QStringLiteral("CBK306Edid"))->currentText(), QStringLiteral("1280*800p60"));
    QVERIFY(!rig.h.find(QStringLiteral("BtnK306EdidSet"))->isEnabled());
    QCOMPARE(rig.text("STK306W"), QStringLiteral("1920"));
    QCOMPARE(rig.text("STK306H"), QStringLiteral("801"));
    // The record stores the snapped 1920 as well, not the box's 1925.
    QCOMPARE(s.k306().status().customWidth, uint16_t(1920));
    QCOMPARE(rig.text("STEDIDMode"), QStringLiteral("User EDID"));
    QCOMPARE(rig.text("STRes306"), QStringLiteral("1920x1080p "));
    QCOMPARE(rig.text("STMCUVer1"), QStringLiteral("K306 M%1").arg(BoxSim::kDefaultFirmware));
    // A box that is on ends the memo with STATUS:00 and BTN 2. switchedOffAtConnect expects
    // STATUS:01 and BTN 1.
    QCOMPARE(rig.memo().mid(rig.memo().size() - 2), (QStringList{"POWER OFF STATUS:00", "BTN 2 CLICK"}));

    // The panel has no window selector: Ctrl+Alt+2 selects nothing.
    rig.sim.clearLog();
    // The log was cleared just before, so a receivedCount of 0 shows the key combination sent
    // nothing.
    QTest::keyClick(panel, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(rig.idle());
    QCOMPARE(rig.sim.receivedCount(), 0);

    // A K306 has no windows to tidy up: the disconnect is immediate.
    rig.h.click(QStringLiteral("LinkBtn"));
    QVERIFY(!s.linkUp());
    QVERIFY(rig.sim.receivedWithCode(cmd::SelectWindow).isEmpty());
    QVERIFY(rig.h.messages.isEmpty());
    // The panel still shows the box, but nothing on it can command a box that is gone.
    for (const char* name : {"PowerBtn1", "CBTXEn1", "CBK306Edid", "BSetNet1"})
        QVERIFY2(!rig.h.find(QLatin1String(name))->isEnabled(), name);
    QVERIFY(!panel->isHidden());
    // Reconnecting must enable the same controls again.
    QVERIFY(rig.open());
    for (const char* name : {"PowerBtn1", "CBTXEn1", "CBK306Edid", "BSetNet1"})
        QVERIFY2(rig.h.find(QLatin1String(name))->isEnabled(), name);
}

void TestK306::statusTexts_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("heightWord");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("hdcp");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("res");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("modeText");

    // Bit 15 of the height word marks interlace. 0x821C carries 540 lines, shown as 1080i with the
    // field doubled; 0x8000 | 540 gives the same text elsewhere in this file.
    QTest::newRow("interlaced") << 1 << 1920 << 0x821C << 0 << 0 << 0 << 32 << "1920x1080i " << "RGB/8bit" << "Mixed";
    // Colour space codes 0 to 3 read RGB, YCbCr422, YCbCr444 and YCbCr420. Depth codes 0 to 2 read
    // 8, 10 and 12 bit, and the hdcp flag prefixes HDCP/.
    QTest::newRow("progressive hdcp") << 1 << 1920 << 1080 << 1 << 1 << 1 << 119 << "1920x1080p "
                                      << "HDCP/YCbCr422/10bit" << "User EDID";
    QTest::newRow("444 12 bit copy") << 1 << 3840 << 2160 << 2 << 2 << 0 << 128 << "3840x2160p " << "YCbCr444/12bit"
                                     << "Copy";
    QTest::newRow("420") << 1 << 4096 << 2160 << 3 << 0 << 1 << 32 << "4096x2160p " << "HDCP/YCbCr420/8bit" << "Mixed";
    // Unknown space and depth codes leave the colour text empty. A mode other than 32, 119 or 128
    // reads "Something Wrong!!".
    QTest::newRow("unknown codes") << 1 << 1280 << 720 << 7 << 9 << 0 << 0 << "1280x720p " << "" << "Something Wrong!!";
    // Without an input the resolution and colour show "- - - -". The mode text is still derived
    // from the mode code.
    QTest::newRow("no signal") << 0 << 1920 << 1080 << 0 << 0 << 0 << 5 << "- - - -" << "- - - -" << "Something Wrong!!";
}

void TestK306::statusTexts()
{
    QFETCH(int, present);
    QFETCH(int, width);
    QFETCH(int, heightWord);
    QFETCH(int, space);
    QFETCH(int, depth);
    QFETCH(int, hdcp);
    QFETCH(int, mode);
    QFETCH(QString, res);
    QFETCH(QString, colour);
    QFETCH(QString, modeText);

    Rig rig;
    QVERIFY(rig.open());
    // run executes on the box's thread after the connect, so only the next poll can carry these
    // values.
    rig.sim.run([&](BoxSim& b) {
        K306State& k = b.k306();
        k.inputPresent = uint16_t(present);
        k.inputWidth = uint16_t(width);
        k.inputHeight = uint16_t(heightWord);
        k.colourSpace = uint16_t(space);
        k.bitDepth = uint16_t(depth);
        k.hdcp = uint16_t(hdcp);
        k.edidMode = uint16_t(mode);
        k.link[0] = k.link[2] = 0;
        // What the poll must not touch: power, enables and the EDID choice.
        k.powerOff = 1;
        k.outEnable[1] = 0;
        k.edidPreset = 16;
    });
    QVERIFY(rig.poll());
    QCOMPARE(rig.text("STRes306"), res);
    QCOMPARE(rig.text("STHDCPColor"), colour);
    QCOMPARE(rig.text("STEDIDMode"), modeText);
    QCOMPARE(shapeColour(rig.h, 0), kGray);
    QCOMPARE(shapeColour(rig.h, 1), kGreen);
    // The controls keep their connect-time values: power on, TX2 ticked and preset index 2. The
    // poll refreshes only the texts and the link colours.
    QVERIFY(!rig.h.find(QStringLiteral("PowerBtn1"))->isHidden());
    QVERIFY(rig.check(QStringLiteral("CBTXEn2"))->isChecked());
    QCOMPARE(rig.h.find<QComboBox>(QStringLiteral("CBK306Edid"))->currentIndex(), 2);
    // The poll is one exchange that starts no step and re-arms itself.
    QCOMPARE(rig.h.session().dialogueStep, 0u);
    // After the reply the timer is armed again and the pending flag is clear.
    QVERIFY(rig.h.session().statusTimer().isActive());
    QVERIFY(!(rig.h.session().linkFlags & lf::StatusPending));
    QVERIFY(settings(rig.sim.received()).isEmpty());
}

void TestK306::switchedOffAtConnect()
{
    Rig rig([](K306State& k) {
        k.powerOff = 1;
        k.edidPreset = 16;
        for (uint16_t& l : k.link)
            l = 0;
    });
    QVERIFY(rig.open());
    QCOMPARE(rig.memo().mid(rig.memo().size() - 2), (QStringList{"POWER OFF STATUS:01", "BTN 1 CLICK"}));
    QVERIFY(rig.h.find(QStringLiteral("PowerBtn1"))->isHidden());
    QVERIFY(!rig.h.find(QStringLiteral("PowerBtn2"))->isHidden());
    // While the box is off every enable box is disabled and every output gray, whatever its tick.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!rig.check(QStringLiteral("CBTXEn%1").arg(i + 1))->isEnabled());
        QCOMPARE(shapeColour(rig.h, i), kGray);
    }
    QVERIFY(!rig.h.find(QStringLiteral("CBK306Edid"))->isEnabled());
    // Filling the panel sent nothing: no power command, no EDID choice.
    QVERIFY(settings(rig.sim.received()).isEmpty());
    QCOMPARE(rig.h.session().dialogueStep, 0u);
    // Filling the panel from a switched-off box asks for no refresh.
    QCOMPARE(rig.h.session().linkFlags & lf::Refresh, 0u);
}

void TestK306::valuesOutsideThePanelsRanges()
{
    Rig rig([](K306State& k) {
        // 40 lies past the 17 presets, indices 0 to 16. The bars clamp the sizes: width 0 rises to
        // the 1024 minimum and height 9999 falls to the 3840 maximum.
        k.edidPreset = 40;
        k.customWidth = 0;
        k.customHeight = 9999;
    });
    QVERIFY(rig.open());
    // An unknown preset shows as the last item; the bars keep their ranges
    // and the record takes what they show.
    QCOMPARE(rig.h.find<QComboBox>(QStringLiteral("CBK306Edid"))->currentIndex(), 16);
    QVERIFY(rig.h.find(QStringLiteral("BtnK306EdidSet"))->isEnabled());
    QCOMPARE(rig.text("STK306W"), QStringLiteral("1024"));
    QCOMPARE(rig.text("STK306H"), QStringLiteral("3840"));
    const K306Status& st = rig.h.session().k306().status();
    QCOMPARE(st.customWidth, uint16_t(1024));
    QCOMPARE(st.customHeight, uint16_t(3840));
    // The record took the clamped sizes, yet nothing was sent to correct the box.
    QCOMPARE(rig.h.session().dialogueStep, 0u);
    QVERIFY(settings(rig.sim.received()).isEmpty());
}

namespace {

// One panel action per data row, dispatched in panelCommands and checked against the box
// afterwards.
enum Action { UntickTx3, TickTx3, PowerOff, PowerOn, Preset2, ChooseCustom, Apply, DragWidth, DragHeight, CecBox };

} // namespace

void TestK306::panelCommands_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("boxOff");
    QTest::addColumn<int>("boxPreset");
    QTest::addColumn<QByteArray>("sent");   // empty: nothing may be sent
    QTest::addColumn<int>("customShown");   // Apply enabled afterwards (-1: not checked)

    QTest::newRow("untick TX3") << int(UntickTx3) << false << 2 << QByteArray("s00TX3+000\r\n") << -1;
    QTest::newRow("tick TX3") << int(TickTx3) << false << 2 << QByteArray("s00TX3+001\r\n") << -1;
    // Power off turns the Set button off even with preset 16. Power on with preset 16 shows it
    // again, while with preset 2 it stays off.
    QTest::newRow("power off") << int(PowerOff) << false << 16 << QByteArray("s00PWR+000\r\n") << 0;
    QTest::newRow("power on, preset") << int(PowerOn) << true << 2 << QByteArray("s00PWR+001\r\n") << 0;
    QTest::newRow("power on, customize") << int(PowerOn) << true << 16 << QByteArray("s00PWR+001\r\n") << 1;
    // Combo index 2 goes out as preset 002. Apply sends the customize preset 016.
    QTest::newRow("preset 1920*1080p60") << int(Preset2) << false << 16 << QByteArray("s00EDI+002\r\n") << 0;
    QTest::newRow("customize sends nothing") << int(ChooseCustom) << false << 2 << QByteArray() << 1;
    QTest::newRow("apply") << int(Apply) << false << 16 << QByteArray("s00EDI+016\r\n") << 1;
    // The width is snapped down to a multiple of 8, so 1925 goes out as 1920. The height is sent
    // as dragged, here 1081.
    QTest::newRow("width drag") << int(DragWidth) << false << 16 << QByteArray("s00CEW1920\r\n") << 1;
    QTest::newRow("height drag") << int(DragHeight) << false << 16 << QByteArray("s00CEV1081\r\n") << 1;
    // The hidden CEC box of output 3 still commands TX1.
    QTest::newRow("CEC box is output 1") << int(CecBox) << false << 2 << QByteArray("s00TX1+001\r\n") << -1;
}

void TestK306::panelCommands()
{
    QFETCH(int, action);
    QFETCH(bool, boxOff);
    QFETCH(int, boxPreset);
    QFETCH(QByteArray, sent);
    QFETCH(int, customShown);

    Rig rig([&](K306State& k) {
        k.powerOff = boxOff ? 1 : 0;
        k.edidPreset = uint16_t(boxPreset);
        // Ticking needs TX3 off at the connect, or the click would untick it.
        if (action == TickTx3)
            k.outEnable[2] = 0;
    });
    QVERIFY(rig.open());
    rig.sim.clearLog();
    GuiHarness& h = rig.h;
    auto* combo = h.find<QComboBox>(QStringLiteral("CBK306Edid"));
    auto choose = [combo](int i) {
        combo->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated. Emitting it here stands in for the user's
        // choice, which is what makes the panel act.
        emit combo->activated(i);
    };
    switch (Action(action)) {
    case UntickTx3:
    case TickTx3: QVERIFY(h.click(QStringLiteral("CBTXEn3"))); break;
    case PowerOff:
    case PowerOn: {
        // The caption is the box's state; the tooltip reads it so and says what a click does.
        auto* b = h.find<QAbstractButton>(QLatin1String(action == PowerOff ? "PowerBtn1" : "PowerBtn2"));
        QVERIFY2(b->toolTip().startsWith(b->text() + QLatin1Char(':')), qPrintable(b->toolTip()));
        QVERIFY2(b->toolTip().contains(QLatin1String(action == PowerOff ? "click switches it off" : "click switches it on")),
                 qPrintable(b->toolTip()));
        QVERIFY(h.click(b->objectName()));
        break;
    }
    case Preset2: choose(2); break;
    case ChooseCustom: choose(16); break;
    case Apply: QVERIFY(h.click(QStringLiteral("BtnK306EdidSet"))); break;
    case DragWidth:
        QVERIFY(h.dragScrollBar(QStringLiteral("SBK306EDIDW"), 1925));
        QCOMPARE(rig.text("STK306W"), QStringLiteral("1920"));
        break;
    case DragHeight:
        QVERIFY(h.dragScrollBar(QStringLiteral("SBK306EDIDH"), 1081));
        QCOMPARE(rig.text("STK306H"), QStringLiteral("1081"));
        break;
    case CecBox:
        // Hidden and disabled on every box; wired to the first output all the same.
        emit h.find<QCheckBox>(QStringLiteral("CBCEC3"))->clicked(false);
        break;
    }
    Session& s = h.session();
    // Every command waits for its one reply, whatever that reply holds.
    QCOMPARE(s.dialogueStep, sent.isEmpty() ? 0u : 2055u);
    // Once the box's reply has been handled, the wait step is back to 0.
    QVERIFY(rig.idle());
    QCOMPARE(s.dialogueStep, 0u);
    QCOMPARE(settings(rig.sim.received()), sent.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{sent});
    if (customShown >= 0) {
        QCOMPARE(h.find(QStringLiteral("BtnK306EdidSet"))->isEnabled(), bool(customShown));
        QCOMPARE(h.find(QStringLiteral("SBK306EDIDW"))->isEnabled(), bool(customShown));
    }

    // The box took it.
    const K306State k = [&] {
        // A copy of the box's K306 state is taken on the box thread, so reading it cannot race the
        // simulator.
        K306State out{};
        rig.sim.run([&](BoxSim& b) { out = b.k306(); });
        return out;
    }();
    switch (Action(action)) {
    case UntickTx3: QCOMPARE(k.outEnable[2], uint16_t(0)); break;
    case TickTx3: QCOMPARE(k.outEnable[2], uint16_t(1)); break;
    case PowerOff:
        QCOMPARE(k.powerOff, uint16_t(1));
        QVERIFY(h.find(QStringLiteral("PowerBtn1"))->isHidden());
        // Switching off blanks the resolution and grays output 1's frame at once.
        QCOMPARE(rig.text("STRes306"), QStringLiteral("- - - -"));
        QCOMPARE(shapeColour(h, 0), kGray);
        break;
    case PowerOn:
        QCOMPARE(k.powerOff, uint16_t(0));
        QVERIFY(!h.find(QStringLiteral("PowerBtn1"))->isHidden());
        QVERIFY(h.find<QToolButton>(QStringLiteral("PowerBtn1"))->isChecked());
        QVERIFY(rig.check(QStringLiteral("CBTXEn1"))->isEnabled());
        break;
    case Preset2: QCOMPARE(k.edidPreset, uint16_t(2)); break;
    case Apply: QCOMPARE(k.edidPreset, uint16_t(16)); break;
    case DragWidth:
        QCOMPARE(k.customWidth, uint16_t(1920));
        QCOMPARE(s.k306().status().customWidth, uint16_t(1920));
        break;
    case DragHeight: QCOMPARE(k.customHeight, uint16_t(1081)); break;
    case ChooseCustom:
    case CecBox: break;
    }
}

void TestK306::networkUpdate_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("sent");  // a configuration went out at the disconnect

    QTest::newRow("static") << false << "10.1.2.3" << true << true;
    QTest::newRow("dhcp") << true << "10.1.2.3" << true << true;
    QTest::newRow("no") << false << "10.1.2.3" << false << false;
    // A last octet of 300 is refused before any question is asked.
    QTest::newRow("octet above 255") << false << "10.1.2.300" << true << false;
}

void TestK306::networkUpdate()
{
    QFETCH(bool, dhcp);
    QFETCH(QString, ip);
    QFETCH(bool, yes);
    QFETCH(bool, sent);

    Rig rig;
    QVERIFY(rig.open());
    GuiHarness& h = rig.h;
    Session& s = h.session();
    // DHCP disables the address field. Static enables it.
    QVERIFY(h.click(dhcp ? QStringLiteral("RBDHCP1") : QStringLiteral("RBSTATICIP1")));
    QCOMPARE(h.find(QStringLiteral("IPNet2"))->isEnabled(), !dhcp);
    h.find<QLineEdit>(QStringLiteral("IPNet2"))->setText(ip);
    h.find<QLineEdit>(QStringLiteral("IPMask2"))->setText(QStringLiteral("255.255.0.0"));
    // The gateway's trailing dot is still accepted. Its octets reach the packet as 0a 01 00 fe.
    h.find<QLineEdit>(QStringLiteral("IPGateway2"))->setText(QStringLiteral("10.1.0.254."));
    rig.sim.clearLog();

    // The question stays open a while, with the status poll running behind it.
    int polls = 0;
    auto c = QObject::connect(&s, &Session::packetArrived, [&](const QByteArray& p) {
        if (codeOf(p) == reply::Status)
            ++polls;
    });
    // A 30 ms interval lets two polls run while the question is open.
    tunables().statusIntervalMs = 30;
    s.statusTimer().start(30);
    QStringList asked;
    // Any plain message is answered Ok at once. The yes/no question stays open until two Status
    // replies have arrived, then gives the row's answer.
    Messages::setInterceptor([&](const MessageRequest& r) {
        asked << r.text;
        if (r.buttons != MessageRequest::Buttons::YesNo)
            return int(QMessageBox::Ok);
        // Open until two polls have come and gone behind it.
        s.waitUntil([&polls] { return polls >= 2; }, kWaitMs);
        return int(yes ? QMessageBox::Yes : QMessageBox::No);
    });
    // The interceptor runs inside the click, so the question has been answered by the time it
    // returns.
    QVERIFY(h.click(QStringLiteral("BSetNet1")));
    QObject::disconnect(c);

    const QString question = QStringLiteral("Update Ethernet setting will auto disconnect device!! ");
    if (ip.endsWith(QLatin1String("300"))) {
        // A wrong address is refused before anything is asked or sent.
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().contains(ip));
        QVERIFY(s.linkUp());
    } else {
        QCOMPARE(asked, QStringList{question});
        QVERIFY(polls >= 2);
        // Yes drops the link, and No keeps it up.
        QCOMPARE(s.linkUp(), !yes);
    }
    if (!sent) {
        QVERIFY(rig.sim.receivedWithCode(cmd::NetworkConfig).isEmpty());
        return;
    }
    // The box reads the last packet on its own thread, after the link has closed here.
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim.receivedWithCode(cmd::NetworkConfig).size(), 1, kWaitMs);
    const QList<QByteArray> configs = rig.sim.receivedWithCode(cmd::NetworkConfig);
    // Over TCP the configuration is the last packet, sent as the link closes.
    QCOMPARE(codeOf(rig.sim.received().last()), cmd::NetworkConfig);
    const QByteArray& p = configs.first();
    QCOMPARE(byteOf(p, 8), uint8_t(dhcp ? 1 : 0));
    if (!dhcp) {
        const QByteArray octets("\x0a\x01\x02\x03\xff\xff\x00\x00\x0a\x01\x00\xfe", 12);
        QCOMPARE(p.mid(9, 12), octets);
    }
    // The session's LinkUp flag must also be clear, not only linkUp().
    QCOMPARE(s.linkFlags & lf::LinkUp, 0u);
}

void TestK306::networkUpdateOverUsbAndIspHint()
{
    LinkRig rig;
    QVERIFY(rig.open(Link::Kind::Usb));
    GuiHarness& h = rig.h;
    Session& s = h.session();
    SimLink* raw = rig.raw;
    auto& wire = rig.wire;
    QVERIFY(h.main().layouts().k306());
    // A K306 on USB is not polled.
    QVERIFY(!s.statusTimer().isActive());

    // Replies without the magic: one hint, and the panel command still waits for its reply.
    raw->filter = [](const QByteArray&) { return QByteArray(512, '\x5a'); };
    // Every reply is replaced by 512 bytes of 0x5a, so none carries the magic. The panel command
    // is left waiting in its step.
    QVERIFY(h.click(QStringLiteral("CBTXEn2")));
    QCOMPARE(s.dialogueStep, 2055u);
    for (int i = 0; i < 3; ++i)
        raw->inject(QByteArray());
    // Three bad replies raise a single hint.
    QTRY_COMPARE_WITH_TIMEOUT(h.texts().size(), 1, kWaitMs);
    GuiHarness::settle();
    QCOMPARE(h.texts(), QStringList{"Please use ISP mode (hold reset key and turn on power ) to update firmware first !"});
    QCOMPARE(h.messages.first().icon, MessageRequest::Icon::Information);
    // The hint does not end the exchange. Only a reply with the magic does.
    QCOMPARE(s.dialogueStep, 2055u);
    raw->filter = nullptr;
    raw->inject(replyWithCode(cmd::Setting));
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogueStep, 0u, kWaitMs);

    // Over USB the configuration goes out at once, then the link closes.
    wire->clear();
    // Cleared so that the next check sees only the question.
    h.messages.clear();
    QVERIFY(h.click(QStringLiteral("RBDHCP1")));
    QVERIFY(h.click(QStringLiteral("BSetNet1")));
    QCOMPARE(h.texts(), QStringList{"Update Ethernet setting will auto disconnect device!! "});
    QCOMPARE(h.messages.first().buttons, MessageRequest::Buttons::YesNo);
    // Over USB only the configuration is on the wire, byte 8 set for DHCP, and the link is already
    // down.
    QCOMPARE(codes(*wire), QList<uint32_t>{cmd::NetworkConfig});
    QCOMPARE(byteOf(wire->first(), 8), uint8_t(1));
    QVERIFY(!s.linkUp());
}

void TestK306::ispHintOverTcp()
{
    Rig rig;
    QVERIFY(rig.open());
    rig.sim.run([](BoxSim& b) {
        BoxSim::Faults f;
        // A garbage value of 1 makes every reply garbage. The status poll alone then raises the
        // hint, and the link stays up.
        f.garbageEvery = 1;
        b.setFaults(f);
    });
    rig.h.session().statusTimer().start(0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.h.texts().size(), 1, kWaitMs);
    QCOMPARE(rig.h.texts().first(),
             QStringLiteral("Please use ISP mode (hold reset key and turn on power ) to update firmware first !"));
    QVERIFY(rig.h.session().linkUp());
}

void TestK306::settingsFileRefused()
{
    Rig rig;
    QVERIFY(rig.open());
    Session& s = rig.h.session();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("box.BSF"));
    QString error;
    // The file is saved from this K306 session itself, so the load fails for the box kind, not for
    // a missing or damaged file.
    QVERIFY2(s.saveSettingsFile(file, &error), qPrintable(error));
    const QByteArray before(reinterpret_cast<const char*>(s.store.window), sizeof s.store.window);
    rig.sim.clearLog();
    // Replaces the file dialog: every choice returns the saved file.
    rig.h.main().settingsFiles().chooseFile = [file](bool) { return file; };
    QVERIFY(rig.h.click(QStringLiteral("BtnLoadSetting")));
    QVERIFY(rig.idle());
    QCOMPARE(rig.h.texts(), QStringList{"A K306 takes no settings file; nothing was loaded."});
    QCOMPARE(rig.sim.receivedCount(), 0);
    QCOMPARE(s.dialogueStep, 0u);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(s.store.window), sizeof s.store.window), before);
}

void TestK306::silentBoxEndsThePanelExchange()
{
    LinkRig rig;
    QVERIFY(rig.open(Link::Kind::Tcp));
    GuiHarness& h = rig.h;
    Session& s = h.session();
    SimLink* raw = rig.raw;
    auto& wire = rig.wire;

    // With the box silent from its first packet on, the 200 ms reply bound ends the panel exchange
    // with a single message. The window stays enabled afterwards.
    tunables().replyBoundMs = 200;
    raw->goSilentAfter(0);
    QVERIFY(h.click(QStringLiteral("CBTXEn4")));
    QCOMPARE(s.dialogueStep, 2055u);
    QTRY_COMPARE_WITH_TIMEOUT(h.messages.size(), 1, kWaitMs);
    QCOMPARE(s.dialogueStep, 0u);
    QVERIFY(h.main().isEnabled());
    // Disconnect has nothing to tidy up and nothing to wait for.
    QVERIFY(h.click(QStringLiteral("LinkBtn")));
    QVERIFY(!s.linkUp());
    // The last packet on the wire is still the panel's Setting, and no second message appears: the
    // disconnect sent nothing.
    QCOMPARE(codeOf(wire->last()), cmd::Setting);
    QCOMPARE(h.messages.size(), 1);
}

void TestK306::stepsOfTheKind3Handler()
{
    LinkRig rig;
    QVERIFY(rig.open(Link::Kind::Tcp));
    GuiHarness& h = rig.h;
    Session& s = h.session();
    SimLink* raw = rig.raw;
    BoxSim& box = rig.box;

    // A status reply during a panel exchange shows the status and is no step.
    raw->filter = [](const QByteArray&) { return QByteArray(); };  // the box's own answer is held back
    QVERIFY(h.click(QStringLiteral("CBTXEn1")));
    // An interlaced height makes the injected status visible as "1920x1080i ".
    box.k306().inputHeight = 0x8000 | 540;
    QByteArray poll(512, '\0');
    wr32(reinterpret_cast<uint8_t*>(poll.data()) + 4, cmd::StatusPoll);
    // The box builds its status reply to a hand-made poll packet. The filter is removed before
    // injecting it, so the reply reaches the session.
    const QByteArray status = box.respond(poll).first();
    raw->filter = nullptr;
    raw->inject(status);
    QTRY_COMPARE_WITH_TIMEOUT(h.find<QLabel>(QStringLiteral("STRes306"))->text(), QStringLiteral("1920x1080i "), kWaitMs);
    // The status was shown, yet the panel command still waits in its step.
    QCOMPARE(s.dialogueStep, 2055u);
    raw->inject(replyWithCode(cmd::Setting));
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogueStep, 0u, kWaitMs);

    // The firmware steps are the engine's own; the read-out's steps do not exist here.
    int firmwareRuns = 0, readOutRuns = 0;
    // A handler for step 201 that counts its runs and clears the step.
    s.registerStep(201, [&] {
        ++firmwareRuns;
        s.setStep(0);
    });
    s.registerStep(1001, [&] { ++readOutRuns; }, true);
    s.setStep(201);
    // With step 201 set, this reply runs that handler once, leaving no step pending.
    raw->inject(replyWithCode(0x0011));
    QTRY_COMPARE_WITH_TIMEOUT(firmwareRuns, 1, kWaitMs);
    QCOMPARE(s.dialogueStep, 0u);
    int handled = 0;
    QObject::connect(&s, &Session::replyHandled, &h.main(), [&handled] { ++handled; });
    s.setStep(1001);
    // Under kind 3 a reply in step 1001 is handled, but that step's handler never runs and the
    // step stays set.
    raw->inject(replyWithCode(cmd::ReadStatus));
    QTRY_COMPARE_WITH_TIMEOUT(handled, 1, kWaitMs);
    QCOMPARE(readOutRuns, 0);
    QCOMPARE(s.dialogueStep, 1001u);
    // Cleared by hand, since no handler of this kind clears step 1001.
    s.setStep(0);
}

void TestK306::backToAStandardBox()
{
    // Two simulators on separate ports, so one window can meet a K306 and then a standard box.
    SimThread k306(k306Box());
    SimThread standard([](BoxSim& b) { b.setModelFlags(0x14); });
    GuiHarness h;
    MainWindow& m = h.main();
    QVERIFY(h.connectLocal(k306.port(), kWaitMs));
    QVERIFY(m.layouts().k306());
    h.click(QStringLiteral("LinkBtn"));
    // The layout stays until the next box says what it is.
    QVERIFY(m.layouts().k306());

    QVERIFY(h.connectLocal(standard.port(), kWaitMs));
    Session& s = h.session();
    // Kind 0 brings back the standard layout. The firmware group returns to its own page and the
    // window regains its full size.
    QCOMPARE(s.deviceKind, 0);
    QVERIFY(!m.layouts().k306());
    QVERIFY(h.find(QStringLiteral("K306Control"))->isHidden());
    QVERIFY(!h.find(QStringLiteral("GBPages"))->isHidden());
    QVERIFY(!h.find(QStringLiteral("BtnFrame"))->isHidden());
    QCOMPARE(h.find(QStringLiteral("GBFirmware"))->parentWidget(), m.page(MainWindow::FirmwarePageIdx));
    QCOMPARE(m.frameGeometry().size(), QSize(MainWindow::kWidth, MainWindow::kHeight));
    // The standard read-out ran through the kind-0 handler.
    const QList<uint32_t> sent = codes(standard.received());
    // The standard read-out asks for status and EDID and never sends the K306 read.
    QVERIFY(sent.contains(cmd::ReadStatus) && sent.contains(cmd::ReadEdid));
    QVERIFY(!sent.contains(cmd::K306Read));
    QCOMPARE(s.dialogueStep, 0u);
    QVERIFY(h.messages.isEmpty());
}

void TestK306::cliInfoShowsThePanel()
{
    // Every value here shows in one output line. Power off reads "off" and TX3 disabled reads
    // "HDMI 3: disabled", with every link "no link". Preset 16 reads "Customize 2048x1536", the
    // height word 0x8000 | 540 reads 1920x1080i, and hdcp 1 prefixes HDCP/.
    SimThread sim(k306Box([](K306State& k) {
        k.powerOff = 1;
        k.link[0] = k.link[1] = k.link[2] = k.link[3] = 0;
        k.outEnable[2] = 0;
        k.edidPreset = 16;
        k.customWidth = 2048;
        k.customHeight = 1536;
        k.inputHeight = 0x8000 | 540;
        k.hdcp = 1;
    }));
    QProcess p;
    // The command-line binary's directory comes from an environment variable. The only command
    // given is info.
    p.start(QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QStringLiteral("/morvex-cli"),
            {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(sim.port()),
             QStringLiteral("info")});
    // Gives the process 30 seconds. On failure, its standard error becomes the test message.
    QVERIFY2(p.waitForFinished(30000), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    for (const char* line : {"power:        off", "HDMI 1:       enabled, no link", "HDMI 3:       disabled, no link",
                             "EDID:         Customize 2048x1536", "EDID mode:    Mixed",
                             "input:        1920x1080i, HDCP/RGB/8bit"}) {
        QVERIFY2(out.contains(QLatin1String(line)), qPrintable(out));
    }
    // Reading a K306 changes nothing in it.
    QVERIFY(settings(sim.received()).isEmpty());
}

QTEST_MAIN(TestK306)
#include "test_k306.moc"
