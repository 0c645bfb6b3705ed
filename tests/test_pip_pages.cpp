// The PIP Setting and Sub Win Setting pages against the simulated box over
// TCP: mode buttons with their wait and re-read, the sub-window tabs, the
// source, rotation and colour of a sub window, its overlap block, the
// refusal without a signal, and values out of range from the box or a file.
#include "support/PageRig.h"

#include "ui/ProgressForm.h"
#include "ui/Widgets.h"
#include "pages/PipPage.h"
#include "pages/SubWinPage.h"
#include "protocol/Tunables.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

using namespace mx;
using namespace mx::test;

namespace {

// Upper bound, in milliseconds, for every wait on the simulated box in this file.
constexpr int kWaitMs = 10000;
// The only message text expected when a typed overlap value is refused.
const QString kMessage = QStringLiteral("Please enter valid value(-1800~1800) !!");

// Centre value of the overlap bars, where an edit shows 0. Flags 0x22 give 1800. Flags 0x14, and
// any flags with 0x10, give 2560.
uint16_t centreOf(uint8_t flags)
{
    return ((flags & 0xA0) && !(flags & 0x10)) ? 1800 : 2560;
}

// Builds the setup run on the simulated box. tweak runs last, after the flags and scenario are
// set, and edits the box's store.
std::function<void(BoxSim&)> box(uint8_t flags, const QString& scenario = QStringLiteral("default"),
                                 const std::function<void(SettingsStore&)>& tweak = {})
{
    return [=](BoxSim& b) {
        b.setModelFlags(flags);
        b.setScenario(scenario);
        if (tweak)
            tweak(b.store());
    };
}

// Packets with code 0x6120 carrying 0x34 (sub colour, see colour()) or 0x35 (overlap block, see
// subOverlapBlock) in byte 12.
bool isSubWindowParam(const QByteArray& p)
{
    return codeOf(p) == 0x6120 && (byteOf(p, 12) == 0x34 || byteOf(p, 12) == 0x35);
}

// Commands a page sends of its own accord (not the on-screen aids of a page entry).
bool isPageCommand(const QByteArray& p)
{
    // Setting packets use code 0x6100, as onWire(0x6100, …) in tabsFollowMode shows.
    return codeOf(p) == 0x6100 || isSubWindowParam(p);
}

// The spy's first argument is the packet bytes. Anything else sent, such as status requests, is
// dropped.
QList<QByteArray> pageCommands(const QSignalSpy& spy)
{
    QList<QByteArray> out;
    for (const auto& args : spy) {
        const QByteArray p = args.at(0).toByteArray();
        if (isPageCommand(p))
            out << p;
    }
    return out;
}

// The expected overlap packet for window w and sub window sub, which counts from 1. 14 is the
// number of bytes from 0x35 to the end. Each 16-bit value is sent low byte first, so 1920 goes out
// as 0x80, 0x07.
QByteArray subOverlapBlock(int w, int sub, int width, int height, const std::array<uint16_t, 4>& o)
{
    return packet(0x6120, {w, 14, 1, 0, 0x35, sub, width & 0xFF, width >> 8, height & 0xFF, height >> 8, o[0] & 0xFF,
                           o[0] >> 8, o[1] & 0xFF, o[1] >> 8, o[2] & 0xFF, o[2] >> 8, o[3] & 0xFF, o[3] >> 8});
}

QTabBar* tabs(GuiHarness& h)
{
    return h.find<QTabBar>(QStringLiteral("TCSubWin"));
}

QStringList tabTexts(GuiHarness& h)
{
    QStringList out;
    for (int i = 0; i < tabs(h)->count(); ++i)
        out << tabs(h)->tabText(i);
    return out;
}

// setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand to act as the
// user's pick.
void chooseFromList(GuiHarness& h, int mode)
{
    auto* combo = h.find<QComboBox>(QStringLiteral("CBPIPDisplay"));
    combo->setCurrentIndex(mode);
    emit combo->activated(mode);
}

// Both waits share kWaitMs: first for the session to drop its wait flag, then for the harness to
// see the exchange answered.
bool waitDialogOver(GuiHarness& h)
{
    Session& s = h.session();
    return s.waitUntil([&s] { return !(s.linkFlags & lf::WaitDialog); }, kWaitMs) && h.waitAnswered(kWaitMs);
}

} // namespace

