// The Warp Adjust page against the simulated box over TCP: point, corner and
// WALL moves with the echoed values, selection through the point tables,
// line moves with the grid read back, the grid modes and the reset, the
// warp keys through the main window's key filter, the raw grid, the page
// entry, the warp picture, and a box that stops answering.
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "ui/Widgets.h"
#include "pages/WarpPage.h"
#include "pages/WarpView.h"
#include "protocol/SettingCommand.h"
#include "protocol/Tunables.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// Upper bound, in milliseconds, for connecting and for waiting until every outstanding command has
// been answered.
constexpr int kWaitMs = 10000;
using Bytes = QList<QPair<int, int>>;  // offset, byte

// The 512-byte command the box must receive: the code and the given bytes, zeros elsewhere.
QByteArray packet(uint32_t code, const Bytes& bytes)
{
    // Every command is 512 bytes long; bytes not named by the code or the list stay zero, so a
    // comparison with a received packet also checks that nothing else was set.
    QByteArray p(512, '\0');
    auto* b = reinterpret_cast<uint8_t*>(p.data());
    // The command code goes at offset 4 in whatever byte order wr32 writes; the listed bytes come
    // after it and may overwrite any offset, including those of the code.
    wr32(b + 4, code);
    for (const auto& [off, v] : bytes)
        b[off] = uint8_t(v);
    // Returns the buffer by value, so each call builds a fresh packet.
    return p;
}
// Splits v low byte first: 1200 (0x04B0) gives {off, 0xB0} and {off+1, 0x04}; bits above 16 are
// dropped.
Bytes u16At(int off, int v) { return {{off, v & 0xFF}, {off + 1, (v >> 8) & 0xFF}}; }
// The index is row * 17 + column throughout these checks, so column 4 on row 2 gives 2 * 17 + 4 =
// 38.
QByteArray cursorPacket(int index) { return packet(0x6200, Bytes{{8, 0xA0}, {9, 2}} + u16At(10, index)); }
// Same layout as cursorPacket, with the index field set to 0xFFFF instead of a point index.
const QByteArray kHideCursor = packet(0x6200, Bytes{{8, 0xA0}, {9, 2}, {10, 0xFF}, {11, 0xFF}});

// Keeps the order of the packets, so a comparison with a list of codes checks the exact sequence
// on the wire as well as the count.
QList<uint32_t> codes(const QList<QByteArray>& packets)
{
    QList<uint32_t> out;
    for (const QByteArray& p : packets)
        out << codeOf(p);
    return out;
}

// Captures flags and tweak by value, because the lambda runs later on the simulator's side; an
// empty tweak leaves the box's store at its defaults.
std::function<void(BoxSim&)> boxSetup(uint8_t flags, const std::function<void(SettingsStore&)>& tweak = {})
{
    return [=](BoxSim& b) {
        b.setModelFlags(flags);
        if (tweak)
            tweak(b.store());
    };
}

// A window connected to a simulated box, showing the Warp Adjust page.
struct WarpRig {
    // Declared before h, so the simulator exists before the harness is built and is destroyed
    // after it, since members are constructed in declaration order and destroyed in reverse.
    SimThread sim;
    GuiHarness h;

    explicit WarpRig(const std::function<void(BoxSim&)>& setup) : sim(setup) {}

    // The order matters: connect, show the page, wait until the page-entry commands are answered,
    // then clear the log, so a check sees only the packets that its own actions sent.
    bool open()
    {
        if (!h.connectLocal(sim.port(), kWaitMs))
            return false;
        h.showPage(MainWindow::WarpPageIdx);
        if (!idle())
            return false;
        sim.clearLog();
        return true;
    }
    // True once no command is awaiting an answer; false if that takes longer than kWaitMs.
    bool idle() { return h.waitAnswered(kWaitMs); }
    Session& s() { return h.session(); }
    SettingsStore& st() { return h.session().store; }
    // The tool state of the active window; select() and the selection checks read and write it
    // here.
    ToolWindowState& tool() { return st().tool[st().active()]; }
    QString text(const char* name) { return h.find<QLabel>(QLatin1String(name))->text(); }
    WarpView* view() { return h.find<WarpView>(QStringLiteral("WarpView")); }
    // A key as the user types it: through the application's key filter.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&h.main(), Qt::Key(k), mods); }
    // The && short-circuits, so nothing is awaited when the named control cannot be clicked.
    bool clickAndSettle(const char* name) { return h.click(QLatin1String(name)) && idle(); }
    // Sets the selection in the store only: no packet is sent, so a later key or click starts from
    // this point without adding to the log.
    void select(int column, int row)
    {
        tool().warpColumn = int16_t(column);
        tool().warpRow = int16_t(row);
    }
    // toPoint rounds to whole pixels, so sub-pixel offsets passed in only shift the click when
    // they cross a rounding boundary.
    void clickView(const QPointF& at) { QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at.toPoint()); }
};

// Matches by suffix so that "ShiftRight" and "CtrlRight" give Key_Right; any name without Right,
// Left or Up falls through to Key_Down.
int keyOf(const QString& name)
{
    if (name.endsWith(QLatin1String("Right")))
        return Qt::Key_Right;
    if (name.endsWith(QLatin1String("Left")))
        return Qt::Key_Left;
    if (name.endsWith(QLatin1String("Up")))
        return Qt::Key_Up;
    return Qt::Key_Down;
}
// Matches by prefix; a plain direction name gets no modifier.
Qt::KeyboardModifiers modsOf(const QString& name)
{
    if (name.startsWith(QLatin1String("Shift")))
        return Qt::ShiftModifier;
    if (name.startsWith(QLatin1String("Ctrl")))
        return Qt::ControlModifier;
    return Qt::NoModifier;
}

} // namespace

class TestWarpPage : public QObject {
    Q_OBJECT
private slots:
    // Shortens the harness timings before each test function.
    void init() { GuiHarness::quickTimings(); }
    // Restores default tunables after each function, so the shorter reply bound set in
    // silentBoxDuringModeChain does not carry into other functions.
    void cleanup() { tunables() = Tunables(); }

    void pageEntry_data();
    void pageEntry();
    void pointMove_data();
    void pointMove();
    void echoBelongsToTheMovedPoint();
    void cornerStepWaitsForItsOwnReply();
    void selection_data();
    void selection();
    void lineAdjust_data();
    void lineAdjust();
    void modes_data();
    void modes();
    void captionNamesWhatMoves_data();
    void captionNamesWhatMoves();
    void reset_data();
    void reset();
    void patternAndModeKeys();
    void lineModeKey();
    void keysSwallowedWhileWaiting();
    void gridSpacing();
    void rawGridCursor();
    void rawGridLevels();
    void rawGridFromTheBox_data();
    void rawGridFromTheBox();
    void offlineFromAFile();
    void modelLayout_data();
    void modelLayout();
    void silentBoxDuringModeChain();
};

// ---------------------------------------------------------------- page entry

void TestWarpPage::pageEntry_data()
{
    // Model flags for the box, the pattern index already chosen for window 0, and whether entry
    // also sends the two blending packets.
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<bool>("blendOff");
    QTest::newRow("class 0x10") << 0x14 << 2 << true;
    QTest::newRow("class 0x80") << 0x82 << 0 << true;
    QTest::newRow("0x19 keeps blending") << 0x19 << 6 << false;
}

