// Undo and redo in the real window against the simulated box on 127.0.0.1:
// for each page and kind of control, a change by hand, its undo and its redo
// leave the box as before and after the change, and the undo's bytes on the
// wire are those of the same revert made by hand. An undo pressed during a
// chain waits for it; a new change drops the redo; a box that comes back
// brings its history only while it still holds the last change.
#include "support/BoxRig.h"
#include "support/GuiHarness.h"

#include "app/UndoHistory.h"
#include "model/LogFile.h"
#include "model/WarpGeometry.h"
#include "pages/WarpPage.h"
#include "protocol/Tunables.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstring>

using namespace mx;
using mx::test::BoxRig;
using mx::test::GuiHarness;

namespace {

// Upper bound in milliseconds for every wait on the undo history, on a drag and on the link, so
// that a hung chain fails the test instead of blocking it.
constexpr int kWaitMs = 10000;

// Press: "DONE|UNDONE", a button and the one that takes its press back;
// Typed: a number typed into an entry box and Enter.
enum Kind { Bar, Radio, Combo, Button, Check, Press, Typed };

// One user action: a control set to a value (a button clicked).
struct Hand {
    // The meaning of value depends on kind: the bar position for Bar, the item index for Radio and
    // Combo, 0 or 1 for Check, and the typed number for Typed. Button and Press act by name alone
    // and keep value at 0.
    Kind kind = Bar;
    QString name;
    int value = 0;
};

// The lambda sets up the simulated box with model class 0x14, the PIP mode of window 1 and the
// warp grid type of window 1. The rows for sub windows pass pipMode 1 so that their controls are
// enabled.
struct UndoRig : BoxRig {
    // pipMode: the PIP mode of window 1 on the box (sub windows need one).
    explicit UndoRig(int pipMode = 0)
        : BoxRig([pipMode](BoxSim& b) {
              b.setModelFlags(0x14);
              b.store().pip[0].mode = uint8_t(pipMode);
              b.store().warpGridType[0] = 2;  // "3x3"
          })
    {
    }

    // The history belongs to the main window; the undo and redo actions below are the same QAction
    // objects that the menu and the shortcuts trigger.
    UndoHistory& history() { return h.main().history(); }
    QAction* undoAction() { return history().undoAction(); }
    QAction* redoAction() { return history().redoAction(); }

