// The Video Wall page against the simulated box over TCP: zoom and pan,
// the overlap bars, typed and reset overlaps, shifting the picture, the
// refusal without a signal, the paired windows and the wall reset.
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "ui/Widgets.h"
#include "pages/WallPage.h"
#include "protocol/Tunables.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// Upper bound for every wait on the connection, on an answer or on packets reaching the box; a
// wait that succeeds returns sooner.
constexpr int kWaitMs = 10000;
// The only dialogue text expected when a typed overlap is refused; the typed range is the same on
// every model, even where the bar reaches ±2560.
const QString kMessage = QStringLiteral("Please enter valid value(-1800~1800) !!");

// The overlaps the box starts with, relative to the model's centre, and the
// source-size values it keeps in the record: all distinct, so every byte of
// the overlap block shows where it came from.
constexpr int kStartOverlap[4] = {10, -20, 30, -40};
constexpr uint16_t kBoxWidth = 1234;
constexpr uint16_t kBoxHeight = 567;

// Picks the model's overlap centre: 1800 when any bit of 0xA0 is set and 0x10 is clear, else 2560.
// Traced: 0x22 gives 1800, 0x82 gives 1800, 0x14 gives 2560.
uint16_t centreOf(uint8_t flags)
{
    return ((flags & 0xA0) && !(flags & 0x10)) ? 1800 : 2560;
}

// A box of the given model whose window records hold the start values above.
std::function<void(BoxSim&)> boxSetup(uint8_t flags, const QString& scenario = QStringLiteral("default"),
                                      const std::function<void(SettingsStore&)>& tweak = {})
{
    // Captures by copy because the simulator calls this after boxSetup has returned, when
    // references to its parameters would dangle.
    return [=](BoxSim& b) {
        b.setModelFlags(flags);
        b.setScenario(scenario);
        SettingsStore& st = b.store();
        // Fills every wall record, not just window 0, so the paired-window test on window 1 starts
        // from the same values.
        for (WallSettingsRec& wall : st.wall) {
            for (int i = 0; i < 4; ++i)
                wall.overlap[i] = uint16_t(centreOf(flags) + kStartOverlap[i]);
            wall.sourceWidth = kBoxWidth;
            wall.sourceHeight = kBoxHeight;
        }
        // Runs after the defaults so a test can override them, as shift does for one pair of
        // edges.
        if (tweak)
            tweak(st);
    };
}

// The overlap block the page must send for window w with the given overlaps.
QByteArray overlapBlock(int w, uint8_t byte13, const std::array<uint16_t, 4>& overlaps)
{
    // Starts from 512 zero bytes; every byte not written below must still be zero in the page's
    // packet for the comparison to pass.
    QByteArray p(512, '\0');
    auto* b = reinterpret_cast<uint8_t*>(p.data());
    wr32(b + 4, 0x6120);
    b[8] = uint8_t(w);
    b[9] = 14;
    b[10] = 1;
    // Byte 12 is the marker isWallCommand uses to tell an overlap block from other 0x6120 packets.
    b[12] = 0x35;
    b[13] = byte13;
    wr16(b + 14, kBoxWidth);
    wr16(b + 16, kBoxHeight);
    // Overlaps follow at offsets 18 to 25, two bytes each, in edge order. For model 0x22 the start
    // values are 1810, 1780, 1830 and 1760.
    for (int i = 0; i < 4; ++i)
        wr16(b + 18 + 2 * i, overlaps[size_t(i)]);
    return p;
}

QByteArray settingBytes(const QByteArray& packet)
{
    // The 12 bytes from offset 8, which tests compare with settingText or with a literal setting
    // string.
    return packet.mid(8, 12);
}

// Setting commands and overlap blocks; the page entry's on-screen aids
// travel as other window parameters.
bool isWallCommand(const QByteArray& p)
{
    // Accepts every 0x6100 packet, but only those 0x6120 packets whose byte 12 is 0x35.
    return codeOf(p) == 0x6100 || (codeOf(p) == 0x6120 && uint8_t(p[12]) == 0x35);
}

QList<QByteArray> wallCommands(const QSignalSpy& spy)
{
    QList<QByteArray> out;
    // Each spy entry holds the arguments of one packetSent emission; the packet is the first of
    // them.
    for (const auto& args : spy) {
        const QByteArray p = args.at(0).toByteArray();
        if (isWallCommand(p))
            out << p;
    }
    return out;
}