// Entering the page sends the current cursor and pattern and, on some model classes, two blending
// commands; the pattern combo shows the stored choice.
void TestWarpPage::pageEntry()
{
    QFETCH(int, flags);
    QFETCH(int, pattern);
    QFETCH(bool, blendOff);
    WarpRig rig(boxSetup(uint8_t(flags)));
    // Connects without open(), so the pattern and selection can be set and the log cleared before
    // the page is shown and its entry traffic recorded.
    QVERIFY(rig.h.connectLocal(rig.sim.port(), kWaitMs));
    rig.st().tool[0].patternSel = pattern;
    rig.select(4, 2);
    rig.sim.clearLog();
    rig.h.showPage(MainWindow::WarpPageIdx);
    QVERIFY(rig.idle());
    // Step 0 means no dialogue is pending once the entry commands are answered.
    QCOMPARE(rig.s().dialogueStep, 0u);
    const QList<QByteArray> got = rig.sim.received();
    // Maps the combo index to the pattern byte on the wire; index 2 sends 0x01, and index 0
    // ("Off") sends 0x00.
    static const uint8_t codesOf[7] = {0x00, 0x07, 0x01, 0x02, 0x03, 0x06, 0x0F};
    // Selection (4, 2) becomes cursor index 2 * 17 + 4 = 38, sent before the pattern.
    QList<QByteArray> want = {cursorPacket(2 * 17 + 4), packet(0x6201, {{8, 0xA5}, {9, codesOf[pattern]}})};
    if (blendOff)
        want << packet(0x6120, {{8, 0}, {9, 4}, {10, 1}, {12, 0xAE}, {13, 2}, {14, 0}});
    // Only the leading packets are compared exactly; what follows is checked by count below.
    QCOMPARE(got.mid(0, want.size()), want);
    if (blendOff) {
        // With blending off, exactly one more packet follows: a 0x6100 text command whose 12 bytes
        // from offset 8 are the given text.
        QCOMPARE(got.size(), want.size() + 1);
        QCOMPARE(codeOf(got.last()), 0x6100u);
        QCOMPARE(got.last().mid(8, 12), QByteArray("s00EBC+000\r\n"));
    } else {
        QCOMPARE(got.size(), want.size());
    }
    QCOMPARE(rig.h.find<QComboBox>(QStringLiteral("CBPatternSel1"))->currentIndex(), pattern);
}

// ---------------------------------------------------------------- moves

void TestWarpPage::pointMove_data()
{
    // Each row gives the grid type, the key pressed, the single packet expected, the label that
    // shows the result, and that label's text.
    QTest::addColumn<int>("type");         // the box's grid type for window 0
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("wire");  // the move on the wire
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");

    // Point 0 at x 1195 plus the step of 8 would be 1203 and is held at 1200; the label shows 1200
    // - 600 = 600.
    QTest::newRow("grid point 1195 + 8 stops at 1200") << 5 << "Right"
        << packet(0x62A3, Bytes{{8, 0xA1}, {9, 2}} + u16At(10, 1200)) << "WPLRVal" << "600";
    // Corner 0 at y 3 minus 8 would be -5 and is held at 0; the label shows 0 - 600 = -600.
    QTest::newRow("corner 3 - 8 stops at 0") << 1 << "Up"
        << packet(0x62A9, Bytes{{8, 0xA7}, {9, 2}, {10, 0}} + u16At(12, 0)) << "WPUDVal" << "-600";
    // The WALL point at x 2395 plus 8 is held at 2400; WALL labels are measured from 1200, so 2400
    // shows 1200.
    QTest::newRow("WALL point reaches 2400") << 7 << "Right"
        << packet(0x62AC, Bytes{{8, 0xAA}, {9, 2}} + u16At(10, 2400)) << "WPLRVal" << "1200";
    // With Shift the step is 1 even though the bar is set to 20: 1195 + 1 = 1196, shown as 596.
    QTest::newRow("Shift+Right moves by 1") << 5 << "ShiftRight"
        << packet(0x62A3, Bytes{{8, 0xA1}, {9, 2}} + u16At(10, 1196)) << "WPLRVal" << "596";
    // WALL y 1200 plus 8 gives 1208, shown as 1208 - 1200 = 8.
    QTest::newRow("WALL down by the step") << 7 << "Down"
        << packet(0x62AD, Bytes{{8, 0xAB}, {9, 2}} + u16At(10, 1208)) << "WPUDVal" << "8";
    // Type 200 produces a corner packet like the corner rows: x 600 - 8 = 592, shown as 592 - 600
    // = -8.
    QTest::newRow("grid type 200 from the box moves a corner") << 200 << "Left"
        << packet(0x62A8, Bytes{{8, 0xA6}, {9, 2}, {10, 0}} + u16At(12, 592)) << "WPLRVal" << "-8";
}

// One arrow key moves the selected point by the step, held within its range, sends one packet,
// updates the label, repaints only a small area, and leaves the store matching the box's.
void TestWarpPage::pointMove()
{
    QFETCH(int, type);
    QFETCH(QString, key);
    QFETCH(QByteArray, wire);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    // Point 0 of the grid, the corner table and the WALL table each start near a limit, so one
    // step shows the limit being held.
    WarpRig rig(boxSetup(0x14, [type](SettingsStore& st) {
        st.warpGridType[0] = uint8_t(type);
        st.warpGrid[0][0] = {1195, 600};
        st.warpCorners[0][0] = {600, 3};
        st.warpCurve[0][0] = {2395, 1200};
    }));
    QVERIFY(rig.open());
    // The step bar says 20; Shift moves by 1 whatever it says.
    rig.h.find<QSlider>(QStringLiteral("TBAdjustStep2"))->setValue(key.startsWith("Shift") ? 20 : 8);
    rig.key(keyOf(key), modsOf(key));
    // The picture repainted the moved point and its lines, not the whole picture.
    int dirtyArea = 0;
    // Overlapping dirty rectangles are counted once per rectangle, so the sum can exceed the area
    // actually repainted.
    for (const QRect& r : rig.view()->lastDirty())
        dirtyArea += r.width() * r.height();
    QVERIFY(dirtyArea > 0);
    // Requires the repainted area to be under a quarter of the view, printing the area when it is
    // not.
    QVERIFY2(dirtyArea * 4 < rig.view()->width() * rig.view()->height(), qPrintable(QString::number(dirtyArea)));
    QVERIFY(rig.idle());
    // Exactly one packet: the move alone, with no cursor or read-back traffic.
    QCOMPARE(rig.sim.received(), QList<QByteArray>{wire});
    QCOMPARE(rig.text(qPrintable(label)), shown);
    // The store holds what the box holds.
    const SettingsStore box = rig.sim.store();
    // Compares raw bytes of the store's tables with the box's, so any field the echo failed to
    // apply shows up; the byte counts cover the first 680, 16 and 48 bytes of window 0's tables.
    QCOMPARE(QByteArray::fromRawData(reinterpret_cast<const char*>(rig.st().warpGrid[0]), 680),
             QByteArray::fromRawData(reinterpret_cast<const char*>(box.warpGrid[0]), 680));
    QCOMPARE(QByteArray::fromRawData(reinterpret_cast<const char*>(rig.st().warpCorners[0]), 16),
             QByteArray::fromRawData(reinterpret_cast<const char*>(box.warpCorners[0]), 16));
    QCOMPARE(QByteArray::fromRawData(reinterpret_cast<const char*>(rig.st().warpCurve[0]), 48),
             QByteArray::fromRawData(reinterpret_cast<const char*>(box.warpCurve[0]), 48));
}

