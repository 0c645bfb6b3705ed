// Dragging warp points in the Warp Adjust picture, the real window against a
// simulated box that answers late: the wire (one move at a time, x before y,
// passed positions skipped, the last one sent), Shift locking an axis, Esc
// and the right button taking the point back, a clamped echo shown at
// release, line and raw-grid cursor drags, the wheel, presses refused while
// a chain runs, and a page change during a drag.
#include "support/BoxRig.h"

#include "pages/WarpPage.h"
#include "pages/WarpView.h"
#include "protocol/WarpDrag.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest>

using namespace mx;
using mx::test::BoxRig;

namespace {

constexpr int kWaitMs = 10000;

uint16_t r16(const QByteArray& p, int off)
{
    return uint16_t(uint8_t(p[off]) | uint8_t(p[off + 1]) << 8);
}

struct Move {
    uint32_t code;
    int value;
    bool operator==(const Move& o) const { return code == o.code && value == o.value; }
};

// The warp commands that reached the box, with the value each carries.
QList<Move> moves(const QList<QByteArray>& packets)
{
    QList<Move> out;
    for (const QByteArray& p : packets) {
        const uint32_t c = codeOf(p);
        if (c == 0x62A8 || c == 0x62A9)
            out << Move{c, r16(p, 12)};
        else if (c == 0x62A3 || c == 0x62A4 || c == 0x62AC || c == 0x62AD)
            out << Move{c, r16(p, 10)};
    }
    return out;
}

// The window on the Warp Adjust page of a box with grid type `type` for
// window 0, every reply `delayMs` late.
struct DragRig {
    BoxRig rig;
    int inFlight = 0;
    int mostInFlight = 0;

    explicit DragRig(int type, int delayMs = 40, int warpLimit = -1)
        : rig([type](BoxSim& b) {
              b.setModelFlags(0x14);
              b.store().warpGridType[0] = uint8_t(type);
          })
    {
        QObject::connect(&rig.s(), &Session::packetSent, &rig.h.main(), [this] {
            mostInFlight = qMax(mostInFlight, ++inFlight);
        });
        QObject::connect(&rig.s(), &Session::packetArrived, &rig.h.main(), [this] { --inFlight; });
        BoxSim::Faults f;
        f.delayMs = delayMs;
        f.warpLimit = warpLimit;
        rig.sim.run([f](BoxSim& b) { b.setFaults(f); });
    }
    bool open()
    {
        if (!rig.onPage(MainWindow::WarpPageIdx) || !quiet())
            return false;
        inFlight = mostInFlight = 0;
        // The picture's scale before anything moves (it may change after a drag).
        const QPointF o = view()->pointPosition(0, 0), e = view()->pointPosition(16, 8);
        scale = QPointF(1920 / (e.x() - o.x()), 1080 / (e.y() - o.y()));
        return true;
    }
    QPointF scale;  // warp units per pixel of the picture, across and down
    Session& s() { return rig.s(); }
    WarpView* view() { return rig.h.find<WarpView>(QStringLiteral("WarpView")); }
    WarpPage* page() { return qobject_cast<WarpPage*>(rig.h.main().page(MainWindow::WarpPageIdx)); }
    QString text(const char* name) { return rig.h.find<QLabel>(QLatin1String(name))->text(); }
    int unitsX(qreal px) { return int(std::lround(px * scale.x())); }
    int unitsY(qreal px) { return int(std::lround(px * scale.y())); }

    void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        if (type != QEvent::MouseButtonRelease)
            held |= button;
        QMouseEvent e(type, at, view()->mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(view(), &e);
    }
    void press(const QPointF& at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void moveTo(const QPointF& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, at, Qt::NoButton, mods);
    }
    void release(const QPointF& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, mods);
    }
    // Nothing on the wire, nothing owed, and no drag let go still sending.
    bool quiet()
    {
        return s().waitUntil(
            [this] {
                const WarpDrag& drag = page()->drag();
                return s().dialogueStep == 0 && s().repliesOwed() == 0 && (!drag.active() || drag.held());
            },
            kWaitMs);
    }
    // The drag over, its last answer in, and every packet sent has reached the box.
    bool settled() { return quiet() && !page()->drag().active() && rig.settled(); }
    bool boxHas(int n)
    {
        return s().waitUntil([this, n] { return rig.sim.receivedCount() >= n; }, kWaitMs);
    }
};

} // namespace