const char* const kBars[4] = {"SBOle", "SBOre", "SBOte", "SBObe"};
const char* const kEdits[4] = {"EditOle", "EditOre", "EditOte", "EditObe"};

// A window connected to a simulated box, showing the Video Wall page.
struct WallRig {
    // Members are built in declaration order and destroyed in reverse, so the simulator is already
    // listening when the harness connects, and outlives it.
    SimThread sim;
    GuiHarness h;
    // Derived from the same flags passed to boxSetup; every expected bar value is computed from
    // it.
    uint16_t centre;

    explicit WallRig(const std::function<void(BoxSim&)>& setup, uint8_t flags) : sim(setup), centre(centreOf(flags)) {}

    bool open(int window = 0)
    {
        // Window 0 skips selectWindow and uses whatever window the session starts on.
        if (!h.connectLocal(sim.port(), kWaitMs) || (window != 0 && !h.selectWindow(window, kWaitMs)))
            return false;
        h.showPage(MainWindow::WallPageIdx);
        // Waits for the page entry's own traffic to be answered before clearing the log; otherwise
        // those packets could count toward a later onWire.
        if (!idle())
            return false;
        // After this, the box log holds only packets caused by the test's own actions.
        sim.clearLog();
        return true;
    }
    bool idle() { return h.waitAnswered(kWaitMs); }
    // Waits until the box has taken n commands with this code (overlap
    // blocks only, for window parameters).
    QList<QByteArray> onWire(uint32_t code, int n = 1)
    {
        auto matching = [&] {
            QList<QByteArray> out;
            for (const QByteArray& p : sim.receivedWithCode(code)) {
                if (isWallCommand(p))
                    out << p;
            }
            return out;
        };
        // The result of waitUntil is ignored; on timeout the caller gets fewer packets and its
        // size check fails.
        h.session().waitUntil([&] { return matching().size() >= n; }, kWaitMs);
        return matching();
    }
    ScrollBar* bar(const char* name) { return h.find<ScrollBar>(QLatin1String(name)); }
    QString text(const char* name) { return h.find<QLabel>(QLatin1String(name))->text(); }
    QLineEdit* edit(const char* name) { return h.find<QLineEdit>(QLatin1String(name)); }
    const WallSettingsRec& wall(int w = 0) { return h.session().store.wall[w]; }
    std::array<uint16_t, 4> storedOverlaps(int w = 0)
    {
        return {wall(w).overlap[0], wall(w).overlap[1], wall(w).overlap[2], wall(w).overlap[3]};
    }
    std::array<uint16_t, 4> startOverlaps()
    {
        std::array<uint16_t, 4> o{};
        for (int i = 0; i < 4; ++i)
            o[size_t(i)] = uint16_t(centre + kStartOverlap[i]);
        return o;
    }
    std::array<int, 4> barValues()
    {
        std::array<int, 4> v{};
        for (int i = 0; i < 4; ++i)
            v[size_t(i)] = bar(kBars[i])->value();
        return v;
    }
    void type(const char* editName, const QString& text)
    {
        QLineEdit* e = edit(editName);
        // Select all and Backspace empty the edit, so typing replaces the text rather than
        // appending to it.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
        // Return commits the edit. Without it, only the bar follows the text.
        QTest::keyClick(e, Qt::Key_Return);
    }
};

} // namespace

class TestWallPage : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The timings set here apply to the test function that follows.
        GuiHarness::quickTimings();
        // Far longer than the re-read after a reset takes on this host.
        tunables().holdLongMs = 2000;
    }
    // Restores the defaults so the holdLongMs change cannot carry over into another test.
    void cleanup() { tunables() = Tunables(); }

    void overlapTextsShown();
    void zoomLimitsPan_data();
    void zoomLimitsPan();
    void refreshSendsNothing_data();
    void refreshSendsNothing();
    void typedOverlap_data();
    void typedOverlap();
    void arrowKeysOnlyMoveTheBar();
    void doubleClickResetsEdge();
    void shift_data();
    void shift();
    void noSignalRefusesOverlap();
    void pairedWindows_data();
    void pairedWindows();
    void resetReReadsWhileHeld();
    void resetOfflineStartsNothing();
    void overlapTextsFollowModel_data();
    void overlapTextsFollowModel();
};