// A delayed echo is written to the point that was moved (point 0 gets 600 + 8 = 608), even though
// the selection has moved to point 1, whose stored values the labels show: 700 - 600 = 100 and 650
// - 600 = 50.
void TestWarpPage::echoBelongsToTheMovedPoint()
{
    // The selection may move on before the box answers a move: the echo
    // still belongs to the point that was moved.
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) {
        st.warpGridType[0] = 5;
        st.warpGrid[0][1] = {700, 650};
    }));
    QVERIFY(rig.open());
    // A 150 ms reply delay keeps the move unanswered while the selection changes.
    BoxSim::Faults slow;
    slow.delayMs = 150;
    rig.sim.run([slow](BoxSim& b) { b.setFaults(slow); });
    rig.key(Qt::Key_Right);
    // A non-zero step right after the key shows the move is still awaiting its answer.
    QCOMPARE(rig.s().dialogueStep, 1027u);
    QVERIFY(rig.h.click(QStringLiteral("BtnCurRight")));  // the point buttons work meanwhile
    QVERIFY(rig.idle());
    QCOMPARE(rig.st().warpGrid[0][0].x, uint16_t(608));
    QCOMPARE(rig.st().warpGrid[0][1].x, uint16_t(700));
    QCOMPARE(rig.text("WPLRVal"), QStringLiteral("100"));
    QCOMPARE(rig.text("WPUDVal"), QStringLiteral("50"));
}

// A corner move sent while a cursor command is still unanswered stays pending when the cursor's
// reply arrives and ends only on its own reply, giving corner 1 x 650 - 8 = 642, shown as 42.
void TestWarpPage::cornerStepWaitsForItsOwnReply()
{
    // The answer to an earlier command reaches the corner step first: only
    // the corner's own confirmation ends it.
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) {
        st.warpGridType[0] = 1;
        st.warpCorners[0][1] = {650, 610};
    }));
    QVERIFY(rig.open());
    BoxSim::Faults slow;
    slow.delayMs = 150;
    rig.sim.run([slow](BoxSim& b) { b.setFaults(slow); });
    QVERIFY(rig.h.click(QStringLiteral("BtnCurRight")));  // corner 1; its answer is on the way
    rig.key(Qt::Key_Left);
    QCOMPARE(rig.s().dialogueStep, 1042u);
    // Waits for both packets, cursor and corner move, to reach the box before waiting for the
    // dialogue to end.
    QVERIFY(rig.s().waitUntil([&] { return rig.sim.received().size() == 2; }, kWaitMs));
    QVERIFY(rig.s().waitUntil([&] { return rig.s().dialogueStep == 0; }, kWaitMs));
    QCOMPARE(rig.st().warpCorners[0][1].x, uint16_t(642));
    QCOMPARE(rig.text("WPLRVal"), QStringLiteral("42"));
    QCOMPARE(rig.sim.received()[1], packet(0x62A8, Bytes{{8, 0xA6}, {9, 2}, {10, 1}} + u16At(12, 642)));
    QVERIFY(rig.idle());
}

// ---------------------------------------------------------------- selection

void TestWarpPage::selection_data()
{
    // Each row: grid type, starting column and row, the Ctrl key pressed, and the expected new
    // selection in 17 by 9 coordinates.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("toColumn");
    QTest::addColumn<int>("toRow");

    // On type 3 the columns are 4 apart: 4 becomes 8, and Right from the last column, 16, wraps to
    // 0 on the same row.
    QTest::newRow("5x3 right from 4") << 3 << 4 << 0 << "CtrlRight" << 8 << 0;
    QTest::newRow("5x3 right from 16 wraps") << 3 << 16 << 4 << "CtrlRight" << 0 << 4;
    QTest::newRow("5x3 left from 0 wraps") << 3 << 0 << 8 << "CtrlLeft" << 16 << 8;
    QTest::newRow("WALL row 4 right from 0") << 7 << 0 << 4 << "CtrlRight" << 16 << 4;
    QTest::newRow("WALL column 8 down from row 0") << 7 << 8 << 0 << "CtrlDown" << 8 << 8;
    // On type 4 the rows are 2 apart: 4 becomes 2. On type 1 only the corners can be chosen: Down
    // from (0, 0) goes to row 8.
    QTest::newRow("9x5 up") << 4 << 6 << 4 << "CtrlUp" << 6 << 2;
    QTest::newRow("2x2 corners") << 1 << 0 << 0 << "CtrlDown" << 0 << 8;
}

// Ctrl+arrow moves the selection and sends the cursor; a click near the same point on the picture
// gives the same packet and labels, and a click far from every point changes nothing.
void TestWarpPage::selection()
{
    QFETCH(int, type);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(int, toColumn);
    QFETCH(int, toRow);
    // Point i is stored as x 600 + i and y 600 - i, so its horizontal label, x - 600, reads its
    // own index.
    WarpRig rig(boxSetup(0x14, [type](SettingsStore& st) {
        st.warpGridType[0] = uint8_t(type);
        for (int i = 0; i < 153; ++i)
            st.warpGrid[0][i] = {uint16_t(600 + i), uint16_t(600 - i)};
    }));
    QVERIFY(rig.open());

    // Ctrl+arrow through the key filter.
    rig.select(column, row);
    rig.key(keyOf(key), modsOf(key));
    QVERIFY(rig.idle());
    QCOMPARE(QPoint(rig.tool().warpColumn, rig.tool().warpRow), QPoint(toColumn, toRow));
    const QList<QByteArray> byKey = rig.sim.received();
    QCOMPARE(byKey, QList<QByteArray>{cursorPacket(toRow * 17 + toColumn)});
    const QString lr = rig.text("WPLRVal"), ud = rig.text("WPUDVal");
    // On these three grid types the label names the point: (8, 0) reads 8, and (16, 4) reads 4 *
    // 17 + 16 = 84.
    if (type == 5 || type == 3 || type == 4)
        QCOMPARE(lr, QString::number(toRow * 17 + toColumn));

    // A click on the picture near that point does the same.
    rig.sim.clearLog();
    // Restores the starting selection without sending anything, and storeChanged lets the view
    // pick it up before the click.
    rig.select(column, row);
    rig.view()->storeChanged();
    QPointF at;
    // Built once from the positions of the first and last points; its size scales the stored
    // shifts into pixels.
    const QRectF frame = [&] {
        QPointF a = rig.view()->pointPosition(0, 0), b = rig.view()->pointPosition(16, 8);
        return QRectF(a, b);
    }();
    // Corners and WALL points are clicked at their plain positions. Grid points get their shift of
    // i in x and -i in y, scaled by frame width / 1920 and frame height / 1080.
    if (type == 1)
        at = rig.view()->pointPosition(toColumn, toRow) + QPointF(0, 0);  // corners at their default offsets
    else if (type == 7)
        at = rig.view()->pointPosition(toColumn, toRow);
    else
        at = rig.view()->pointPosition(toColumn, toRow) +
             QPointF(double(toRow * 17 + toColumn) * frame.width() / 1920, -double(toRow * 17 + toColumn) * frame.height() / 1080);
    // The offset of 3 and -2 pixels checks that a click near a point, not only exactly on it,
    // selects the point.
    rig.clickView(at + QPointF(3, -2));
    QVERIFY(rig.idle());
    QCOMPARE(QPoint(rig.tool().warpColumn, rig.tool().warpRow), QPoint(toColumn, toRow));
    // The click must produce exactly the packets the key produced.
    QCOMPARE(rig.sim.received(), byKey);
    QCOMPARE(rig.text("WPLRVal"), lr);
    QCOMPARE(rig.text("WPUDVal"), ud);
    // A click far from every point selects nothing.
    rig.sim.clearLog();
    // (2, 2) is the view's top-left corner, which these checks take to be away from every point;
    // no cursor packet may follow.
    rig.clickView(QPointF(2, 2));
    QVERIFY(rig.idle());
    QVERIFY(rig.sim.received().isEmpty());
}