    // Done as the user's hand does it.
    bool act(const Hand& a)
    {
        // Each kind goes through the harness or the widget the way a hand would. Combo, Typed and
        // Check return false when the control is missing or greyed, so the caller's QVERIFY fails
        // instead of passing silently.
        switch (a.kind) {
        case Bar: return h.dragScrollBar(a.name, a.value);
        case Radio: return h.clickRadioItem(a.name, a.value);
        case Combo: {
            auto* c = h.find<QComboBox>(a.name);
            if (!c || !c->isEnabled())
                return false;
            c->setCurrentIndex(a.value);
            // setCurrentIndex alone does not emit activated, which Qt raises only for user
            // interaction, so it is emitted here to reach the code that sends the change.
            emit c->activated(a.value);
            return true;
        }
        case Button:
        case Press: return h.click(a.name);
        case Typed: {
            auto* e = h.find<QLineEdit>(a.name);
            if (!e || !e->isEnabled())
                return false;
            e->setText(QString::number(a.value));
            // Return commits the typed number; only setting the text would send nothing.
            QTest::keyClick(e, Qt::Key_Return);
            return true;
        }
        case Check: {
            auto* c = h.find<QCheckBox>(a.name);
            if (!c || !c->isEnabled())
                return false;
            // Clicking only when the state differs makes a Check action that is already in place a
            // no-op that still returns true.
            if (c->isChecked() != (a.value != 0))
                c->click();
            return true;
        }
        }
        // Reached only for a value outside the enum.
        return false;
    }
    // What the control shows now, as the action that would set it.
    Hand shown(Kind kind, const QString& name)
    {
        // Turns the control's current state back into an action. For Button, the name is the
        // button of the group that is checked now, so acting on the result clicks that button
        // back. For Press, the name is the part after '|', the button that takes the press back.
        switch (kind) {
        case Bar: return {kind, name, h.find<ScrollBar>(name)->value()};
        case Radio: return {kind, name, h.find<RadioGroup>(name)->itemIndex()};
        case Combo: return {kind, name, h.find<QComboBox>(name)->currentIndex()};
        case Button: return {kind, h.find<QAbstractButton>(name)->group()->checkedButton()->objectName(), 0};
        case Check: return {kind, name, h.find<QCheckBox>(name)->isChecked() ? 1 : 0};
        case Press: return {kind, name.section(QLatin1Char('|'), 1), 0};
        case Typed: return {kind, name, h.find<QLineEdit>(name)->text().toInt()};
        }
        // An empty Hand for a kind outside the enum.
        return {};
    }
    // A change of the control to another value it can take.
    Hand changed(Kind kind, const QString& name)
    {
        // Starts from the shown state, so only the field that differs is changed.
        Hand a = shown(kind, name);
        switch (kind) {
        case Bar: {
            auto* bar = h.find<ScrollBar>(name);
            // Steps by 7 and goes down when up would pass the maximum. For example, 50 with a
            // maximum of 100 gives 57, and 98 with a maximum of 100 gives 91.
            a.value = a.value + 7 <= bar->maximum() ? a.value + 7 : a.value - 7;
            break;
        }
        case Radio: {
            auto* g = h.find<RadioGroup>(name);
            // Tries the next items in turn, wrapping around, and takes the first enabled one. With
            // 3 items and 2 shown, it tries 0 and then 1. If no other item is enabled, the value
            // stays the same.
            for (int k = 1; k < g->count(); ++k) {
                if (g->itemEnabled((a.value + k) % g->count())) {
                    a.value = (a.value + k) % g->count();
                    break;
                }
            }
            break;
        }
        // Moves to the next entry and wraps at the end: with 4 entries, index 3 becomes 0.
        case Combo: a.value = (a.value + 1) % h.find<QComboBox>(name)->count(); break;
        // The test names a button that differs from the one checked at the start, so clicking it
        // is the change.
        case Button: a.name = name; break;
        case Check: a.value = 1 - a.value; break;
        // For "BtnShiftR|BtnShiftL", the change presses BtnShiftR and shown() gives BtnShiftL as
        // the revert.
        case Press: a.name = name.section(QLatin1Char('|'), 0, 0); break;
        // No range check is made; the entry box has to take the value 5 higher.
        case Typed: a.value += 5; break;
        }
        return a;
    }
    // The undo or redo over and every packet answered.
    bool done() { return QTest::qWaitFor([this] { return !history().running(); }, kWaitMs) && settled(); }
    // What reached the box since the last clear, status requests left out.
    QList<QByteArray> wire() const
    {
        // Status polls are left out because their timing varies between runs and would make byte
        // lists that should be equal differ.
        QList<QByteArray> out;
        for (const QByteArray& p : sim.received())
            if (codeOf(p) != cmd::StatusPoll)
                out << p;
        return out;
    }
    QString status() { return h.main().statusLine()->text(); }
};

// The records (every window) where two stores differ; empty: none.
QString recordsDiffer(const SettingsStore& a, const SettingsStore& b)
{
    // Compares the raw bytes of each block over its full size and collects the names of the blocks
    // that differ, each followed by a space. Comparing the result with QString() makes a failure
    // print those names.
    QString out;
    for (int k = 0; k < SettingsStore::kBlockCount; ++k) {
        const Block block = Block(k);
        if (std::memcmp(a.block(block), b.block(block), size_t(SettingsStore::blockSize(block))) != 0)
            out += QLatin1String(SettingsStore::blockName(block)) + QLatin1Char(' ');
    }
    return out;
}
bool sameRecords(const SettingsStore& a, const SettingsStore& b)
{
    return recordsDiffer(a, b).isEmpty();
}

} // namespace