void TestWallPage::zoomLimitsPan_data()
{
    QTest::addColumn<QString>("axis");  // "H" or "V"
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("panDrag");
    QTest::addColumn<int>("pan");  // where the pan ends up

    // Each row drags the pan bar to panDrag and expects it to end at pan. That value is clamped to
    // the zoom, so the pan can be at most zoom.
    QTest::newRow("H zoom 0 holds the pan at 0") << "H" << 0 << 1 << 0;
    QTest::newRow("H zoom 3 lets the pan reach 3") << "H" << 3 << 3 << 3;
    QTest::newRow("H zoom 3, pan beyond it") << "H" << 3 << 9 << 3;
    QTest::newRow("V zoom 14") << "V" << 14 << 14 << 14;
    QTest::newRow("V zoom 0") << "V" << 0 << 5 << 0;
}

void TestWallPage::zoomLimitsPan()
{
    QFETCH(QString, axis);
    QFETCH(int, zoom);
    QFETCH(int, panDrag);
    QFETCH(int, pan);
    WallRig r(boxSetup(0x22), 0x22);
    QVERIFY(r.open());
    // Bar and label names come from the axis letter. For axis H the bars are SBHzm and SBHpn and
    // the labels STHzm and STHpn.
    const QByteArray zoomBar = "SB" + axis.toLatin1() + "zm", panBar = "SB" + axis.toLatin1() + "pn";
    const QByteArray zoomText = "ST" + axis.toLatin1() + "zm", panText = "ST" + axis.toLatin1() + "pn";

    QVERIFY(r.h.dragScrollBar(QLatin1String(zoomBar), zoom));
    // Labels count from 1, so zoom 3 shows "3" plus one, i.e. "4".
    QCOMPARE(r.text(zoomText), QString::number(zoom + 1));
    QCOMPARE(r.bar(panBar)->maximum(), zoom);
    QVERIFY(r.h.dragScrollBar(QLatin1String(panBar), panDrag));
    QCOMPARE(r.bar(panBar)->value(), pan);
    QCOMPARE(r.text(panText), QString::number(pan + 1));

    // Exactly two setting commands: the zoom first, then the clamped pan.
    const QList<QByteArray> sent = r.onWire(0x6100, 2);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(settingBytes(sent[0]), settingText(qPrintable(axis + "ZM"), zoom));
    QCOMPARE(settingBytes(sent[1]), settingText(qPrintable(axis + "PN"), pan));
    const bool h = axis == QLatin1String("H");
    QCOMPARE(int(h ? r.wall().hZoom : r.wall().vZoom), zoom);
    QCOMPARE(int(h ? r.wall().hPan : r.wall().vPan), pan);
    // Checks the box's copy of the pan as well as the session's, so the command was both sent and
    // applied.
    QCOMPARE(int(h ? r.sim.store().wall[0].hPan : r.sim.store().wall[0].vPan), pan);
}

void TestWallPage::refreshSendsNothing_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("rotation");  // orientation of sub window 0
    QTest::addColumn<QString>("res");

    QTest::newRow("progressive source") << "default" << 0 << "1920x1080";
    QTest::newRow("no signal") << "nosignal" << 0 << "- - - - - - - -";
    QTest::newRow("interlaced, upright") << "interlaced" << 0 << "1920x540";
    QTest::newRow("interlaced, turned") << "interlaced" << 1 << "1920x1080";
}