// ---------------------------------------------------------------- line adjust

void TestWarpPage::lineAdjust_data()
{
    // Each row: the line radio button, the selection, the key, the step bar value, and the
    // line-move packet; byte 16 of each packet is the bar value (8, 3, 12).
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stepBar");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("H line on row 2, Left") << "RBHLine" << 3 << 2 << "Left" << 8
        << packet(0x6120, {{8, 0}, {9, 6}, {10, 2}, {12, 0xB3}, {13, 0}, {14, 50}, {15, 0}, {16, 8}, {17, 1}});
    QTest::newRow("V line on column 5, Down") << "RBVLine" << 5 << 6 << "Down" << 3
        << packet(0x6120, {{8, 0}, {9, 6}, {10, 2}, {12, 0xB3}, {13, 1}, {14, 141}, {15, 1}, {16, 3}, {17, 0}});
    // Shift does not reduce a line move to 1: the packet still carries the bar's 12.
    QTest::newRow("Shift still moves a line by the bar") << "RBHLine" << 0 << 8 << "ShiftUp" << 12
        << packet(0x6120, {{8, 0}, {9, 6}, {10, 2}, {12, 0xB3}, {13, 1}, {14, 152}, {15, 0}, {16, 12}, {17, 1}});
}

// A line move sends one command and then two 0x600C reads; the store is updated only from the
// box's grid that they return.
void TestWarpPage::lineAdjust()
{
    QFETCH(QString, radio);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(int, stepBar);
    QFETCH(QByteArray, wire);
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.warpGridType[0] = 5; }));
    QVERIFY(rig.open());
    QVERIFY(rig.h.click(radio));
    rig.h.find<QSlider>(QStringLiteral("TBAdjustStep2"))->setValue(stepBar);
    rig.select(column, row);
    rig.key(keyOf(key), modsOf(key));
    QVERIFY(rig.idle());
    const QList<QByteArray> got = rig.sim.received();
    // Exactly three packets: the move, then the reads, the second carrying 85 at offset 10.
    QCOMPARE(got.size(), 3);
    QCOMPARE(got[0], wire);
    QCOMPARE(got[1], packet(0x600C, {{8, 0}, {10, 0}}));
    QCOMPARE(got[2], packet(0x600C, Bytes{{8, 0}} + u16At(10, 85)));
    // Nothing moved locally before the read-back; afterwards the store is the box's grid.
    const SettingsStore box = rig.sim.store();
    // After the read-back the window 0 grid in the store equals the box's byte for byte.
    QVERIFY(std::memcmp(rig.st().warpGrid[0], box.warpGrid[0], sizeof box.warpGrid[0]) == 0);
    // The box's window 0 grid no longer equals its window 1 grid, so the line move changed
    // something on the box.
    QVERIFY(std::memcmp(box.warpGrid[0], rig.sim.store().warpGrid[1], sizeof box.warpGrid[0]) != 0);
    // No override cursor is left set once the chain ends.
    QVERIFY(!QApplication::overrideCursor());
}

// ---------------------------------------------------------------- grid modes

void TestWarpPage::modes_data()
{
    // Each row: the mode button, the codes expected in order, the WPM value sent (-1 when none is
    // sent), whether the selection survives, and whether the line radio buttons are enabled
    // afterwards.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<uint32_t>>("wire");
    QTest::addColumn<int>("setting");        // WPM value, -1 none
    QTest::addColumn<bool>("keepsPoint");
    QTest::addColumn<bool>("lineModes");

    // The grid modes send six packets: hide cursor, the mode setting, the cursor, then 0x600E and
    // two 0x600C reads of the grid.
    QTest::newRow("9x5") << "BtnWP9x5" << QList<uint32_t>{0x6200, 0x6100, 0x6200, 0x600E, 0x600C, 0x600C} << 4 << false << true;
    QTest::newRow("3x3") << "BtnWP3x3" << QList<uint32_t>{0x6200, 0x6100, 0x6200, 0x600E, 0x600C, 0x600C} << 2 << false << true;
    QTest::newRow("WALL keeps the point") << "BtnWPWall" << QList<uint32_t>{0x6200, 0x6100, 0x6200} << 7 << true << false;
    // 2x2 sends no mode setting: a corner packet comes first, then the cursor is hidden and sent
    // at 0.
    QTest::newRow("2x2") << "BtnWP2x2" << QList<uint32_t>{0x62A9, 0x6200, 0x6200} << -1 << false << false;
}

// Each row: an optional button pressed after choosing 17x9 and clicking a point, the selection
// expected to remain, and the view caption.
void TestWarpPage::captionNamesWhatMoves_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPoint>("selected");
    QTest::addColumn<QString>("caption");
    QTest::newRow("17x9: the point itself") << "" << QPoint(6, 2) << "Window 1   17x9   point 6, 2";
    // In WALL the selection (6, 2) is kept, but the caption names frame point (4, 0); a point
    // already on the frame, (16, 4), is named as itself.
    QTest::newRow("WALL: the frame point") << "BtnWPWall" << QPoint(6, 2) << "Window 1   WALL   point 4, 0";
    QTest::newRow("WALL: on the frame") << "BtnWPWall" << QPoint(16, 4) << "Window 1   WALL   point 16, 4";
}

void TestWarpPage::captionNamesWhatMoves()
{
    // A selection kept from a finer grid moves the WALL frame point it
    // falls to: the caption names that point, the one the ring marks.
    QFETCH(QString, button);
    QFETCH(QPoint, selected);
    QFETCH(QString, caption);
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.warpGridType[0] = 5; }));
    QVERIFY(rig.open());
    // Every row starts from 17x9, so the click below can select any of the 17 by 9 points.
    QVERIFY(rig.clickAndSettle("BtnWP17x9"));
    rig.clickView(rig.view()->pointPosition(selected.x(), selected.y()));
    QVERIFY(rig.idle());
    if (!button.isEmpty()) {
        QVERIFY(rig.h.click(button));
        QVERIFY(rig.idle());
    }
    QCOMPARE(QPoint(rig.tool().warpColumn, rig.tool().warpRow), selected);
    QCOMPARE(rig.view()->caption(), caption);
}