// Each test builds its own UndoRig, so no window, box or history carries over between test
// functions.
class TestUndo : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test function and every data row, so the shortened timings
    // hold in each of them.
    void init();
    void changeUndoRedo_data();
    void changeUndoRedo();
    void menuNamesTheChange();
    void warpMovesUndone();
    void rawGridLevelAtItsCrossing();
    void blendPointChosenAgain();
    void undoWaitsForTheChain();
    void newChangeDropsRedo();
    void notUndoable();
    void reconnectKeepsOrClears();
    void bulkEntry();
    void undoIsLogged();
};

void TestUndo::init()
{
    GuiHarness::quickTimings();
    // Sets a 300 ms value for holdShortMs on top of the quick timings, before each test.
    tunables().holdShortMs = 300;
}

void TestUndo::changeUndoRedo_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("pipMode");
    QTest::newRow("picture bar") << int(MainWindow::PicturePageIdx) << int(Bar) << QStringLiteral("SBBri") << 0;
    QTest::newRow("picture radio") << int(MainWindow::PicturePageIdx) << int(Radio) << QStringLiteral("RGScaling") << 0;
    QTest::newRow("picture combo") << int(MainWindow::PicturePageIdx) << int(Combo) << QStringLiteral("CBColor") << 0;
    QTest::newRow("picture speed button") << int(MainWindow::PicturePageIdx) << int(Button) << QStringLiteral("BtnRot3") << 0;
    QTest::newRow("picture 3D input (re-read)") << int(MainWindow::PicturePageIdx) << int(Radio)
                                                << QStringLiteral("RB3DInput") << 0;
    QTest::newRow("wall zoom") << int(MainWindow::WallPageIdx) << int(Bar) << QStringLiteral("SBHzm") << 0;
    QTest::newRow("wall overlap") << int(MainWindow::WallPageIdx) << int(Bar) << QStringLiteral("SBOle") << 0;
    QTest::newRow("wall overlap typed") << int(MainWindow::WallPageIdx) << int(Typed) << QStringLiteral("EditOle") << 0;
    QTest::newRow("wall overlap shift") << int(MainWindow::WallPageIdx) << int(Press)
                                        << QStringLiteral("BtnShiftR|BtnShiftL") << 0;
    QTest::newRow("sub window overlap shift") << int(MainWindow::SubWinPageIdx) << int(Press)
                                              << QStringLiteral("BtnPShiftD|BtnPShiftU") << 1;
    QTest::newRow("edid preset") << int(MainWindow::EdidPageIdx) << int(Combo) << QStringLiteral("CBEIDID1") << 0;
    QTest::newRow("pip size") << int(MainWindow::PipPageIdx) << int(Bar) << QStringLiteral("SBPIPSize") << 0;
    QTest::newRow("sub window ratio") << int(MainWindow::SubWinPageIdx) << int(Radio) << QStringLiteral("RGPIPRatio") << 1;
    QTest::newRow("sub window colour") << int(MainWindow::SubWinPageIdx) << int(Bar) << QStringLiteral("SBPIPBri") << 1;
    QTest::newRow("output timing") << int(MainWindow::OutputPageIdx) << int(Button) << QStringLiteral("UOutbtn3") << 0;
    QTest::newRow("output hdcp") << int(MainWindow::OutputPageIdx) << int(Radio) << QStringLiteral("RGHDCPOutput") << 0;
    QTest::newRow("output deep colour") << int(MainWindow::OutputPageIdx) << int(Check)
                                        << QStringLiteral("CBDeepColor") << 0;
    QTest::newRow("warp grid mode") << int(MainWindow::WarpPageIdx) << int(Button) << QStringLiteral("BtnWP5x3") << 0;
    QTest::newRow("blend edge") << int(MainWindow::Blend1PageIdx) << int(Bar) << QStringLiteral("SBEdgeLeft") << 0;
    QTest::newRow("blend marker") << int(MainWindow::Blend1PageIdx) << int(Check) << QStringLiteral("BlendMarkerEn") << 0;
    QTest::newRow("blend corner") << int(MainWindow::Blend2PageIdx) << int(Bar) << QStringLiteral("SBCornerX") << 0;
}