class TestPipPages : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // quickTimings comes first, and the two PIP waits are shortened on top of it.
        GuiHarness::quickTimings();
        tunables().pipModeWaitMs = 300;
        tunables().subInputWaitMs = 300;
    }
    // Restoring default tunables after each test undoes the shortened waits and anything a test
    // changed.
    void cleanup() { tunables() = Tunables(); }

    void modeButtonWaitsAndReReads();
    void silentBoxEndsTheWait();
    void tabsFollowMode();
    void modeButtonsEnabled_data();
    void modeButtonsEnabled();
    void valuesOutOfRange_data();
    void valuesOutOfRange();
    void overlapRefusedWithoutSignal();
    void overlapBlock_data();
    void overlapBlock();
    void typedOverlap_data();
    void typedOverlap();
    void shiftMovesThePicture();
    void shiftFollowsMode_data();
    void shiftFollowsMode();
    void sourceMappedWithWait();
    void colour();
    void colourLockedOnHdr();
    void turnsFollowLayout_data();
    void turnsFollowLayout();
    void inputLabels_data();
    void inputLabels();
};

// A mode button stores the mode, updates the tabs and opens the wait dialog at once. After the
// wait, the status reply starts a re-read that ends the wait.
void TestPipPages::modeButtonWaitsAndReReads()
{
    PageRig r(box(0x14));
    QVERIFY(r.open(MainWindow::PipPageIdx));
    QVERIFY(r.h.click(QStringLiteral("BtnPIP9")));

    // At once: stored, the tabs follow, the wait dialog over a held window.
    QCOMPARE(int(r.h.session().store.pip[0].mode), 9);
    QCOMPARE(tabTexts(r.h), (QStringList{"Sub Win 1", "Sub Win 2", "Sub Win 3"}));
    QVERIFY(r.h.main().waitForm()->isVisible());
    QVERIFY(!r.h.main().isEnabled());

    // After the wait the status reply starts the re-read, which ends the wait.
    QVERIFY(waitDialogOver(r.h));
    QVERIFY(r.h.main().isEnabled());
    QVERIFY(!r.h.main().waitForm()->isVisible());
    QStringList wire;
    for (const QByteArray& p : r.sim.received())
        wire << describe(p);
    // Expected order: the PIO setting, the status request 0x601f, then five reads in the order
    // 0x6001, 0x6004, 0x6002, 0x6005, 0x6003.
    const QStringList expected = {"PIO+009", "0x601f", "0x6001", "0x6004", "0x6002", "0x6005", "0x6003"};
    QCOMPARE(wire.mid(0, expected.size()), expected);
    QCOMPARE(r.sim.received().value(0), settingPacket("PIO", 9));
    QCOMPARE(int(r.sim.store().pip[0].mode), 9);
    QVERIFY(r.h.find<QToolButton>(QStringLiteral("BtnPIP9"))->isChecked());
}

void TestPipPages::silentBoxEndsTheWait()
{
    // A short reply bound lets the watchdog give up quickly once the box falls silent.
    tunables().replyBoundMs = 400;
    PageRig r(box(0x14));
    QVERIFY(r.open(MainWindow::PipPageIdx));
    r.sim.run([](BoxSim& b) {
        BoxSim::Faults f;
        // From now on the simulated box answers nothing.
        f.noAnswerAfter = 0;
        b.setFaults(f);
    });
    Session& s = r.h.session();
    QVERIFY(r.h.click(QStringLiteral("BtnPIP5")));
    QVERIFY(!r.h.main().isEnabled());

    // The status request after the wait goes unanswered: the watchdog ends
    // the wait with one message and the window is usable again.
    QVERIFY(s.waitUntil([&s] { return !(s.linkFlags & lf::WaitDialog); }, kWaitMs));
    // The pause gives the window time to be re-enabled after the wait flag drops.
    QTest::qWait(300);
    QVERIFY(r.h.main().isEnabled());
    QVERIFY(!r.h.main().waitForm()->isVisible());
    // The silent box produces exactly one message, and the dialogue step returns to 0 so that
    // later clicks work.
    QCOMPARE(r.h.messages.size(), 1);
    QCOMPARE(s.dialogueStep, 0u);
    QVERIFY(r.h.click(QStringLiteral("BtnPIP2")));
    QCOMPARE(int(s.store.pip[0].mode), 2);
}