void TestWallPage::refreshSendsNothing()
{
    QFETCH(QString, scenario);
    QFETCH(int, rotation);
    QFETCH(QString, res);
    // A pan beyond its zoom (as a file or the box may hold it) and overlaps
    // beyond the bars' reach must survive the refresh unchanged.
    WallRig r(boxSetup(0x14, scenario,
                       [rotation](SettingsStore& st) {
                           // hPan 3 is beyond hZoom 1, and vZoom 20 and overlap 6000 are beyond
                           // their bars' maxima; for model 0x14 the overlap bar maximum is 2 ×
                           // 2560 = 5120.
                           st.wall[0].hZoom = 1;
                           st.wall[0].hPan = 3;
                           st.wall[0].vZoom = 20;
                           st.wall[0].overlap[3] = 6000;
                           st.pip[0].sub[0].rotation = uint8_t(rotation);
                       }),
              0x14);
    QVERIFY(r.h.connectLocal(r.sim.port(), kWaitMs));
    const WallSettingsRec before = r.wall();
    // Spy attached only after connecting, so only packets sent from page entry onward are seen.
    QSignalSpy sent(&r.h.session(), &Session::packetSent);
    r.h.showPage(MainWindow::WallPageIdx);
    QVERIFY(r.idle());

    // Showing the page must send no setting command or overlap block, even though bars clamp
    // out-of-range values.
    QVERIFY(wallCommands(sent).isEmpty());
    // Compares the whole record byte for byte, so no field was rewritten by the clamped bars.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&r.wall()), sizeof before),
             QByteArray(reinterpret_cast<const char*>(&before), sizeof before));
    QCOMPARE(r.bar("SBHzm")->value(), 1);
    // The bar shows the pan clamped to 1 while the record keeps 3; the label shows that value plus
    // one.
    QCOMPARE(r.bar("SBHpn")->value(), 1);
    QCOMPARE(r.text("STHpn"), QStringLiteral("2"));
    // vZoom 20 is shown as 15, the largest label this bar offers.
    QCOMPARE(r.text("STVzm"), QStringLiteral("15"));
    // Edits show each overlap minus the centre, so 2570 at centre 2560 reads "10".
    QCOMPARE(r.edit("EditOle")->text(), QString::number(kStartOverlap[0]));
    QCOMPARE(r.edit("EditOre")->text(), QString::number(kStartOverlap[1]));
    QCOMPARE(r.text("STRes"), res);
}

void TestWallPage::typedOverlap_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    // Range is ±1800 in every row. At centre 2560, −1800 is accepted as bar value 760.
    QTest::newRow("2000 refused") << 0x22 << 0 << "2000" << false;
    QTest::newRow("2000 refused where the bar reaches 2560") << 0x14 << 0 << "2000" << false;
    QTest::newRow("-1801 refused") << 0x14 << 1 << "-1801" << false;
    QTest::newRow("not a number") << 0x22 << 0 << "12a" << false;
    QTest::newRow("empty") << 0x22 << 2 << "" << false;
    QTest::newRow("-1800 at centre 1800") << 0x22 << 0 << "-1800" << true;
    QTest::newRow("-1800 at centre 2560") << 0x14 << 0 << "-1800" << true;
    QTest::newRow("1800 bottom") << 0x14 << 3 << "1800" << true;
    QTest::newRow("0 right") << 0x22 << 1 << "0" << true;
}

void TestWallPage::typedOverlap()
{
    QFETCH(int, flags);
    QFETCH(int, edge);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    WallRig r{boxSetup(uint8_t(flags)), uint8_t(flags)};
    QVERIFY(r.open());
    QSignalSpy sent(&r.h.session(), &Session::packetSent);
    const auto start = r.startOverlaps();

    r.type(kEdits[edge], typed);

    // A refused entry shows kMessage, sends nothing and leaves the stored overlaps and the bar at
    // their start values.
    if (!accepted) {
        QCOMPARE(r.h.texts(), QStringList{kMessage});
        QVERIFY(wallCommands(sent).isEmpty());
        QCOMPARE(r.storedOverlaps(), start);
        QCOMPARE(r.bar(kBars[edge])->value(), int(start[size_t(edge)]));
        return;
    }
    QVERIFY(r.h.texts().isEmpty());
    auto expected = start;
    // Traced: typing "-1800" at centre 1800 gives bar value 0; at centre 2560 it gives 760.
    expected[size_t(edge)] = uint16_t(r.centre + typed.toInt());
    QCOMPARE(r.bar(kBars[edge])->value(), int(expected[size_t(edge)]));
    QCOMPARE(r.edit(kEdits[edge])->text(), typed);
    QCOMPARE(r.storedOverlaps(), expected);
    const QList<QByteArray> wire = r.onWire(0x6120);
    // Exactly one overlap block goes out, for window 0, with byte 13 equal to 0.
    QCOMPARE(wire.size(), 1);
    QCOMPARE(wire[0], overlapBlock(0, 0, expected));
}