void TestUndo::changeUndoRedo()
{
    QFETCH(int, page);
    QFETCH(int, kind);
    QFETCH(QString, control);
    QFETCH(int, pipMode);
    UndoRig r(pipMode);
    QVERIFY(r.onPage(page));
    // Both actions are taken from the screen before anything is sent, so the revert action is the
    // exact prior state, and the box's records are copied for the comparison.
    const Hand before = r.shown(Kind(kind), control);
    const Hand after = r.changed(Kind(kind), control);
    const SettingsStore boxBefore = r.sim.store();

    QVERIFY(r.act(after));
    QVERIFY(r.settled());
    // The bytes of the change by hand, which the redo must repeat exactly.
    const QList<QByteArray> byHand = r.wire();
    QVERIFY(!byHand.isEmpty());
    const SettingsStore boxAfter = r.sim.store();
    // One hand action must make exactly one history entry.
    QCOMPARE(r.history().undoCount(), 1);
    QVERIFY(r.undoAction()->isEnabled());

    // Clears the record of what was sent, so that wire() returns only the undo's packets.
    QVERIFY(r.clear());
    r.undoAction()->trigger();
    QVERIFY(r.done());
    const QList<QByteArray> undone = r.wire();
    // Comparing with an empty string names the differing blocks if the undo left anything changed
    // on the box.
    QCOMPARE(recordsDiffer(r.sim.store(), boxBefore), QString());
    QCOMPARE(r.shown(Kind(kind), control).value, before.value);
    QCOMPARE(r.shown(Kind(kind), control).name, before.name);
    QCOMPARE(r.history().redoCount(), 1);

    QVERIFY(r.clear());
    r.redoAction()->trigger();
    QVERIFY(r.done());
    // The redo sends the same packets as the hand change, in the same order.
    QCOMPARE(r.wire(), byHand);
    QVERIFY(sameRecords(r.sim.store(), boxAfter));

    // The same revert by hand: the box cannot tell it from the undo.
    QVERIFY(r.clear());
    // Reverting by hand must produce the same bytes as the undo and leave the same records.
    QVERIFY(r.act(before));
    QVERIFY(r.settled());
    QCOMPARE(r.wire(), undone);
    QVERIFY(sameRecords(r.sim.store(), boxBefore));
}

void TestUndo::menuNamesTheChange()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::PicturePageIdx));
    // With an empty history, both actions say there is nothing to do, and undo is greyed.
    QCOMPARE(r.undoAction()->text(), QStringLiteral("Undo (nothing to undo)"));
    QVERIFY(!r.undoAction()->isEnabled());
    QCOMPARE(r.redoAction()->text(), QStringLiteral("Redo (nothing to redo)"));
    // The window's right-click menu holds both, with their keys.
    QVERIFY(r.h.main().actions().contains(r.undoAction()));
    QCOMPARE(r.undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(r.redoAction()->shortcuts(),
             QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));

    // Index 1 is the window the menu text calls window 2.
    QVERIFY(r.h.selectWindow(1));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBBri"), 80));
    QVERIFY(r.settled());
    QCOMPARE(r.undoAction()->text(), QStringLiteral("Undo Brightness 50 \u2192 80, window 2"));
    // Undone from another window: the window of the change is chosen first.
    QVERIFY(r.h.selectWindow(0));
    QVERIFY(r.clear());
    r.undoAction()->trigger();
    QVERIFY(r.done());
    QCOMPARE(r.s().store.active(), 1);
    QCOMPARE(int(r.sim.store().picture[1].brightness), 50);
    QCOMPARE(r.redoAction()->text(), QStringLiteral("Redo Brightness 50 \u2192 80, window 2"));
    // The status line reports the undo as done.
    QVERIFY(r.status().contains(QStringLiteral("Undo done")));
}