// Mode 10 needs no wait. A tab click stores and sends the chosen sub window. Mode 2 leaves one tab
// and resets the selection to the first.
void TestPipPages::tabsFollowMode()
{
    PageRig r(box(0x14));
    QVERIFY(r.open(MainWindow::PipPageIdx));
    Session& s = r.h.session();

    chooseFromList(r.h, 10);  // "4X  T/B": three sub windows, no wait
    QVERIFY(!(s.linkFlags & lf::WaitDialog));
    QCOMPARE(tabTexts(r.h), (QStringList{"Sub Win 1", "Sub Win 2", "Sub Win 3"}));
    QVERIFY(r.idle());

    r.h.showPage(MainWindow::SubWinPageIdx);
    QVERIFY(r.idle());
    tabs(r.h)->setCurrentIndex(2);  // the user's tab click
    QCOMPARE(int(s.store.window[0].subWindow), 2);
    QVERIFY(r.idle());

    r.h.showPage(MainWindow::PipPageIdx);
    QVERIFY(r.idle());
    chooseFromList(r.h, 2);  // "SBS": one sub window, the first selected
    QCOMPARE(tabTexts(r.h), QStringList{"Sub Win 1"});
    QCOMPARE(tabs(r.h)->currentIndex(), 0);
    QCOMPARE(int(s.store.window[0].subWindow), 0);
    QVERIFY(r.idle());

    // Only three settings go out. Resetting to sub window 0 sends no SBW, yet the simulated box
    // also holds 0 after PIO 2.
    QList<QByteArray> settings = r.onWire(0x6100, 3);
    QCOMPARE(settings.size(), 3);
    QCOMPARE(settings[0], settingPacket("PIO", 10));
    QCOMPARE(settings[1], settingPacket("SBW", 2));
    QCOMPARE(settings[2], settingPacket("PIO", 2));
    QCOMPARE(int(r.sim.store().window[0].subWindow), 0);
    QCOMPARE(int(r.sim.store().pip[0].mode), 2);
}

// enabledModes has bit n set when BtnPIPn is enabled. 0x7FF is all eleven modes, 0x01F is modes
// 0..4, 0x00F is modes 0..3, and 0x001 is Disable only.
void TestPipPages::modeButtonsEnabled_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("input3d");
    QTest::addColumn<int>("output3d");
    QTest::addColumn<int>("enabledModes");  // bit n: BtnPIPn enabled
    QTest::addColumn<bool>("barsEnabled");

    QTest::newRow("plain") << 0x14 << 0 << 0 << 0x7FF << true;
    // Only 3D output 2 disables the size and position bars as well.
    QTest::newRow("3D output SBS") << 0x14 << 0 << 2 << 0x001 << false;
    QTest::newRow("3D output right eye") << 0x14 << 0 << 1 << 0x7FF << true;
    QTest::newRow("3D input line alternative") << 0x14 << 3 << 0 << 0x01F << true;
    QTest::newRow("3D input top-bottom") << 0x14 << 2 << 0 << 0x7FF << true;
    QTest::newRow("class 0x20") << 0x22 << 0 << 0 << 0x00F << true;
}

void TestPipPages::modeButtonsEnabled()
{
    QFETCH(int, flags);
    QFETCH(int, input3d);
    QFETCH(int, output3d);
    QFETCH(int, enabledModes);
    QFETCH(bool, barsEnabled);
    GuiHarness h;
    SettingsStore& st = h.session().store;
    st.setModelFlags(uint8_t(flags));
    st.window[0].input3d = uint8_t(input3d);
    st.window[0].output3d = uint8_t(output3d);
    h.session().applyModelLayout();
    h.showPage(MainWindow::PipPageIdx);

    int enabled = 0;
    for (int mode = 0; mode < PipPage::kModes; ++mode)
        if (h.find<QToolButton>(QStringLiteral("BtnPIP%1").arg(mode))->isEnabled())
            enabled |= 1 << mode;
    QCOMPARE(enabled, enabledModes);
    for (const char* bar : {"SBPIPSize", "SBPIPXPos", "SBPIPYPos"})
        QCOMPARE(h.find<ScrollBar>(QLatin1String(bar))->isEnabled(), barsEnabled);
}