void TestWallPage::arrowKeysOnlyMoveTheBar()
{
    WallRig r(boxSetup(0x22), 0x22);
    QVERIFY(r.open());
    QSignalSpy sent(&r.h.session(), &Session::packetSent);
    QLineEdit* e = r.edit("EditOte");
    const int start = r.bar("SBOte")->value();

    // Up, Up, Down, Up nets +2 steps. For model 0x22 the top edge moves from 1830 to 1832 and the
    // edit shows "32".
    QTest::keyClick(e, Qt::Key_Up);
    QTest::keyClick(e, Qt::Key_Up);
    QTest::keyClick(e, Qt::Key_Down);
    QTest::keyClick(e, Qt::Key_Up);

    QCOMPARE(r.bar("SBOte")->value(), start + 2);
    QCOMPARE(e->text(), QString::number(kStartOverlap[2] + 2));
    QCOMPARE(r.text("STOte"), e->text());
    // Arrow keys alone only move the bar and its texts; nothing is stored or sent.
    QVERIFY(wallCommands(sent).isEmpty());
    QCOMPARE(r.storedOverlaps(), r.startOverlaps());

    // Enter then applies what the keys set.
    QTest::keyClick(e, Qt::Key_Return);
    auto expected = r.startOverlaps();
    expected[2] = uint16_t(start + 2);
    QCOMPARE(r.onWire(0x6120).value(0), overlapBlock(0, 0, expected));
}

void TestWallPage::doubleClickResetsEdge()
{
    WallRig r(boxSetup(0x14), 0x14);
    QVERIFY(r.open());
    // Double-clicking an edit returns that edge to the centre, which is stored and sent at once,
    // with no Enter.
    QTest::mouseDClick(r.edit("EditOte"), Qt::LeftButton);

    auto expected = r.startOverlaps();
    expected[2] = r.centre;
    QCOMPARE(r.bar("SBOte")->value(), int(r.centre));
    QCOMPARE(r.edit("EditOte")->text(), QStringLiteral("0"));
    QCOMPARE(r.storedOverlaps(), expected);
    QCOMPARE(r.onWire(0x6120).value(0), overlapBlock(0, 0, expected));
}

void TestWallPage::shift_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("first");  // edge index of the first of the pair
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("a2");  // expected; equal to a when nothing happens
    QTest::addColumn<int>("b2");

    // Model 0x22, so each overlap lies in 0 to 3600. A right or down shift raises the first edge
    // by 1 and lowers the second by 1; left or up does the reverse. If either edge would leave the
    // range, nothing moves.
    QTest::newRow("right from the middle") << "BtnShiftR" << 0 << 1800 << 1800 << 1801 << 1799;
    QTest::newRow("right with left at the end") << "BtnShiftR" << 0 << 3600 << 1800 << 3600 << 1800;
    QTest::newRow("left from the middle") << "BtnShiftL" << 0 << 1800 << 1800 << 1799 << 1801;
    QTest::newRow("left with left at 0") << "BtnShiftL" << 0 << 0 << 1800 << 0 << 1800;
    QTest::newRow("left would push right past the end") << "BtnShiftL" << 0 << 100 << 3600 << 100 << 3600;
    QTest::newRow("right would push right below 0") << "BtnShiftR" << 0 << 100 << 0 << 100 << 0;
    QTest::newRow("down") << "BtnShiftD" << 2 << 1800 << 1800 << 1801 << 1799;
    QTest::newRow("up") << "BtnShiftU" << 2 << 10 << 20 << 9 << 21;
}

void TestWallPage::shift()
{
    QFETCH(QString, button);
    QFETCH(int, first);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, a2);
    QFETCH(int, b2);
    WallRig r(boxSetup(0x22, QStringLiteral("default"),
                       [=](SettingsStore& st) {
                           st.wall[0].overlap[first] = uint16_t(a);
                           st.wall[0].overlap[first + 1] = uint16_t(b);
                       }),
              0x22);
    QVERIFY(r.open());
    QSignalSpy sent(&r.h.session(), &Session::packetSent);
    const auto before = r.storedOverlaps();

    QVERIFY(r.h.click(button));

    QCOMPARE(r.bar(kBars[first])->value(), a2);
    QCOMPARE(r.bar(kBars[first + 1])->value(), b2);
    // Centre 1800 for model 0x22, so the edit shows a2 − 1800.
    QCOMPARE(r.edit(kEdits[first])->text(), QString::number(a2 - 1800));
    // Rows where a2 equals a are refused shifts: no packet and no change to the store.
    if (a2 == a) {
        QVERIFY(wallCommands(sent).isEmpty());
        QCOMPARE(r.storedOverlaps(), before);
        return;
    }
    auto expected = before;
    expected[size_t(first)] = uint16_t(a2);
    expected[size_t(first + 1)] = uint16_t(b2);
    QCOMPARE(r.storedOverlaps(), expected);
    QCOMPARE(r.onWire(0x6120).value(0), overlapBlock(0, 0, expected));
}