class TestWarpDrag : public QObject {
    Q_OBJECT
private slots:
    void init() { mx::test::GuiHarness::quickTimings(); }

    void dragOnTheWire_data();
    void dragOnTheWire();
    void shiftLocksTheAxis();
    void takenBack_data();
    void takenBack();
    void clampedEchoShownAtRelease();
    void lineDrag();
    void rawGridCursorDrag();
    void wheel();
    void pressRefusedDuringChain_data();
    void pressRefusedDuringChain();
    void pageChangeEndsTheDrag();
    void windowKeyEndsTheDrag();
};

// ---------------------------------------------------------------- the wire

void TestWarpDrag::dragOnTheWire_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("point");   // column, row pressed
    QTest::addColumn<uint32_t>("xCode");
    QTest::addColumn<int>("centre");
    QTest::newRow("17x9 grid point") << 5 << QPoint(8, 4) << 0x62A3u << 600;
    QTest::newRow("2x2 corner") << 1 << QPoint(16, 0) << 0x62A8u << 600;
    QTest::newRow("WALL point") << 7 << QPoint(4, 0) << 0x62ACu << 1200;
}

void TestWarpDrag::dragOnTheWire()
{
    QFETCH(int, type);
    QFETCH(QPoint, point);
    QFETCH(uint32_t, xCode);
    QFETCH(int, centre);
    DragRig d(type);
    QVERIFY(d.open());
    QSignalSpy changes(d.page(), &WarpPage::warpPointMoved);
    const QPointF at = d.view()->pointPosition(point.x(), point.y());
    d.press(at);
    QCOMPARE(QPoint(d.rig.h.session().store.tool[0].warpColumn, d.rig.h.session().store.tool[0].warpRow), point);
    QVERIFY(d.quiet());  // the cursor on the point, answered
    // The first position goes out at once; the ones passed while the box
    // answers are skipped; the newest goes out next, x before y.
    d.moveTo(at + QPointF(10, 6));
    QVERIFY(d.s().dialogueStep != 0);
    for (int k = 1; k <= 3; ++k)
        d.moveTo(at + QPointF(10 + 4 * k, 6 + 2 * k));
    // The picture follows the pointer at once.
    QVERIFY(QLineF(d.view()->selectedPosition(), at + QPointF(22, 12)).length() < 1.0);
    QVERIFY(d.boxHas(5));
    QVERIFY(d.quiet());
    // The last position always goes out when the button is let go.
    d.release(at + QPointF(30, -4));
    QVERIFY(d.settled());
    const uint32_t y = xCode + 1;
    auto X = [&](qreal px) { return Move{xCode, centre + d.unitsX(px)}; };
    auto Y = [&](qreal px) { return Move{y, centre + d.unitsY(px)}; };
    const QList<Move> want = {X(10), Y(6), X(22), Y(12), X(30), Y(-4)};
    QCOMPARE(moves(d.rig.sim.received()), want);
    QCOMPARE(codeOf(d.rig.sim.received().first()), 0x6200u);
    QCOMPARE(d.mostInFlight, 1);
    // The box holds the pointer's last position, and so does the window.
    const WarpChains::PointRef ref = d.s().warp().selected();
    const Point16 held = d.s().warp().valueOf(ref);
    QCOMPARE(int(held.x), centre + d.unitsX(30));
    QCOMPARE(int(held.y), centre + d.unitsY(-4));
    const SettingsStore box = d.rig.sim.store();
    const Point16 boxed = type == 1 ? box.warpCorners[0][ref.index]
                          : type == 7 ? box.warpCurve[0][ref.index] : box.warpGrid[0][ref.index];
    QCOMPARE(int(boxed.x), int(held.x));
    QCOMPARE(int(boxed.y), int(held.y));
    // One drag is one change, from where it started to where the box has it.
    QCOMPARE(changes.size(), 1);
    const auto change = changes.first().first().value<WarpChange>();
    QCOMPARE(change.point.index, ref.index);
    QCOMPARE(int(change.from.x), centre);
    QCOMPARE(int(change.to.x), int(held.x));
    QCOMPARE(int(change.to.y), int(held.y));
}