// The same out-of-range bytes arrive either from the box or through the store directly, as a
// loaded file would leave them.
void TestPipPages::valuesOutOfRange_data()
{
    QTest::addColumn<bool>("fromBox");  // else a settings file loaded offline
    QTest::newRow("from the box") << true;
    QTest::newRow("from a file") << false;
}

void TestPipPages::valuesOutOfRange()
{
    QFETCH(bool, fromBox);
    auto wild = [](SettingsStore& st) {
        st.pip[0].mode = 200;
        st.pip[0].size = 250;
        st.window[0].subWindow = 7;
        st.pip[0].sub[0].input = 99;
        st.pip[0].sub[0].rotation = 77;
        st.pip[0].sub[0].ratio = 9;
    };
    PageRig r(box(0x14, QStringLiteral("default"), wild));
    Session& s = r.h.session();
    if (fromBox) {
        QVERIFY(r.h.connectLocal(r.sim.port(), kWaitMs));
    } else {
        s.store.setModelFlags(0x14);
        wild(s.store);
        // Offline, the layout is applied by hand, the way connecting applies it.
        s.applyModelLayout();
    }
    const SettingsStore before = s.store;
    // The spy starts only now, so any traffic from connecting is not counted.
    QSignalSpy sent(&s, &Session::packetSent);
    r.h.showPage(MainWindow::PipPageIdx);
    r.h.showPage(MainWindow::SubWinPageIdx);
    // idle() is awaited only when a link exists.
    QVERIFY(!fromBox || r.idle());

    // Shown clamped; the store keeps the raw bytes; nothing is echoed.
    QVERIFY(r.h.find<QToolButton>(QStringLiteral("BtnPIP10"))->isChecked());
    QCOMPARE(r.h.find<QComboBox>(QStringLiteral("CBPIPDisplay"))->currentIndex(), 10);
    QCOMPARE(r.bar("SBPIPSize")->value(), 100);
    QCOMPARE(tabs(r.h)->count(), 3);
    QCOMPARE(tabs(r.h)->currentIndex(), 0);
    QCOMPARE(r.group("RGPIPSrc")->itemIndex(), -1);
    QVERIFY(r.group("RGPIPOrientation")->button(0) && !r.group("RGPIPOrientation")->button(0)->isChecked());
    QVERIFY(pageCommands(sent).isEmpty());
    // The raw PIP bytes are unchanged: the clamps affect only what is shown.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(s.store.pip), sizeof s.store.pip),
             QByteArray(reinterpret_cast<const char*>(before.pip), sizeof before.pip));
    QCOMPARE(int(s.store.window[0].subWindow), 7);
}

void TestPipPages::overlapRefusedWithoutSignal()
{
    // With flags 0x14 the centre is 2560. The four edges start 10, −20, 30 and −40 away from it.
    const uint16_t c = centreOf(0x14);
    const std::array<uint16_t, 4> start = {uint16_t(c + 10), uint16_t(c - 20), uint16_t(c + 30), uint16_t(c - 40)};
    PageRig r(box(0x14, QStringLiteral("nosignal"), [&](SettingsStore& st) {
        st.pip[0].mode = 1;
        for (int i = 0; i < 4; ++i)
            st.pip[0].sub[0].overlap[i] = start[size_t(i)];
    }));
    QVERIFY(r.open(MainWindow::SubWinPageIdx));
    Session& s = r.h.session();
    QSignalSpy sent(&s, &Session::packetSent);
    // With no signal the resolution label shows dashes.
    QCOMPARE(r.text("STPIPRes"), QStringLiteral("- - - - - - - -"));

    // A drag snaps back, a typed value too (without a message).
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBPIPOverlapL"), c + 700));
    // The drag snaps back to the stored edge, and the edit shows the bar minus the centre: 10.
    QCOMPARE(r.bar("SBPIPOverlapL")->value(), int(start[0]));
    QCOMPARE(r.edit("PIPOLE")->text(), QStringLiteral("10"));
    QLineEdit* e = r.edit("PIPOBE");
    e->selectAll();
    // Typing −5 into the bottom edit is reverted to −40, and no message text is shown.
    QTest::keyClicks(e, QStringLiteral("-5"));
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(r.bar("SBPIPOverlapB")->value(), int(start[3]));
    QCOMPARE(e->text(), QStringLiteral("-40"));
    QVERIFY(r.h.texts().isEmpty());
    // A shift moves the bars only.
    QVERIFY(r.h.click(QStringLiteral("BtnPShiftR")));
    QCOMPARE(r.bar("SBPIPOverlapL")->value(), int(start[0]) + 1);
    QCOMPARE(r.bar("SBPIPOverlapR")->value(), int(start[1]) - 1);

    QVERIFY(r.idle());
    QVERIFY(pageCommands(sent).isEmpty());
    // Every edge in the store still equals its starting value.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(s.store.pip[0].sub[0].overlap[i], start[size_t(i)]);
}