void TestWallPage::noSignalRefusesOverlap()
{
    WallRig r(boxSetup(0x22, QStringLiteral("nosignal")), 0x22);
    QVERIFY(r.open());
    QSignalSpy sent(&r.h.session(), &Session::packetSent);
    const auto start = r.startOverlaps();

    // A drag snaps back.
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBOle"), 2500));
    QCOMPARE(r.bar("SBOle")->value(), int(start[0]));
    QCOMPARE(r.edit("EditOle")->text(), QString::number(kStartOverlap[0]));
    QCOMPARE(r.text("STOle"), QString::number(kStartOverlap[0]));

    // So does a typed value, without a message.
    r.type("EditObe", QStringLiteral("-5"));
    QCOMPARE(r.bar("SBObe")->value(), int(start[3]));
    QCOMPARE(r.edit("EditObe")->text(), QString::number(kStartOverlap[3]));
    QVERIFY(r.h.texts().isEmpty());

    // A shift moves the bars but keeps the stored values.
    QVERIFY(r.h.click(QStringLiteral("BtnShiftR")));
    QCOMPARE(r.bar("SBOle")->value(), int(start[0]) + 1);
    QCOMPARE(r.bar("SBOre")->value(), int(start[1]) - 1);

    QVERIFY(wallCommands(sent).isEmpty());
    QCOMPARE(r.storedOverlaps(), start);
}

void TestWallPage::pairedWindows_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("barByte13");

    // byte13 is the value the overlap block from a bar drag is expected to carry. Both rows expect
    // 0 from a shift.
    QTest::newRow("even window") << 0 << 0;
    QTest::newRow("odd window") << 1 << 1;
}

void TestWallPage::pairedWindows()
{
    QFETCH(int, window);
    QFETCH(int, barByte13);
    WallRig r(boxSetup(0x82), 0x82);
    // Window 1 is selected during open, and the active window in the session must then be 1.
    QVERIFY(r.open(window));
    QCOMPARE(int(r.h.session().store.activeWindow), window);
    auto expected = r.startOverlaps();

    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBOle"), expected[0] + 7));
    expected[0] = uint16_t(expected[0] + 7);
    QCOMPARE(r.onWire(0x6120).value(0), overlapBlock(window, uint8_t(barByte13), expected));

    QVERIFY(r.h.click(QStringLiteral("BtnShiftR")));
    expected[0] = uint16_t(expected[0] + 1);
    expected[1] = uint16_t(expected[1] - 1);
    // The second overlap block since open is the shift's, the first being the drag's.
    QCOMPARE(r.onWire(0x6120, 2).value(1), overlapBlock(window, 0, expected));
    // The result must be stored in the selected window's record, not in window 0's.
    QCOMPARE(r.storedOverlaps(window), expected);
}