void TestWarpDrag::shiftLocksTheAxis()
{
    DragRig d(5);
    QVERIFY(d.open());
    const QPointF at = d.view()->pointPosition(8, 4);
    d.press(at);
    QVERIFY(d.quiet());
    // Mostly across: only x moves.
    d.moveTo(at + QPointF(20, 5), Qt::ShiftModifier);
    QVERIFY(d.quiet());
    // Now mostly down: x goes back to where it started, y moves.
    d.moveTo(at + QPointF(3, 25), Qt::ShiftModifier);
    d.release(at + QPointF(3, 25), Qt::ShiftModifier);
    QVERIFY(d.settled());
    const QList<Move> want = {{0x62A3, 600 + d.unitsX(20)}, {0x62A3, 600}, {0x62A4, 600 + d.unitsY(25)}};
    QCOMPARE(moves(d.rig.sim.received()), want);
    QCOMPARE(d.mostInFlight, 1);
}

void TestWarpDrag::takenBack_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("right button") << false;
}

void TestWarpDrag::takenBack()
{
    QFETCH(bool, escape);
    DragRig d(5);
    QVERIFY(d.open());
    QSignalSpy changes(d.page(), &WarpPage::warpPointMoved);
    const QPointF at = d.view()->pointPosition(8, 4);
    d.press(at);
    QVERIFY(d.quiet());
    d.moveTo(at + QPointF(30, 10));
    QVERIFY(d.quiet());
    QCOMPARE(d.rig.sim.store().warpGrid[0][76].x, uint16_t(600 + d.unitsX(30)));
    // Esc through the window's key handling, with the box still busy.
    d.moveTo(at + QPointF(40, 12));
    if (escape)
        QTest::keyClick(&d.rig.h.main(), Qt::Key_Escape);
    else
        d.mouse(QEvent::MouseButtonPress, at + QPointF(40, 12), Qt::RightButton);
    // The drag is over: the pointer moves on and is let go without effect.
    d.moveTo(at + QPointF(60, 30));
    d.release(at + QPointF(60, 30));
    QVERIFY(d.settled());
    const QList<Move> got = moves(d.rig.sim.received());
    QVERIFY(got.size() >= 4);
    QCOMPARE(got.mid(got.size() - 2), (QList<Move>{{0x62A3, 600}, {0x62A4, 600}}));
    QCOMPARE(d.rig.sim.store().warpGrid[0][76].x, uint16_t(600));
    QCOMPARE(d.rig.sim.store().warpGrid[0][76].y, uint16_t(600));
    QCOMPARE(d.s().store.warpGrid[0][76].x, uint16_t(600));
    QCOMPARE(d.text("WPLRVal"), QStringLiteral("0"));
    QCOMPARE(changes.size(), 0);  // back where it was: no change
    QCOMPARE(d.mostInFlight, 1);
}

void TestWarpDrag::clampedEchoShownAtRelease()
{
    // The box takes no more than 100 from the centre; the tool would send up to 600.
    DragRig d(5, 40, 100);
    QVERIFY(d.open());
    const QPointF at = d.view()->pointPosition(8, 4);
    d.press(at);
    QVERIFY(d.quiet());
    d.moveTo(at + QPointF(60, 0));
    // Until the release the point is where the pointer is.
    QVERIFY(QLineF(d.view()->selectedPosition(), at + QPointF(60, 0)).length() < 1.0);
    d.release(at + QPointF(60, 0));
    QVERIFY(d.settled());
    QCOMPARE(moves(d.rig.sim.received()).last(), (Move{0x62A3, 600 + d.unitsX(60)}));
    // Then it snaps to what the box echoed.
    QCOMPARE(d.s().store.warpGrid[0][76].x, uint16_t(700));
    QCOMPARE(d.text("WPLRVal"), QStringLiteral("100"));
    const qreal snapped = at.x() + 100 / d.scale.x();
    QVERIFY2(qAbs(d.view()->selectedPosition().x() - snapped) < 1.0,
             qPrintable(QStringLiteral("%1 / %2").arg(d.view()->selectedPosition().x()).arg(snapped)));
}

// ---------------------------------------------------------------- other modes