// width and height are the resolution the page shows, and sends in the overlap block, for that
// scenario and rotation.
void TestPipPages::overlapBlock_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("interlaced field, upright") << "interlaced" << 1 << 0 << 0 << 1920 << 540;
    QTest::newRow("interlaced field, turned") << "interlaced" << 1 << 0 << 1 << 1920 << 1080;
    QTest::newRow("progressive, turned") << "default" << 1 << 0 << 2 << 1920 << 1080;
    QTest::newRow("second sub window of POP3") << "default" << 5 << 1 << 0 << 1280 << 720;
    QTest::newRow("third sub window of 4X Split") << "default" << 9 << 2 << 3 << 1024 << 768;
}

void TestPipPages::overlapBlock()
{
    QFETCH(QString, scenario);
    QFETCH(int, mode);
    QFETCH(int, selected);
    QFETCH(int, rotation);
    QFETCH(int, width);
    QFETCH(int, height);
    const uint16_t c = centreOf(0x14);
    PageRig r(box(0x14, scenario, [=](SettingsStore& st) {
        st.pip[0].mode = uint8_t(mode);
        st.window[0].subWindow = uint8_t(selected);
        st.pip[0].sub[selected].rotation = uint8_t(rotation);
    }));
    QVERIFY(r.open(MainWindow::SubWinPageIdx));
    QCOMPARE(tabs(r.h)->currentIndex(), selected);
    QCOMPARE(r.text("STPIPRes"), QStringLiteral("%1x%2").arg(width).arg(height));

    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBPIPOverlapT"), c + 25));
    // The other three edges are expected at the centre. Only the top moved, by 25.
    const std::array<uint16_t, 4> expected = {c, c, uint16_t(c + 25), c};
    const QList<QByteArray> wire = r.onWire(isSubWindowParam);
    QCOMPARE(wire.size(), 1);
    // The block names the sub window counting from 1, so selected + 1.
    QCOMPARE(wire[0], subOverlapBlock(0, selected + 1, width, height, expected));
    QCOMPARE(r.edit("PIPOTE")->text(), QStringLiteral("25"));
    QCOMPARE(r.h.session().store.pip[0].sub[selected].overlap[2], uint16_t(c + 25));
    QCOMPARE(r.sim.store().pip[0].sub[selected].overlap[2], uint16_t(c + 25));
}

// Typed values are accepted only within −1800..1800, whatever the centre. 2000 is refused even
// where the bar itself reaches 2560.
void TestPipPages::typedOverlap_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("2000 where the bar reaches 2560") << 0x14 << "2000" << false;
    QTest::newRow("1801") << 0x14 << "1801" << false;
    QTest::newRow("-1801") << 0x14 << "-1801" << false;
    QTest::newRow("not a number") << 0x14 << "1e3" << false;
    // With centre 1800, typing 1800 puts the bar at 3600.
    QTest::newRow("1800 at the bar's end (centre 1800)") << 0x22 << "1800" << true;
    QTest::newRow("-1800 at centre 2560") << 0x14 << "-1800" << true;
}