// Each mode button runs its chain with the main window disabled, leaves the grid type, corner
// mode, selection and line buttons as listed, and is shown checked again on re-entry.
void TestWarpPage::modes()
{
    QFETCH(QString, button);
    QFETCH(QList<uint32_t>, wire);
    QFETCH(int, setting);
    QFETCH(bool, keepsPoint);
    QFETCH(bool, lineModes);
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) {
        st.warpGridType[0] = 5;
        // Window 1 gets different values, so reading back the wrong window would give a wrong
        // point 100.
        st.warpGrid[1][0] = {1, 2};  // window 1 differs, so a read of the wrong window shows
        st.warpGrid[0][100] = {777, 555};
    }));
    QVERIFY(rig.open());
    // Zeroes only the local copy of point 100; seeing 777 there afterwards proves the read-back
    // ran.
    rig.st().warpGrid[0][100] = {0, 0};  // the mode chains read the grid back
    rig.select(4, 4);
    QVERIFY(rig.h.click(button));
    // Checked right after the click, before any reply has been processed.
    QVERIFY(!rig.h.main().isEnabled());  // held until the chain ends
    QVERIFY(rig.idle());
    QVERIFY(rig.h.main().isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    const QList<QByteArray> got = rig.sim.received();
    QCOMPARE(codes(got), wire);
    // WALL keeps (4, 4); every other mode returns the selection to (0, 0).
    QCOMPARE(QPoint(rig.tool().warpColumn, rig.tool().warpRow), keepsPoint ? QPoint(4, 4) : QPoint(0, 0));
    if (setting >= 0) {
        QCOMPARE(got[0], kHideCursor);
        // The 12 text bytes from offset 8 must match what settingText builds for WPM with the
        // row's value.
        QCOMPARE(got[1].mid(8, 12), settingText("WPM", setting));
        QCOMPARE(got[2], cursorPacket(keepsPoint ? 4 * 17 + 4 : 0));
        QCOMPARE(rig.st().warpGridType[0], uint8_t(setting));
        QCOMPARE(rig.tool().cornerMode, uint8_t(0));
    } else {
        // The corner packet for corner 0 carries 600.
        QCOMPARE(got[0], packet(0x62A9, Bytes{{8, 0xA7}, {9, 2}, {10, 0}} + u16At(12, 600)));
        QCOMPARE(got[1], kHideCursor);
        QCOMPARE(got[2], cursorPacket(0));
        QCOMPARE(rig.tool().cornerMode, uint8_t(1));
    }
    // Only the six-packet chains read the grid, with 0x600E fourth.
    if (wire.size() == 6) {
        QCOMPARE(got[3], packet(0x600E, {{8, 0}}));
        QCOMPARE(rig.st().warpGrid[0][100].x, uint16_t(777));
    }
    // The pressed button is checked, and the line radio buttons are enabled only in the modes
    // marked so.
    QVERIFY(rig.h.find<QToolButton>(button)->isChecked());
    QCOMPARE(rig.h.find<QRadioButton>(QStringLiteral("RBHLine"))->isEnabled(), lineModes);
    QCOMPARE(rig.h.find<QRadioButton>(QStringLiteral("RBVLine"))->isEnabled(), lineModes);

    // Showing the page again: a window left in 2x2 mode with a grid type
    // of 2..5 shows that type's button and stays in corner mode.
    rig.h.showPage(MainWindow::PicturePageIdx);
    QVERIFY(rig.idle());
    rig.h.showPage(MainWindow::WarpPageIdx);
    QVERIFY(rig.idle());
    // The box's grid type is still 5 after choosing 2x2, so the 17x9 button is checked on re-entry
    // while corner mode stays 1.
    if (button == QLatin1String("BtnWP2x2")) {
        QVERIFY(rig.h.find<QToolButton>(QStringLiteral("BtnWP17x9"))->isChecked());
        QCOMPARE(rig.tool().cornerMode, uint8_t(1));
    } else {
        QVERIFY(rig.h.find<QToolButton>(button)->isChecked());
    }
}

// Each row: grid type, whether R or the button triggers the reset, the byte sent at offset 14 (1
// for grid, 0 for corners, 2 for WALL), and the codes expected.
void TestWarpPage::reset_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("target");
    QTest::addColumn<QList<uint32_t>>("wire");
    QTest::newRow("grid by the button") << 5 << false << 1 << QList<uint32_t>{0x6120, 0x600C, 0x600C};
    QTest::newRow("corners by R") << 1 << true << 0 << QList<uint32_t>{0x6120, 0x600D, 0x6200};
    QTest::newRow("WALL frame") << 7 << false << 2 << QList<uint32_t>{0x6120, 0x600D, 0x6200};
}

// A reset sends one command and a read; the store then matches the box in every table. Corner and
// WALL resets also move the selection to (0, 0) and send the cursor.
void TestWarpPage::reset()
{
    QFETCH(int, type);
    QFETCH(bool, byKey);
    QFETCH(int, target);
    QFETCH(QList<uint32_t>, wire);
    // Changes in all three tables and a different grid type for window 2, so a reset of the wrong
    // table or window shows.
    WarpRig rig(boxSetup(0x14, [type](SettingsStore& st) {
        st.warpGridType[0] = uint8_t(type);
        st.warpGrid[0][20] = {100, 200};
        st.warpCorners[0][3] = {10, 20};
        st.warpCurve[0][7] = {30, 40};
        st.warpGridType[2] = 4;
    }));
    QVERIFY(rig.open());
    rig.select(16, 8);
    if (byKey)
        rig.key(Qt::Key_R);
    else
        QVERIFY(rig.h.click(QStringLiteral("BtnWPReset")));
    QVERIFY(rig.idle());
    const QList<QByteArray> got = rig.sim.received();
    QCOMPARE(codes(got), wire);
    QCOMPARE(got[0], packet(0x6120, {{8, 0}, {9, 3}, {10, 2}, {12, 0xB2}, {13, 2}, {14, target}}));
    const SettingsStore box = rig.sim.store();
    QVERIFY(std::memcmp(rig.st().warpGrid, box.warpGrid, sizeof box.warpGrid) == 0);
    QVERIFY(std::memcmp(rig.st().warpCorners, box.warpCorners, sizeof box.warpCorners) == 0);
    QVERIFY(std::memcmp(rig.st().warpCurve, box.warpCurve, sizeof box.warpCurve) == 0);
    // Only the corner and WALL resets send the cursor at index 0; window 2's grid type must stay
    // 4.
    if (target != 1) {
        QCOMPARE(got[2], cursorPacket(0));
        QCOMPARE(QPoint(rig.tool().warpColumn, rig.tool().warpRow), QPoint(0, 0));
        QCOMPARE(rig.st().warpGridType[2], uint8_t(4));
    }
    // The label reads 0 after the reset in every row.
    QCOMPARE(rig.text("WPLRVal"), QStringLiteral("0"));
    QVERIFY(rig.h.main().isEnabled());
}

// ---------------------------------------------------------------- keys

void TestWarpPage::patternAndModeKeys()
{
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.warpGridType[0] = 5; }));
    QVERIFY(rig.open());
    // The combo's index is checked against the pattern the keys choose.
    auto* combo = rig.h.find<QComboBox>(QStringLiteral("CBPatternSel1"));
    // P seven times from "Off" comes back to "Off".
    for (int i = 0; i < 7; ++i)
        rig.key(Qt::Key_P);
    QVERIFY(rig.idle());
    QList<int> sentCodes;
    for (const QByteArray& p : rig.sim.receivedWithCode(0x6201))
        sentCodes << uint8_t(p[9]);
    // Starting from index 0, seven presses send the codes for indexes 1 to 6, then 0x00 for index
    // 0 again.
    QCOMPARE(sentCodes, (QList<int>{0x07, 0x01, 0x02, 0x03, 0x06, 0x0F, 0x00}));
    QCOMPARE(combo->currentIndex(), 0);
    rig.key(Qt::Key_P);
    rig.key(Qt::Key_P);
    // Checked without waiting for the box, so the combo moves as soon as a key is handled.
    QCOMPARE(combo->currentIndex(), 2);
    rig.key(Qt::Key_P, Qt::ControlModifier);
    QVERIFY(rig.idle());
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(uint8_t(rig.sim.receivedWithCode(0x6201).last()[9]), uint8_t(0));
    QCOMPARE(rig.tool().patternSel, 0);

    // M from 17x9 chooses WALL, then 2x2, then 3x3 from corner mode.
    const char* expected[3] = {"BtnWPWall", "BtnWP2x2", "BtnWP3x3"};
    for (const char* name : expected) {
        rig.key(Qt::Key_M);
        QVERIFY(rig.idle());
        QVERIFY2(rig.h.find<QToolButton>(QLatin1String(name))->isChecked(), name);
    }
    // 3x3 is grid type 2, and leaving 2x2 turns corner mode off.
    QCOMPARE(rig.st().warpGridType[0], uint8_t(2));
    QCOMPARE(rig.tool().cornerMode, uint8_t(0));
}