void TestWarpDrag::lineDrag()
{
    // "H Line Adjust": the row of the held point moves; a long way in steps
    // of at most 64, each read back before the next.
    DragRig d(4, 10);
    QVERIFY(d.open());
    QVERIFY(d.rig.h.click(QStringLiteral("RBHLine")));
    const QPointF at = d.view()->pointPosition(4, 2);
    d.press(at);
    QVERIFY(d.quiet());
    d.release(at + QPointF(0, 20));
    const int dy = d.unitsY(20);
    QVERIFY(dy > 64);
    QVERIFY(d.settled());
    QList<QByteArray> lines;
    for (const QByteArray& p : d.rig.sim.received())
        if (codeOf(p) == 0x6120 && uint8_t(p[12]) == 0xB3)
            lines << p;
    QCOMPARE(lines.size(), (dy + 63) / 64);
    int sum = 0;
    for (const QByteArray& p : lines) {
        QCOMPARE(int(uint8_t(p[13])), 1);       // y
        QCOMPARE(int(uint8_t(p[14])), 2 * 17 + 16);  // row 2
        QCOMPARE(int(uint8_t(p[15])), 1);       // down
        QCOMPARE(int(uint8_t(p[17])), 1);       // a row
        sum += uint8_t(p[16]);
    }
    QCOMPARE(sum, dy);
    // The whole row moved in the box, and the window read it back.
    const SettingsStore box = d.rig.sim.store();
    for (int c = 0; c < 17; ++c) {
        QCOMPARE(int(box.warpGrid[0][2 * 17 + c].y), 600 + dy);
        QCOMPARE(int(d.s().store.warpGrid[0][2 * 17 + c].y), 600 + dy);
    }
    QCOMPARE(d.mostInFlight, 1);
}

void TestWarpDrag::rawGridCursorDrag()
{
    DragRig d(5);
    QVERIFY(d.open());
    QVERIFY(d.rig.h.click(QStringLiteral("BtnGrid")));
    QVERIFY(d.rig.clear());
    const QPointF at = d.view()->crossingPosition(3, 2);
    d.press(at);
    d.moveTo(d.view()->crossingPosition(5, 2));
    d.moveTo(d.view()->crossingPosition(7, 3));
    d.release(d.view()->crossingPosition(9, 4));
    QVERIFY(d.settled());
    QList<QByteArray> cursor;
    for (const QByteArray& p : d.rig.sim.received())
        if (codeOf(p) == 0x6200)
            cursor << p;
    QVERIFY(cursor.size() >= 2);
    QCOMPARE(cursor.first().mid(10, 2), QByteArray("\x03\x02", 2));
    QCOMPARE(cursor.last().mid(10, 2), QByteArray("\x09\x04", 2));
    QCOMPARE(int(d.rig.sim.store().tool[0].gridCursorX), 9);
    QCOMPARE(int(d.rig.sim.store().tool[0].gridCursorY), 4);
    QCOMPARE(d.mostInFlight, 1);
}