void TestWallPage::resetReReadsWhileHeld()
{
    WallRig r(boxSetup(0x22, QStringLiteral("default"),
                       [](SettingsStore& st) {
                           st.wall[0].hZoom = 2;
                           st.wall[0].hPan = 1;
                       }),
              0x22);
    QVERIFY(r.open());
    QCOMPARE(r.bar("SBHzm")->value(), 2);

    // What the window looked like whenever a packet left during the reset.
    struct Seen {
        uint32_t code;
        bool enabled;
        bool busy;
    };
    QList<Seen> seen;
    // Disconnected right after the click, so later packets do not append to seen after the test
    // has read it.
    const auto recording = QObject::connect(&r.h.session(), &Session::packetSent, &r.h.main(), [&](const QByteArray& p) {
        const QCursor* c = QApplication::overrideCursor();
        seen << Seen{codeOf(p), r.h.main().isEnabled(), c && c->shape() == Qt::WaitCursor};
    });
    QVERIFY(r.h.click(QStringLiteral("BtnReset")));
    QObject::disconnect(recording);

    // The order on the wire: the reset, then the re-read of wall and PIP records.
    QVERIFY(seen.size() >= 3);
    // Order required: the reset command, then the re-read of the wall records (0x6004) and of the
    // PIP records (0x6005).
    QCOMPARE(seen[0].code, 0x6100u);
    QCOMPARE(seen[1].code, 0x6004u);
    QCOMPARE(seen[2].code, 0x6005u);
    QCOMPARE(settingBytes(r.sim.receivedWithCode(0x6100).value(0)), QByteArray("s00RXT+002\r\n"));
    // Everything after the reset went out while the window was held; that
    // includes the page entry of the refresh that ended the re-read.
    QVERIFY(seen.size() > 3);
    // Starts at 1, so the reset command itself may leave while the window is still enabled.
    for (int i = 1; i < seen.size(); ++i) {
        QVERIFY2(!seen[i].enabled, qPrintable(QStringLiteral("packet %1").arg(i)));
        QVERIFY(seen[i].busy);
    }
    // Once all answers are in, the window must be enabled again and the wait cursor removed.
    QVERIFY(r.idle());
    QVERIFY(r.h.main().isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // The page shows the box's values after its reset.
    QCOMPARE(r.bar("SBHzm")->value(), 0);
    QCOMPARE(r.text("STHzm"), QStringLiteral("1"));
    QCOMPARE(r.edit("EditOle")->text(), QStringLiteral("0"));
    // After the box's reset every overlap is 1800, the centre for model 0x22, so every edit reads
    // "0".
    QCOMPARE(r.storedOverlaps(), (std::array<uint16_t, 4>{1800, 1800, 1800, 1800}));
}

void TestWallPage::resetOfflineStartsNothing()
{
    // The harness is never connected, so the reset must neither start a dialogue nor disable the
    // window.
    GuiHarness h;
    h.showPage(MainWindow::WallPageIdx);
    QVERIFY(h.click(QStringLiteral("BtnReset")));
    QCOMPARE(h.session().dialogueStep, 0u);
    QVERIFY(h.main().isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void TestWallPage::overlapTextsFollowModel_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("texts");  // at the form's position 1800, at 0, at the maximum

    // Texts show bar position minus centre. At 0x14 the bar starts at 1800, which reads 1800 −
    // 2560 = −760.
    QTest::newRow("class 0x20") << 0x22 << QStringList{"0", "-1800", "1800"};
    QTest::newRow("class 0x80") << 0x82 << QStringList{"0", "-1800", "1800"};
    QTest::newRow("class 0x10") << 0x14 << QStringList{"-760", "-2560", "2560"};
}

void TestWallPage::overlapTextsFollowModel()
{
    QFETCH(int, flags);
    QFETCH(QStringList, texts);
    GuiHarness h;
    // No page is shown and no box is connected; only the model layout is applied to the session's
    // store.
    h.session().store.setModelFlags(uint8_t(flags));
    h.session().applyModelLayout();
    for (int i = 0; i < 4; ++i) {
        auto* bar = h.find<ScrollBar>(QLatin1String(kBars[i]));
        // The label name is the bar name with its "SB" prefix replaced by "ST", so SBOle pairs
        // with STOle.
        auto* label = h.find<QLabel>(QLatin1String("ST") + QLatin1String(kBars[i] + 2));
        auto* edit = h.find<QLineEdit>(QLatin1String(kEdits[i]));
        QCOMPARE(bar->maximum(), 2 * int(centreOf(uint8_t(flags))));
        // First position is the bar's value after applyModelLayout, before the loop moves it.
        const int positions[3] = {bar->value(), 0, bar->maximum()};
        for (int k = 0; k < 3; ++k) {
            bar->setValue(positions[k]);
            QCOMPARE(edit->text(), texts[k]);
            QCOMPARE(label->text(), texts[k]);
        }
    }
}

void TestWallPage::overlapTextsShown()
{
    // Each overlap bar has its text in view beside it, next to its edit box.
    GuiHarness h;
    h.showPage(MainWindow::WallPageIdx);
    // Each edge suffix names one label and one edit, as in STOle and EditOle.
    for (const char* edge : {"le", "re", "te", "be"}) {
        auto* text = h.find<QLabel>(QStringLiteral("STO") + QLatin1String(edge));
        auto* edit = h.find<QLineEdit>(QStringLiteral("EditO") + QLatin1String(edge));
        QVERIFY(text && edit);
        QVERIFY(text->isVisible());
        // Label and edit must not overlap on screen, so the label is both visible and unobscured.
        QVERIFY(!text->geometry().intersects(edit->geometry()));
        QCOMPARE(text->text(), edit->text());
    }
}

QTEST_MAIN(TestWallPage)
#include "test_wall_page.moc"