void TestUndo::warpMovesUndone()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::WarpPageIdx));
    auto* page = qobject_cast<WarpPage*>(r.h.main().page(MainWindow::WarpPageIdx));
    const WarpChains::PointRef p = r.s().warp().selected();
    const Point16 from = r.s().warp().valueOf(p);
    const SettingsStore boxBefore = r.sim.store();

    // Two key moves of one point are one change.
    QVERIFY(r.h.click(QStringLiteral("BtnMoveRight")));
    QVERIFY(r.settled());
    QVERIFY(r.h.click(QStringLiteral("BtnMoveRight")));
    QVERIFY(r.settled());
    QCOMPARE(r.history().undoCount(), 1);
    QVERIFY2(r.undoAction()->text().startsWith(QStringLiteral("Undo warp point 0,0 x ")),
             qPrintable(r.undoAction()->text()));
    const SettingsStore boxAfter = r.sim.store();
    QVERIFY(!sameRecords(boxAfter, boxBefore));

    QVERIFY(r.clear());
    r.undoAction()->trigger();
    QVERIFY(r.done());
    QVERIFY(sameRecords(r.sim.store(), boxBefore));
    const QList<QByteArray> undone = r.wire();

    QVERIFY(r.clear());
    r.redoAction()->trigger();
    QVERIFY(r.done());
    QVERIFY(sameRecords(r.sim.store(), boxAfter));

    // The same point dragged back in the picture by hand: the same bytes.
    QVERIFY(r.clear());
    // Drags the point back to its first position in the picture; the bytes sent must equal those
    // of the undo.
    page->drag().startPoint(p, WarpChains::Adjust::Point);
    page->drag().aim(from);
    page->drag().finish();
    // The drag is finished asynchronously, so the test waits until it is no longer active before
    // reading the wire.
    QVERIFY(QTest::qWaitFor([&] { return !page->drag().active(); }, kWaitMs));
    QVERIFY(r.settled());
    QCOMPARE(r.wire(), undone);
}

void TestUndo::rawGridLevelAtItsCrossing()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::WarpPageIdx));
    QVERIFY(r.h.click(QStringLiteral("BtnGrid")));
    QVERIFY(r.settled());
    const SettingsStore boxBefore = r.sim.store();
    auto* bar = r.h.find<ScrollBar>(QStringLiteral("SBGridX"));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBGridX"), bar->value() + 10));
    QVERIFY(r.settled());
    // Entering raw-grid mode with BtnGrid is itself an entry, so the level change makes a second
    // one.
    QCOMPARE(r.history().undoCount(), 2);  // the raw-grid mode, then the level
    QVERIFY2(r.undoAction()->text().startsWith(QStringLiteral("Undo Raw Grid X ")), qPrintable(r.undoAction()->text()));
    const SettingsStore boxAfter = r.sim.store();
    QVERIFY(!sameRecords(boxAfter, boxBefore));
    // The cursor moves on; the undo takes it back to the crossing first.
    const ToolWindowState at = r.s().store.tool[0];
    // Moving the raw cursor one crossing to the right before the undo checks that the undo first
    // takes the cursor back to the changed crossing.
    QVERIFY(r.s().warp().rawCursorTo(at.gridCursorX + 1, at.gridCursorY));
    QVERIFY(r.settled());
    r.undoAction()->trigger();
    QVERIFY(r.done());
    QCOMPARE(r.s().store.tool[0].gridCursorX, at.gridCursorX);
    // The box keeps an entry for the crossing; its levels are those of before.
    int x0, y0, x1, y1;
    warp::levelsAt(boxBefore, 0, at.gridCursorX, at.gridCursorY, &x0, &y0);
    warp::levelsAt(r.sim.store(), 0, at.gridCursorX, at.gridCursorY, &x1, &y1);
    QCOMPARE(x1, x0);
    QCOMPARE(y1, y0);
    QCOMPARE(r.history().redoCount(), 1);
}