void TestPipPages::typedOverlap()
{
    QFETCH(int, flags);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // The status poll runs meanwhile: replies arrive while the message is open.
    tunables().statusIntervalMs = 40;
    PageRig r(box(uint8_t(flags), QStringLiteral("default"), [](SettingsStore& st) { st.pip[0].mode = 1; }));
    QVERIFY(r.open(MainWindow::SubWinPageIdx));
    Session& s = r.h.session();
    const uint16_t c = centreOf(uint8_t(flags));
    int polledDuringMessage = -1;
    QStringList shown;
    // The interceptor records the text, holds the message open for 400 ms, and counts the status
    // requests the box received meanwhile.
    Messages::setInterceptor([&](const MessageRequest& m) {
        shown << m.text;
        const int before = r.sim.receivedWithCode(0x601F).size();
        // Keep the box open for a while, as a user reading it would.
        QTest::qWait(400);
        polledDuringMessage = r.sim.receivedWithCode(0x601F).size() - before;
        return int(QMessageBox::Ok);
    });
    QSignalSpy sent(&s, &Session::packetSent);

    QLineEdit* e = r.edit("PIPOLE");
    e->selectAll();
    QTest::keyClicks(e, typed);
    QTest::keyClick(e, Qt::Key_Return);
    QVERIFY(r.idle());

    if (!accepted) {
        QCOMPARE(shown, QStringList{kMessage});
        // Polling carried on while the message was open, and the link stays up.
        QVERIFY(polledDuringMessage > 0);
        QVERIFY(pageCommands(sent).isEmpty());
        // A refused value leaves the bar and the store at the centre.
        QCOMPARE(r.bar("SBPIPOverlapL")->value(), int(c));
        QCOMPARE(s.store.pip[0].sub[0].overlap[0], c);
        QVERIFY(s.linkUp());
        return;
    }
    QVERIFY(shown.isEmpty());
    // The accepted value is centre plus typed. For flags 0x14 and −1800 that gives 760.
    const uint16_t v = uint16_t(c + typed.toInt());
    QCOMPARE(r.bar("SBPIPOverlapL")->value(), int(v));
    QCOMPARE(r.onWire(isSubWindowParam).value(0), subOverlapBlock(0, 1, 1920, 1080, {v, c, c, c}));
}

void TestPipPages::shiftMovesThePicture()
{
    const uint16_t c = centreOf(0x14);
    PageRig r(box(0x14, QStringLiteral("default"), [&](SettingsStore& st) {
        st.pip[0].mode = 1;
        // With the top edge at 0, an up shift has no room, so nothing is sent for it.
        st.pip[0].sub[0].overlap[2] = 0;  // top at its end: up does nothing
    }));
    QVERIFY(r.open(MainWindow::SubWinPageIdx));
    QVERIFY(r.h.click(QStringLiteral("BtnPShiftU")));
    QVERIFY(r.h.click(QStringLiteral("BtnPShiftR")));
    QVERIFY(r.h.click(QStringLiteral("BtnPShiftD")));
    const QList<QByteArray> wire = r.onWire(isSubWindowParam, 2);
    QCOMPARE(wire.size(), 2);
    // The right shift sends left c+1 and right c−1, with the top still 0.
    QCOMPARE(wire[0], subOverlapBlock(0, 1, 1920, 1080, {uint16_t(c + 1), uint16_t(c - 1), 0, c}));
    // The down shift raises the top to 1 and lowers the bottom to c−1.
    QCOMPARE(wire[1], subOverlapBlock(0, 1, 1920, 1080, {uint16_t(c + 1), uint16_t(c - 1), 1, uint16_t(c - 1)}));
    // The top edit shows the stored 1 minus the centre 2560: −2559.
    QCOMPARE(r.edit("PIPOTE")->text(), QString::number(1 - int(c)));
}

void TestPipPages::shiftFollowsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Disable") << 0 << false;
    QTest::newRow("PIP") << 1 << true;
}