// L cycles horizontal line, vertical line, point and back; in WALL mode warpKey declines L and the
// point mode is left as it was.
void TestWarpPage::lineModeKey()
{
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.warpGridType[0] = 4; }));
    QVERIFY(rig.open());
    const char* cycle[4] = {"RBHLine", "RBVLine", "RBPoint", "RBHLine"};
    for (const char* name : cycle) {
        rig.key(Qt::Key_L);
        QVERIFY2(rig.h.find<QRadioButton>(QLatin1String(name))->isChecked(), name);
    }
    // In WALL mode L is not a warp key: it is passed on and changes nothing.
    QVERIFY(rig.clickAndSettle("BtnWPWall"));
    // Built and passed to warpKey directly, so its return value, whether the key was taken, can be
    // checked.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    auto* page = qobject_cast<WarpPage*>(rig.h.main().page(MainWindow::WarpPageIdx));
    QVERIFY(!page->warpKey(&press));
    QVERIFY(rig.h.find<QRadioButton>(QStringLiteral("RBPoint"))->isChecked());
}

// While a move awaits its answer, further moves and the mode key are dropped rather than queued,
// and so is the second move button press; the point buttons still send.
void TestWarpPage::keysSwallowedWhileWaiting()
{
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.warpGridType[0] = 5; }));
    QVERIFY(rig.open());
    BoxSim::Faults slow;
    slow.delayMs = 200;
    rig.sim.run([slow](BoxSim& b) { b.setFaults(slow); });
    rig.key(Qt::Key_Right);
    rig.key(Qt::Key_Right);
    rig.key(Qt::Key_M);
    QVERIFY(rig.idle());
    // Only the first Right reaches the box, so point 0 moves once: 600 + 8 = 608.
    QCOMPARE(codes(rig.sim.received()), QList<uint32_t>{0x62A3});
    QCOMPARE(rig.st().warpGrid[0][0].x, uint16_t(608));
    // The move buttons are refused too; the point buttons are not.
    rig.sim.clearLog();
    QVERIFY(rig.h.click(QStringLiteral("BtnMoveDown")));
    QVERIFY(rig.h.click(QStringLiteral("BtnMoveDown")));
    QVERIFY(rig.h.click(QStringLiteral("BtnCurDown")));
    QVERIFY(rig.idle());
    // The second move button press is refused while the first waits; the point button still sends
    // its cursor.
    QCOMPARE(codes(rig.sim.received()), (QList<uint32_t>{0x62A4, 0x6200}));
}

// The grid bar starts from the window's stored value, sends every change with a GRD setting, and
// refuses a change while a move is awaiting its answer.
void TestWarpPage::gridSpacing()
{
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) {
        st.window[0].customRate = 60;
        st.warpGridType[0] = 5;
    }));
    QVERIFY(rig.open());
    auto* bar = rig.h.find<QSlider>(QStringLiteral("TBGrid"));
    QCOMPARE(bar->value(), 60);
    QCOMPARE(rig.text("STGridVal"), QStringLiteral("60"));
    bar->setValue(64);
    bar->setValue(66);
    QVERIFY(rig.idle());
    const QList<QByteArray> got = rig.sim.received();
    // Two changes give two packets, with no merging of quick changes.
    QCOMPARE(got.size(), 2);  // every change is sent
    QCOMPARE(got[1].mid(8, 12), settingText("GRD", 66));
    QCOMPARE(rig.st().window[0].customRate, uint8_t(66));
    QCOMPARE(rig.sim.store().window[0].customRate, uint8_t(66));
    QCOMPARE(rig.text("STGridVal"), QStringLiteral("66"));
    // While the box is busy the bar does not take a change it cannot send.
    BoxSim::Faults slow;
    slow.delayMs = 150;
    rig.sim.run([slow](BoxSim& b) { b.setFaults(slow); });
    rig.sim.clearLog();
    rig.key(Qt::Key_Right);
    bar->setValue(100);
    // The value stays 66, because the refused change is undone on the bar and not sent later.
    QCOMPARE(bar->value(), 66);
    QVERIFY(rig.idle());
    // Only the pending move went out; the refused bar change added nothing.
    QCOMPARE(codes(rig.sim.received()), QList<uint32_t>{0x62A3});
}

// ---------------------------------------------------------------- raw grid