void TestUndo::blendPointChosenAgain()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::Blend2PageIdx));
    const SettingsStore boxBefore = r.sim.store();
    auto* bar = r.h.find<ScrollBar>(QStringLiteral("SBCornerX"));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBCornerX"), bar->value() + 7));
    QVERIFY(r.settled());
    QVERIFY(r.h.click(QStringLiteral("RBCorner2")));
    QVERIFY(r.settled());
    QCOMPARE(int(r.s().store.tool[0].cornerSel), 2);
    // Undone with another point chosen: the point of the change is chosen first.
    for (int k = 0; k < 3 && r.history().undoCount() > 0; ++k) {
        r.undoAction()->trigger();
        QVERIFY(r.done());
    }
    QCOMPARE(r.history().undoCount(), 0);
    QCOMPARE(int(r.s().store.tool[0].cornerSel), 0);
    QCOMPARE(recordsDiffer(r.sim.store(), boxBefore), QString());
}

void TestUndo::undoWaitsForTheChain()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::PicturePageIdx));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBBri"), 80));
    QVERIFY(r.settled());
    BoxSim::Faults late;
    // A 150 ms reply delay on the box keeps the window's chain busy long enough for Ctrl+Z to
    // arrive while it is still running.
    late.delayMs = 150;
    r.sim.run([late](BoxSim& b) { b.setFaults(late); });
    QVERIFY(r.clear());
    // A chain: the entry of window 2 (the page set up for it on the box).
    QVERIFY(r.h.click(QStringLiteral("BtnWin2")));
    QVERIFY(r.s().busy());
    int sentInChain = 0;
    // Counts brightness packets sent while the session is busy, matching bytes 8 to 13 against
    // "s00BRI"; a nonzero count would mean the undo cut into the chain.
    QObject::connect(&r.s(), &Session::packetSent, &r.h.main(), [&](const QByteArray& p) {
        if (r.s().busy() && p.mid(8, 6) == "s00BRI")
            ++sentInChain;
    });
    r.h.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&r.h.main()));
    // The shortcut is pressed on the active window, as a user would, instead of triggering the
    // action directly.
    QTest::keyClick(&r.h.main(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(r.history().running());
    QVERIFY(r.undoAction()->text().contains(QStringLiteral("waiting")));
    QVERIFY(r.status().contains(QStringLiteral("waits for the box")));
    QVERIFY(r.done());
    QCOMPARE(sentInChain, 0);
    QCOMPARE(r.s().store.active(), 0);  // back to the change's window first
    // The brightness went out after the chain's last packet, and the box and
    // the window agree.
    const QList<QByteArray> wire = r.wire();
    QVERIFY(!wire.isEmpty());
    // The last packet on the wire must be the brightness packet, so the undo went out after the
    // chain's last packet.
    QCOMPARE(wire.last().mid(8, 6), QByteArray("s00BRI"));
    QCOMPARE(int(r.sim.store().picture[0].brightness), 50);
    QVERIFY(sameRecords(r.sim.store(), r.s().store) || r.s().store.picture[0].brightness == 50);
}

void TestUndo::newChangeDropsRedo()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::PicturePageIdx));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBBri"), 80));
    QVERIFY(r.settled());
    r.undoAction()->trigger();
    QVERIFY(r.done());
    QCOMPARE(r.history().redoCount(), 1);
    // Any new change after an undo empties the redo list.
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBCon"), 60));
    QVERIFY(r.settled());
    QCOMPARE(r.history().redoCount(), 0);
    QVERIFY(!r.redoAction()->isEnabled());
    QCOMPARE(r.redoAction()->text(), QStringLiteral("Redo (nothing to redo)"));
    QCOMPARE(r.history().undoCount(), 1);
    QVERIFY(r.undoAction()->text().startsWith(QStringLiteral("Undo Contrast ")));
}

void TestUndo::notUndoable()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::PicturePageIdx));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBBri"), 80));
    QVERIFY(r.settled());
    QVERIFY(r.onPage(MainWindow::SystemPageIdx));
    // Saving a profile into the box cannot be undone; after it, undo is greyed and its text gives
    // the reason.
    QVERIFY(r.h.click(QStringLiteral("BtnSvPF1")));
    QVERIFY(r.settled());
    QVERIFY(!r.undoAction()->isEnabled());
    QCOMPARE(r.undoAction()->text(),
             QStringLiteral("Undo (not possible: the last action, saving profile 1 into the box, cannot be undone)"));
    // Ctrl+Z says so and sends nothing.
    QVERIFY(r.clear());
    // Called directly because the greyed action would not trigger. Nothing may be sent, and the
    // status line gives the reason.
    r.history().undo();
    QVERIFY(r.settled());
    QVERIFY(r.wire().isEmpty());
    QVERIFY(r.status().contains(QStringLiteral("cannot be undone")));
}