void TestPipPages::shiftFollowsMode()
{
    // The shift buttons move the sub window's overlap like its bars do.
    QFETCH(int, mode);
    QFETCH(bool, enabled);
    PageRig r(box(0x14, QStringLiteral("default"), [](SettingsStore& st) { st.pip[0].mode = 1; }));
    QVERIFY(r.open(MainWindow::PipPageIdx));
    chooseFromList(r.h, mode);
    QVERIFY(waitDialogOver(r.h));
    r.h.showPage(MainWindow::SubWinPageIdx);
    QVERIFY(r.idle());
    // Clearing the log after the mode change leaves only what the shift clicks send.
    r.sim.clearLog();
    QCOMPARE(r.bar("SBPIPOverlapL")->isEnabled(), enabled);
    for (const char* name : {"BtnPShiftL", "BtnPShiftR", "BtnPShiftU", "BtnPShiftD"}) {
        QCOMPARE(r.h.find<QWidget>(QLatin1String(name))->isEnabled(), enabled);
        // click() reports false for a disabled button, so a click happens only when enabled.
        QCOMPARE(r.h.click(QLatin1String(name)), enabled);
    }
    QVERIFY(r.idle());
    // In mode 0 no overlap block reaches the box.
    QCOMPARE(r.sim.receivedWithCode(0x6120).isEmpty(), !enabled);
}

void TestPipPages::sourceMappedWithWait()
{
    // Class 0x20 shows its inputs in another order than the box counts them.
    PageRig r(box(0x22, QStringLiteral("default"), [](SettingsStore& st) {
        st.pip[0].mode = 1;
        // Code 0 is shown as item 3 under the 0x20 map.
        st.pip[0].sub[0].input = 0;  // shown as item 3
    }));
    QVERIFY(r.open(MainWindow::SubWinPageIdx));
    QCOMPARE(r.group("RGPIPSrc")->itemIndex(), 3);
    QCOMPARE(r.group("RGPIPSrc")->items(), (QStringList{"HDMI-1", "HDMI-2", "DP-1", "VGA-1"}));

    QVERIFY(r.h.clickRadioItem(QStringLiteral("RGPIPSrc"), 2));
    // Kept as the code that shows the item again; sent as the item.
    QCOMPARE(int(r.h.session().store.pip[0].sub[0].input), 3);
    QVERIFY(r.h.main().waitForm()->isVisible());
    QVERIFY(waitDialogOver(r.h));
    QCOMPARE(r.sim.received().value(0), settingPacket("PIT", 2));
    QCOMPARE(describe(r.sim.received().value(1)), QStringLiteral("0x601f"));
    QCOMPARE(describe(r.sim.received().value(2)), QStringLiteral("0x6001"));
    // After the re-read the page shows the box's value: the same item.
    QCOMPARE(int(r.sim.store().pip[0].sub[0].input), 3);
    QCOMPARE(r.group("RGPIPSrc")->itemIndex(), 2);
    QVERIFY(r.h.main().isEnabled());
}

void TestPipPages::colour()
{
    PageRig r(box(0x14, QStringLiteral("default"), [](SettingsStore& st) {
        st.pip[0].mode = 5;
        st.window[0].subWindow = 1;
        // The entry values run 60, 70, 200, 210, 220. The checks read contrast 70 and green 210.
        st.subColour[0].entry[1] = {60, 70, 200, 210, 220, {}};
    }));
    QVERIFY(r.open(MainWindow::SubWinPageIdx));
    QCOMPARE(r.bar("SBPIPGreen")->value(), 210);
    QCOMPARE(r.text("STPIPCon"), QStringLiteral("70"));

    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBPIPCon"), 40));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBPIPBlue"), 0));
    const QList<QByteArray> wire = r.onWire(isSubWindowParam, 2);
    QCOMPARE(wire.size(), 2);
    // After 0x34 come the value's position in the entry (contrast 1, blue 4), the selected sub
    // window counting from 1, and then the value.
    QCOMPARE(wire[0], packet(0x6120, {0, 4, 1, 0, 0x34, 1, 2, 40}));
    QCOMPARE(wire[1], packet(0x6120, {0, 4, 1, 0, 0x34, 4, 2, 0}));
    QCOMPARE(r.text("STPIPCon"), QStringLiteral("40"));
    QCOMPARE(int(r.h.session().store.subColour[0].entry[1].contrast), 40);
    QCOMPARE(int(r.sim.store().subColour[0].entry[1].blue), 0);
    // Only the second sub window changed. The first keeps blue 255.
    QCOMPARE(int(r.sim.store().subColour[0].entry[0].blue), 255);
}