void TestWarpPage::rawGridCursor()
{
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.window[0].outputTiming = 30; }));  // 3840 x 2160
    QVERIFY(rig.open());
    QVERIFY(rig.clickAndSettle("BtnGrid"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(rig.clickAndSettle("BtnCurRight"));
    QCOMPARE(rig.text("STGridXYPos"), QStringLiteral("X : 3 - Y : 0"));
    // Set past the end of the smaller output that follows, so entering the raw grid must bring it
    // back in, here to (120, 68).
    rig.tool().gridCursorX = 200;  // far right on the 3840-wide output
    rig.tool().gridCursorY = 100;
    // The output becomes 1920 x 1080: entering the raw grid brings the cursor in.
    rig.st().window[0].outputTiming = 3;
    rig.sim.clearLog();
    // Leaves the raw grid, so the next BtnGrid click enters it again with the new output timing.
    QVERIFY(rig.clickAndSettle("BtnWP17x9"));
    rig.sim.clearLog();
    QVERIFY(rig.clickAndSettle("BtnGrid"));
    // Entering sends the cursor hide, then the cursor at its limited position.
    QCOMPARE(rig.sim.received(), (QList<QByteArray>{kHideCursor, packet(0x6200, {{8, 0xB4}, {9, 2}, {10, 120}, {11, 68}})}));
    QCOMPARE(rig.text("STGridXYPos"), QStringLiteral("X : 120 - Y : 68"));
    QVERIFY(rig.h.find<QWidget>(QStringLiteral("GBGrid"))->isVisible());
    QVERIFY(!rig.h.find<QWidget>(QStringLiteral("GBWarpAdjust"))->isVisible());
    // A press beyond the limit sends the cursor again and moves nothing.
    rig.sim.clearLog();
    // At the right limit, Ctrl+Right resends the same position rather than nothing.
    rig.key(Qt::Key_Right, Qt::ControlModifier);
    QVERIFY(rig.idle());
    QCOMPARE(rig.sim.received(), (QList<QByteArray>{packet(0x6200, {{8, 0xB4}, {9, 2}, {10, 120}, {11, 68}})}));
    QVERIFY(rig.clickAndSettle("BtnCurUp"));
    QCOMPARE(rig.text("STGridXYPos"), QStringLiteral("X : 120 - Y : 67"));
    // A click on the picture moves the cursor to the nearest crossing.
    rig.sim.clearLog();
    // A click off by less than a pixel still goes to crossing (10, 5).
    rig.clickView(rig.view()->crossingPosition(10, 5) + QPointF(0.6, -0.4));
    QVERIFY(rig.idle());
    QCOMPARE(rig.sim.received(), (QList<QByteArray>{packet(0x6200, {{8, 0xB4}, {9, 2}, {10, 10}, {11, 5}})}));
    QCOMPARE(rig.text("STGridXYPos"), QStringLiteral("X : 10 - Y : 5"));
    // Another mode button ends the raw grid.
    QVERIFY(rig.clickAndSettle("BtnWP5x3"));
    QVERIFY(!rig.h.find<QWidget>(QStringLiteral("GBGrid"))->isVisible());
    QVERIFY(!rig.view()->rawGridMode());
}

// Scroll bars and arrow keys set the levels of the selected crossing and send each change with a
// 0x600F; labels read the bar values less 50, and the reset empties the list.
void TestWarpPage::rawGridLevels()
{
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.window[0].outputTiming = 3; }));
    QVERIFY(rig.open());
    QVERIFY(rig.clickAndSettle("BtnGrid"));
    // Selects crossing (0, 1), which the level entry then records as row 1.
    QVERIFY(rig.clickAndSettle("BtnCurDown"));
    rig.sim.clearLog();
    QVERIFY(rig.h.dragScrollBar(QStringLiteral("SBGridX"), 70));
    QVERIFY(rig.idle());
    QCOMPARE(rig.sim.received(), (QList<QByteArray>{packet(0x6202, {{8, 0xB5}, {9, 2}, {10, 1}, {11, 70}}),
                                                    packet(0x600F, {{8, 0}})}));
    // The X bar at 70 reads 70 - 50 = 20; the Y bar is still at 50, so it reads 0.
    QCOMPARE(rig.text("STGridXVal"), QStringLiteral("20"));
    QCOMPARE(rig.text("STGridYVal"), QStringLiteral("0"));
    QCOMPARE(rig.text("STGridCount"), QStringLiteral("1"));
    QCOMPARE(rig.st().gridLevelFlag[0], uint8_t(1));
    QCOMPARE(rig.st().gridLevels[0][0].row, uint8_t(1));

    // Arrow keys step the bars by one and send at once; Left stops at 0.
    rig.sim.clearLog();
    rig.key(Qt::Key_Down);
    QVERIFY(rig.idle());
    rig.key(Qt::Key_Up);
    QVERIFY(rig.idle());
    rig.key(Qt::Key_Up);
    QVERIFY(rig.idle());
    QList<int> levels;
    // Folds bytes 10 and 11 into one number so a change in either shows; Down gives 51, then two
    // Ups give 50 and 49, and the label reads 49 - 50 = -1.
    for (const QByteArray& p : rig.sim.receivedWithCode(0x6202))
        levels << uint8_t(p[10]) * 1000 + uint8_t(p[11]);
    QCOMPARE(levels, (QList<int>{51, 50, 49}));
    QCOMPARE(rig.text("STGridYVal"), QStringLiteral("-1"));
    rig.h.find<ScrollBar>(QStringLiteral("SBGridX"))->setValue(0);
    rig.sim.clearLog();
    rig.key(Qt::Key_Left);
    QVERIFY(rig.idle());
    // Left at 0 still sends one packet, carrying 0.
    QCOMPARE(rig.sim.receivedWithCode(0x6202).size(), 1);
    QCOMPARE(uint8_t(rig.sim.receivedWithCode(0x6202)[0][11]), uint8_t(0));

    // Another crossing shows its own levels (none: 0 and 0).
    QVERIFY(rig.clickAndSettle("BtnCurRight"));
    QCOMPARE(rig.text("STGridXVal"), QStringLiteral("0"));
    // Crossing (1, 1) has no entry, so X reads 0 and the Y bar sits at its middle, 50.
    QCOMPARE(rig.h.find<ScrollBar>(QStringLiteral("SBGridY"))->value(), 50);

    // The reset empties the list.
    rig.sim.clearLog();
    QVERIFY(rig.clickAndSettle("BtnGridRest"));
    QCOMPARE(rig.sim.received(), (QList<QByteArray>{packet(0x6202, {{8, 0xB5}, {9, 2}, {10, 2}, {11, 0}}),
                                                    packet(0x600F, {{8, 0}})}));
    QCOMPARE(rig.text("STGridCount"), QStringLiteral("0"));
    // The reset repaints part of the view.
    QVERIFY(rig.view()->lastDirty().boundingRect().width() > 0);
}

void TestWarpPage::rawGridFromTheBox_data()
{
    // The level count given by the box, and the X and Y labels expected for crossing (0, 0).
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    // Entries 0 and 2 both name crossing (0, 0); with 3 counted, entry 2 wins: 70 - 50 = 20 and 20
    // - 50 = -30.
    QTest::newRow("later entry for the crossing wins") << 3 << "20" << "-30";
    // A count of 250 is larger than the table, yet the result is the same as with 3.
    QTest::newRow("count past the table") << 250 << "20" << "-30";
    // With only entry 0 counted: 60 - 50 = 10 and 40 - 50 = -10.
    QTest::newRow("count hides the later entry") << 1 << "10" << "-10";
}

// Entering the raw grid shows the levels the box holds for crossing (0, 0), and the count is shown
// and stored unchanged.
void TestWarpPage::rawGridFromTheBox()
{
    QFETCH(int, flag);
    QFETCH(QString, x);
    QFETCH(QString, y);
    WarpRig rig(boxSetup(0x14, [flag](SettingsStore& st) {
        st.window[0].outputTiming = 3;
        st.gridLevels[0][0] = {0, 0, 60, 40};
        st.gridLevels[0][1] = {5, 5, 90, 90};
        st.gridLevels[0][2] = {0, 0, 70, 20};
        // Entries 3 to 99 name crossing (9, 9), so they never match the selected crossing.
        for (int i = 3; i < 100; ++i)
            st.gridLevels[0][i] = {9, 9, 1, 1};
        st.gridLevelFlag[0] = uint8_t(flag);
    }));
    QVERIFY(rig.open());
    QVERIFY(rig.clickAndSettle("BtnGrid"));
    QCOMPARE(rig.text("STGridXVal"), x);
    QCOMPARE(rig.text("STGridYVal"), y);
    QCOMPARE(rig.text("STGridCount"), QString::number(flag));
    QCOMPARE(rig.st().gridLevelFlag[0], uint8_t(flag));  // kept as the box gave it
}