void TestWarpDrag::wheel()
{
    DragRig d(5);
    QVERIFY(d.open());
    d.rig.h.find<QSlider>(QStringLiteral("TBAdjustStep2"))->setValue(5);
    const Point16 start = d.s().store.warpGrid[0][0];
    const QPointF at = d.view()->selectedPosition();
    auto turn = [&](const QPointF& where, int angle, Qt::KeyboardModifiers mods) {
        QWheelEvent e(where, d.view()->mapToGlobal(where), QPoint(), QPoint(0, angle), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(d.view(), &e);
    };
    // Towards the user: down by the change step at once; two more notches
    // while the box answers the first add up; then one away with Shift: left.
    turn(at, -120, Qt::NoModifier);
    turn(at, -120, Qt::NoModifier);
    turn(at, -120, Qt::NoModifier);
    QVERIFY(d.settled());
    turn(d.view()->selectedPosition(), 120, Qt::ShiftModifier);
    QVERIFY(d.settled());
    const QList<Move> want = {{0x62A4, start.y + 5}, {0x62A4, start.y + 15}, {0x62A3, start.x - 5}};
    QCOMPARE(moves(d.rig.sim.received()), want);
    QCOMPARE(d.rig.sim.store().warpGrid[0][0].y, uint16_t(start.y + 15));
    QCOMPARE(d.text("WPUDVal"), QString::number(start.y + 15 - 600));
    QCOMPARE(d.mostInFlight, 1);
    // Away from the selected point the wheel moves nothing.
    d.rig.sim.clearLog();
    d.rig.sent = 0;
    turn(d.view()->pointPosition(8, 4), 120, Qt::NoModifier);
    QVERIFY(d.settled());
    QCOMPARE(d.rig.sim.receivedCount(), 0);
}

// ---------------------------------------------------------------- refusals and endings

void TestWarpDrag::pressRefusedDuringChain_data()
{
    QTest::addColumn<bool>("modeChain");
    QTest::addColumn<QList<uint32_t>>("chain");
    // A line move reads the grid back; the window stays usable meanwhile.
    QTest::newRow("line read-back") << false << QList<uint32_t>{0x6120, 0x600C, 0x600C};
    // A grid mode holds the whole window, the picture greyed with it.
    QTest::newRow("grid mode, window held") << true
        << QList<uint32_t>{0x6200, 0x6100, 0x6200, 0x600E, 0x600C, 0x600C};
}

void TestWarpDrag::pressRefusedDuringChain()
{
    QFETCH(bool, modeChain);
    QFETCH(QList<uint32_t>, chain);
    DragRig d(4, 150);
    QVERIFY(d.open());
    if (modeChain) {
        QVERIFY(d.rig.h.click(QStringLiteral("BtnWP5x3")));
        QVERIFY(!d.view()->isEnabled());
    } else {
        QVERIFY(d.rig.h.click(QStringLiteral("RBHLine")));
        QTest::keyClick(&d.rig.h.main(), Qt::Key_Down);
        QCOMPARE(d.s().dialogueStep, 1029u);
    }
    const QPointF at = d.view()->pointPosition(4, 4);
    d.press(at);
    d.moveTo(at + QPointF(20, 20));
    d.release(at + QPointF(20, 20));
    QCOMPARE(d.rig.h.find<QLabel>(QStringLiteral("STStatusLine"))->text(),
             QStringLiteral("Not moved: the box is busy; try again when it has finished."));
    QVERIFY(d.settled());
    // Nothing but the chain reached the box; the selection stayed.
    QCOMPARE(d.rig.codes(), chain);
    QCOMPARE(QPoint(d.s().store.tool[0].warpColumn, d.s().store.tool[0].warpRow), QPoint(0, 0));
    // Once the chain is over the same press takes the point.
    d.press(at);
    d.release(at);
    QVERIFY(d.settled());
    QCOMPARE(QPoint(d.s().store.tool[0].warpColumn, d.s().store.tool[0].warpRow), QPoint(4, 4));
}

void TestWarpDrag::pageChangeEndsTheDrag()
{
    DragRig d(5);
    QVERIFY(d.open());
    const QPointF at = d.view()->pointPosition(8, 4);
    d.press(at);
    // Another page before the box has answered anything of the drag: the
    // drag's last position goes out first, the new page's entry after it.
    d.moveTo(at + QPointF(15, 9));
    d.moveTo(at + QPointF(25, 5));
    d.rig.h.showPage(MainWindow::PicturePageIdx);
    QVERIFY(!d.view()->dragging());
    QVERIFY(d.settled());
    const QList<uint32_t> codes = d.rig.codes();
    const int lastMove = codes.lastIndexOf(0x62A4);
    QVERIFY(lastMove > 0);
    QCOMPARE(codes.value(lastMove + 1), 0x6201u);  // the new page's entry: the test pattern off
    QCOMPARE(int(d.rig.sim.store().warpGrid[0][76].x), 600 + d.unitsX(25));
    QCOMPARE(int(d.rig.sim.store().warpGrid[0][76].y), 600 + d.unitsY(5));
    QCOMPARE(d.mostInFlight, 1);
}

void TestWarpDrag::windowKeyEndsTheDrag()
{
    DragRig d(5);
    QVERIFY(d.open());
    const QPointF at = d.view()->pointPosition(8, 4);
    d.press(at);
    QVERIFY(d.quiet());
    d.moveTo(at + QPointF(12, 6));
    d.moveTo(at + QPointF(18, 9));
    QVERIFY(d.s().dialogueStep != 0);
    // Window 2 by key while the box answers: the drag ends first and its
    // last position goes out; the window stays until the box has it.
    QTest::keyClick(&d.rig.h.main(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!d.view()->dragging());
    QCOMPARE(d.rig.h.find<QLabel>(QStringLiteral("STStatusLine"))->text(),
             QStringLiteral("Window not changed: the box is busy; choose it again when it has finished."));
    QVERIFY(d.settled());
    QCOMPARE(d.s().store.active(), 0);
    QCOMPARE(int(d.rig.sim.store().warpGrid[0][76].x), 600 + d.unitsX(18));
    QCOMPARE(int(d.rig.sim.store().warpGrid[0][76].y), 600 + d.unitsY(9));
    QVERIFY(!d.rig.codes().contains(0x6050));
    QCOMPARE(d.mostInFlight, 1);
}

QTEST_MAIN(TestWarpDrag)
#include "test_warp_drag.moc"