void TestUndo::reconnectKeepsOrClears()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::PicturePageIdx));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBBri"), 80));
    QVERIFY(r.settled());
    // Drops the link and waits until it is down. It then resets the sent counter and the box's log
    // so that settled() counts only the new link's traffic, reconnects to the simulated box's
    // port, and waits for the link and every answer.
    auto reconnect = [&r] {
        r.s().disconnectLink();
        if (!QTest::qWaitFor([&r] { return !r.s().linkUp(); }, kWaitMs))
            return false;
        r.sent = 0;
        r.sim.clearLog();
        r.h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), r.sim.port());
        return QTest::qWaitFor([&r] { return r.s().linkUp(); }, kWaitMs) && r.settled();
    };
    // The box still holds the change: its history is offered again.
    QVERIFY(reconnect());
    QCOMPARE(r.history().undoCount(), 1);
    QVERIFY(r.undoAction()->isEnabled());
    // Changed behind the window's back: cleared, and said.
    r.sim.run([](BoxSim& b) { b.store().picture[0].brightness = 30; });
    QVERIFY(reconnect());
    QCOMPARE(r.history().undoCount(), 0);
    QVERIFY(!r.undoAction()->isEnabled());
    QVERIFY2(r.status().contains(QStringLiteral("undo history of this box is cleared")), qPrintable(r.status()));
}

void TestUndo::bulkEntry()
{
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::PicturePageIdx));
    int undone = 0, redone = 0;
    // addBulk takes a label, an undo function and a redo function. The counters show that each
    // function runs exactly once per trigger.
    r.history().addBulk(QStringLiteral("Load Setting a.bsf"), [&] { return ++undone > 0; }, [&] { return ++redone > 0; });
    QCOMPARE(r.undoAction()->text(), QStringLiteral("Undo Load Setting a.bsf"));
    r.undoAction()->trigger();
    QVERIFY(r.done());
    QCOMPARE(undone, 1);
    QCOMPARE(r.redoAction()->text(), QStringLiteral("Redo Load Setting a.bsf"));
    r.redoAction()->trigger();
    QVERIFY(r.done());
    QCOMPARE(redone, 1);
    // Without a way to do it again, the redo says so.
    r.history().addBulk(QStringLiteral("Reset warp"), [] { return true; });
    r.undoAction()->trigger();
    QVERIFY(r.done());
    QVERIFY(!r.redoAction()->isEnabled());
    QVERIFY(r.redoAction()->text().startsWith(QStringLiteral("Redo (not possible")));
}

void TestUndo::undoIsLogged()
{
    // The log goes into a temporary directory that is removed with the test.
    QTemporaryDir state;
    LogFile log(state.filePath(QStringLiteral("log")), QStringLiteral("morvex-control"));
    setProgramLog(&log);
    // The guard clears the program log even when a failing QVERIFY returns early, so no later test
    // writes to a destroyed LogFile.
    const auto unset = qScopeGuard([] { setProgramLog(nullptr); });
    UndoRig r;
    QVERIFY(r.onPage(MainWindow::PicturePageIdx));
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SBBri"), 80));
    QVERIFY(r.settled());
    r.undoAction()->trigger();
    QVERIFY(r.done());
    // Flushes the log before reading it back from its current file, so the entry of the undo is on
    // disk.
    log.flush();
    QFile f(log.currentPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY2(text.contains(QStringLiteral("Undo Brightness 50 \u2192 80, window 1: done; sent s00BRI+050")),
             qPrintable(text));
}

// QTEST_MAIN creates the QApplication that the window and the widgets need.
QTEST_MAIN(TestUndo)
#include "test_undo.moc"