// A file with grid type 200 and level count 250 loads into 2x2 corner mode; offline, keys edit
// only the store and no packet is sent.
void TestWarpPage::offlineFromAFile()
{
    // A settings file with a grid type and a level count no table has:
    // the page reads only inside its tables, and offline moves edit the store.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.bsf"));
    {
        // A separate harness writes the file, so the reading harness below starts without a
        // connection.
        GuiHarness writer;
        SettingsStore& st = writer.session().store;
        st.setModelFlags(0x14);
        st.window[0].outputTiming = 3;
        st.warpGridType[0] = 200;
        st.gridLevelFlag[0] = 250;
        // Every entry names crossing (9, 9); entry 2 and entry 119 name crossing (0, 0).
        for (GridLevelEntry& e : st.gridLevels[0])
            e = {9, 9, 50, 50};
        st.gridLevels[0][2] = {0, 0, 70, 20};
        st.gridLevels[0][119] = {0, 0, 1, 1};
        QString error;
        QVERIFY2(writer.session().saveSettingsFile(path, &error), qPrintable(error));
    }
    GuiHarness h;
    QVERIFY(h.session().loadSettingsFile(path));
    // Counts every packet the session tries to send; offline the count must stay zero.
    QSignalSpy sent(&h.session(), &Session::packetSent);
    h.showPage(MainWindow::WarpPageIdx);
    GuiHarness::settle();
    SettingsStore& st = h.session().store;
    QVERIFY(h.find<QToolButton>(QStringLiteral("BtnWP2x2"))->isChecked());
    QCOMPARE(st.tool[0].cornerMode, uint8_t(1));
    QTest::keyClick(&h.main(), Qt::Key_Right, Qt::ControlModifier);
    // In corner mode Ctrl+Right from (0, 0) goes to the corner at (16, 0), which is corner 1.
    QCOMPARE(QPoint(st.tool[0].warpColumn, st.tool[0].warpRow), QPoint(16, 0));
    QTest::keyClick(&h.main(), Qt::Key_Down);
    // Down moves corner 1 by the default step to y 608, shown as 608 - 600 = 8.
    QCOMPARE(st.warpCorners[0][1].y, uint16_t(608));
    QCOMPARE(h.find<QLabel>(QStringLiteral("WPUDVal"))->text(), QStringLiteral("8"));
    QVERIFY(h.click(QStringLiteral("BtnGrid")));
    QCOMPARE(h.find<QLabel>(QStringLiteral("STGridCount"))->text(), QStringLiteral("250"));
    // X reads 20, from entry 2's 70, not from entry 119.
    QCOMPARE(h.find<QLabel>(QStringLiteral("STGridXVal"))->text(), QStringLiteral("20"));
    QVERIFY(h.click(QStringLiteral("BtnCurRight")));
    QCOMPARE(h.find<QLabel>(QStringLiteral("STGridXYPos"))->text(), QStringLiteral("X : 1 - Y : 0"));
    // The view still paints with the file's values.
    QVERIFY(!h.find<WarpView>(QStringLiteral("WarpView"))->grab().isNull());
    QVERIFY(sent.isEmpty());
    QCOMPARE(st.warpGridType[0], uint8_t(200));  // kept as the file gave it
}

// ---------------------------------------------------------------- model classes

void TestWarpPage::modelLayout_data()
{
    // Each row: model flags, the model code, whether the page's tab is shown, and the tab's
    // caption.
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("caption");
    QTest::newRow("class 0x10") << 0x14 << QByteArray("MVX4K") << true << "Warp Adjust";
    QTest::newRow("class 0x20") << 0x22 << QByteArray("MVX4K") << true << "Warp Adjust";
    QTest::newRow("class 0x80") << 0x82 << QByteArray("MVX4K") << true << "Warp Adjust";
    // The same class with code MVXL4 gives the caption "Warp Adjust 1".
    QTest::newRow("class 0x80, L variant") << 0x82 << QByteArray("MVXL4") << true << "Warp Adjust 1";
    // Class 0x40 hides the tab; the check then stops.
    QTest::newRow("class 0x40") << 0x41 << QByteArray("MVX4K") << false << "Warp Adjust";
}

// The model class decides whether the Warp Adjust tab is shown and its caption; when shown, every
// main control is visible.
void TestWarpPage::modelLayout()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, code);
    QFETCH(bool, shown);
    QFETCH(QString, caption);
    // Sets the model code as well as the flags, which boxSetup cannot do.
    WarpRig rig([=](BoxSim& b) {
        b.setModelFlags(uint8_t(flags));
        b.setModelCode(code);
    });
    QVERIFY(rig.h.connectLocal(rig.sim.port(), kWaitMs));
    QTabWidget* tabs = rig.h.main().pageControl();
    QCOMPARE(tabs->isTabVisible(MainWindow::WarpPageIdx), shown);
    QCOMPARE(tabs->tabText(MainWindow::WarpPageIdx), caption);
    if (!shown)
        return;
    rig.h.showPage(MainWindow::WarpPageIdx);
    QVERIFY(rig.idle());
    for (const char* name : {"BtnWP2x2", "BtnWP3x3", "BtnWP5x3", "BtnWP9x5", "BtnWP17x9", "BtnWPWall", "BtnGrid",
                             "BtnCurUp", "BtnMoveLeft", "BtnWPReset", "CBPatternSel1", "TBGrid", "TBAdjustStep2"})
        QVERIFY2(rig.h.find<QWidget>(QLatin1String(name))->isVisible(), name);
}

// ---------------------------------------------------------------- a box that stops answering

void TestWarpPage::silentBoxDuringModeChain()
{
    // With a 400 ms reply bound, a silent box gives up well within kWaitMs.
    tunables().replyBoundMs = 400;
    WarpRig rig(boxSetup(0x14, [](SettingsStore& st) { st.warpGridType[0] = 5; }));
    QVERIFY(rig.open());
    // The message box stays open for a while; replies and timers run behind it.
    QStringList shown;
    int stepWhileShown = -1;
    bool enabledWhileShown = false;
    // Records every message and, when it appears, the dialogue step and whether the main window is
    // enabled; a nested event loop then holds the message for 600 ms before returning Ok.
    Messages::setInterceptor([&](const MessageRequest& r) {
        shown << r.text;
        stepWhileShown = int(rig.s().dialogueStep);
        enabledWhileShown = rig.h.main().isEnabled();
        QEventLoop loop;
        QTimer::singleShot(600, &loop, &QEventLoop::quit);
        loop.exec();
        return int(QMessageBox::Ok);
    });
    BoxSim::Faults silent;
    // The box stops answering after its first two answers.
    silent.noAnswerAfter = 2;  // the chain stalls after the mode setting
    rig.sim.run([silent](BoxSim& b) { b.setFaults(silent); });
    QVERIFY(rig.h.click(QStringLiteral("BtnWP9x5")));
    QVERIFY(!rig.h.main().isEnabled());
    // Waits until a message has appeared and the dialogue has ended.
    QVERIFY(rig.s().waitUntil([&] { return !shown.isEmpty() && rig.s().dialogueStep == 0; }, kWaitMs));
    // Gives 300 ms more, so a second message from a later timer would be counted.
    QTest::qWait(300);
    QCOMPARE(shown.size(), 1);
    // The chain was ended before the message appeared: step 0 and window enabled.
    QCOMPARE(stepWhileShown, 0);
    QVERIFY(enabledWhileShown);
    QVERIFY(rig.h.main().isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // The page is usable again: keys act, and the selection still works.
    rig.key(Qt::Key_Right, Qt::ControlModifier);
    // The chain stalled after its mode setting, so 9x5 is in effect: Ctrl+Right from (0, 0) goes 2
    // columns to 2.
    QCOMPARE(rig.tool().warpColumn, int16_t(2));
    // Disconnect ends at once on the silent box.
    QElapsedTimer t;
    t.start();
    QVERIFY(rig.h.click(QStringLiteral("LinkBtn")));
    QVERIFY(rig.s().waitUntil([&] { return !rig.s().linkUp(); }, 2000));
    // Disconnecting does not wait for replies from the silent box: it finishes within 2 s.
    QVERIFY(t.elapsed() < 2000);
}

QTEST_MAIN(TestWarpPage)
#include "test_warp_page.moc"