void TestPipPages::colourLockedOnHdr()
{
    // In the hbr-hdr scenario only brightness stays settable. Contrast and the three colours are
    // locked.
    PageRig r(box(0x14, QStringLiteral("hbr-hdr"), [](SettingsStore& st) { st.pip[0].mode = 1; }));
    QVERIFY(r.open(MainWindow::SubWinPageIdx));
    QVERIFY(r.bar("SBPIPBri")->isEnabled());
    for (const char* bar : {"SBPIPCon", "SBPIPRed", "SBPIPGreen", "SBPIPBlue"})
        QVERIFY2(!r.bar(bar)->isEnabled(), bar);

    // Without a sub window nothing of it can be set.
    QVERIFY(r.h.find<QWidget>(QStringLiteral("TCPIP")));
    r.h.showPage(MainWindow::PipPageIdx);
    QVERIFY(r.idle());
    chooseFromList(r.h, 0);
    r.h.showPage(MainWindow::SubWinPageIdx);
    QVERIFY(r.idle());
    // With mode 0 there is no sub window, so brightness, contrast, overlap, source and orientation
    // are all disabled.
    for (const char* bar : {"SBPIPBri", "SBPIPCon", "SBPIPOverlapL"})
        QVERIFY2(!r.bar(bar)->isEnabled(), bar);
    QVERIFY(!r.group("RGPIPSrc")->isEnabled());
    QVERIFY(!r.group("RGPIPOrientation")->isEnabled());
}

void TestPipPages::turnsFollowLayout_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("turns");  // the model offers 90 and 270
    QTest::newRow("class 0x10") << 0x14 << true;
    QTest::newRow("class 0x40") << 0x41 << true;
    QTest::newRow("class 0x20") << 0x22 << false;
}

void TestPipPages::turnsFollowLayout()
{
    QFETCH(int, flags);
    QFETCH(bool, turns);
    GuiHarness h;
    h.session().store.setModelFlags(uint8_t(flags));
    h.session().applyModelLayout();
    auto* rotation = h.find<RadioGroup>(QStringLiteral("RGPIPOrientation"));
    // Mode by mode: 1..8 may turn, 0 and 9..10 not; back at 1 the turns return.
    for (int mode : {1, 9, 0, 1}) {
        h.showPage(MainWindow::PipPageIdx);
        chooseFromList(h, mode);
        h.showPage(MainWindow::SubWinPageIdx);
        const bool canTurn = mode >= 1 && mode <= 8;
        QCOMPARE(rotation->isEnabled(), canTurn);
        QCOMPARE(rotation->button(1)->isEnabledTo(rotation), canTurn && turns);
        QCOMPARE(rotation->button(2)->isEnabledTo(rotation), canTurn && turns);
        // isEnabledTo ignores the group's own state. Button 3 is never disabled individually.
        QVERIFY(rotation->button(3)->isEnabledTo(rotation));
    }
}

void TestPipPages::inputLabels_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("window");
    QTest::addColumn<QStringList>("items");
    // The labels' numbers depend on the selected window as well as on the model's input bits.
    QTest::newRow("no input bits, window 1") << 0x02 << 1 << QStringList{"HDMI-4", "HDMI-5", "HDMI-1"};
    QTest::newRow("bit 0x10, window 3") << 0x14 << 3 << QStringList{"HDMI-10", "HDMI-11", "HDMI-12", "DP-4"};
    QTest::newRow("bit 0x20, window 1") << 0x22 << 1 << QStringList{"HDMI-3", "HDMI-4", "DP-2", "VGA-2"};
    QTest::newRow("bit 0x01, window 0") << 0x01 << 0 << QStringList{"HDMI-1", "HDMI-2", "HDMI-3", "DP-1", "DP-2"};
}

void TestPipPages::inputLabels()
{
    QFETCH(int, flags);
    QFETCH(int, window);
    QFETCH(QStringList, items);
    GuiHarness h;
    h.session().store.setModelFlags(uint8_t(flags));
    h.session().applyModelLayout();
    h.main().layouts().selectWindowButton(window);
    h.showPage(MainWindow::SubWinPageIdx);
    QCOMPARE(h.find<RadioGroup>(QStringLiteral("RGPIPSrc"))->items(), items);
}

QTEST_MAIN(TestPipPages)
#include "test_pip_pages.moc"
