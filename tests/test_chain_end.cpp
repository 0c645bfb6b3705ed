// A chain started on a page runs to its end whatever the user clicks or
// presses meanwhile: a tab change only shows the store (the entry of the page
// then shown follows the chain), a window button or its key is refused and
// says the box is busy. Each row runs the chain once undisturbed (the
// reference) and once disturbed, against a box that answers late, and
// compares the wire and the store.
#include "support/PageRig.h"
#include "support/StoreCompare.h"

#include "ui/StatusLine.h"
#include "protocol/Tunables.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace mx;
using namespace mx::test;

namespace {

enum Chain { WarpLine, RawGrid, BlendReset, PipMode, WallReset, Output3d, Profile, ChainCount };
const char* const kChainNames[] = {"warp line adjust", "raw grid level", "blend edge reset", "PIP mode",
                                   "wall reset", "3D output format", "profile load"};
static_assert(sizeof kChainNames / sizeof kChainNames[0] == ChainCount);

enum Disturb { None, TabClick, WindowButton, CtrlTab, CtrlAltWindow };
const char* const kDisturbNames[] = {"undisturbed", "tab click", "window button", "Ctrl+Tab", "Ctrl+Alt+2"};

constexpr int kDelayMs = 30;  // every reply of the box this late

int pageOf(Chain c)
{
    switch (c) {
    case WarpLine:
    case RawGrid: return MainWindow::WarpPageIdx;
    case BlendReset: return MainWindow::Blend1PageIdx;
    case PipMode: return MainWindow::PipPageIdx;
    case WallReset: return MainWindow::WallPageIdx;
    case Output3d: return MainWindow::OutputPageIdx;
    default: return MainWindow::SystemPageIdx;
    }
}

QList<QByteArray> withoutPolls(const QList<QByteArray>& packets)
{
    QList<QByteArray> out;
    for (const QByteArray& p : packets)
        if (codeOf(p) != cmd::StatusPoll)
            out << p;
    return out;
}

QStringList described(const QList<QByteArray>& packets)
{
    QStringList out;
    for (const QByteArray& p : packets)
        out << describe(p);
    return out;
}

struct Outcome {
    QList<QByteArray> chain;  // the chain's commands
    QList<QByteArray> entry;  // the page entry of the page shown afterwards
};

// One window and one box: connected, on the chain's page, ready to start it.
class Row {
public:
    explicit Row(Chain c)
        : c(c), rig([](BoxSim& b) {
              b.setModelFlags(0x14);
              b.store().warpGridType[0] = 5;  // a grid with line modes
              for (uint16_t& w : b.store().blendEdges[0].width)
                  w = 300;  // edges the reset takes to 0
          })
    {
    }

    bool open()
    {
        if (!rig.open(pageOf(c)))
            return false;
        // What the chain needs set up first, then a box that answers late.
        if (c == WarpLine && !(rig.h.click(QStringLiteral("RBHLine")) && rig.idle()))
            return false;
        if (c == RawGrid && !(rig.h.click(QStringLiteral("BtnGrid")) && rig.idle()))
            return false;
        BoxSim::Faults late;
        late.delayMs = kDelayMs;
        rig.sim.run([late](BoxSim& b) { b.setFaults(late); });
        rig.sim.clearLog();
        return true;
    }

    // The user's click that starts the chain.
    bool start()
    {
        switch (c) {
        case WarpLine: return rig.h.click(QStringLiteral("BtnMoveRight"));
        case RawGrid:
            return rig.h.dragScrollBar(QStringLiteral("SBGridX"), 70);
        case BlendReset: return rig.h.click(QStringLiteral("BtnEdgeReset"));
        case PipMode: return rig.h.click(QStringLiteral("BtnPIP9"));
        case WallReset: return rig.h.click(QStringLiteral("BtnReset"));
        case Output3d: return rig.h.clickRadioItem(QStringLiteral("RB3DOutput"), 1);
        default: return rig.h.click(QStringLiteral("BtnLdPF2"));
        }
    }

    void disturb(Disturb d)
    {
        QTabWidget* tabs = rig.h.main().pageControl();
        switch (d) {
        case TabClick: {
            QTabBar* bar = tabs->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(MainWindow::PicturePageIdx).center());
            break;
        }
        case WindowButton: rig.h.click(QStringLiteral("BtnWin2")); break;
        case CtrlTab: QTest::keyClick(tabs->currentWidget(), Qt::Key_Tab, Qt::ControlModifier); break;
        case CtrlAltWindow:
            QTest::keyClick(tabs->currentWidget(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
            break;
        default: break;
        }
    }

    // Nothing runs, nothing is on its way, and the window is the user's again.
    bool settled()
    {
        Session& s = rig.h.session();
        MainWindow& w = rig.h.main();
        return s.waitUntil([&] { return !(s.linkFlags & lf::WaitDialog) && w.isEnabled(); }, 10000) && rig.idle();
    }

    const Chain c;
    PageRig rig;
};

} // namespace

class TestChainEnd : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        GuiHarness::quickTimings();
        tunables().holdShortMs = tunables().holdLongMs = 0;
        tunables().pipModeWaitMs = 300;
    }
    void runsToItsEnd_data();
    void runsToItsEnd();

private:
    Outcome reference(Chain c);
    QHash<int, Outcome> m_reference;
};

// The chain undisturbed, then the Picture page shown when all is quiet.
Outcome TestChainEnd::reference(Chain c)
{
    if (m_reference.contains(c))
        return m_reference.value(c);
    Outcome o;
    Row row(c);
    if (!row.open() || !row.start() || !row.settled()) {
        qWarning("reference: the chain did not end");
        return o;
    }
    o.chain = withoutPolls(row.rig.sim.received());
    row.rig.sim.clearLog();
    row.disturb(TabClick);
    if (!row.settled()) {
        qWarning("reference: the entry did not end");
        return {};
    }
    o.entry = withoutPolls(row.rig.sim.received());
    m_reference.insert(c, o);
    return o;
}

void TestChainEnd::runsToItsEnd_data()
{
    QTest::addColumn<int>("chain");
    QTest::addColumn<int>("disturb");
    for (int c = 0; c < ChainCount; ++c)
        for (int d : {TabClick, WindowButton, CtrlTab, CtrlAltWindow})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kChainNames[c]), QLatin1String(kDisturbNames[d]))))
                << c << d;
}

void TestChainEnd::runsToItsEnd()
{
    QFETCH(int, chain);
    QFETCH(int, disturb);
    const Chain c = Chain(chain);
    const Outcome ref = reference(c);
    QVERIFY2(!ref.chain.isEmpty() && !ref.entry.isEmpty(), "the undisturbed chain did not run");

    Row row(c);
    QVERIFY(row.open());
    Session& s = row.rig.h.session();
    QTabWidget* tabs = row.rig.h.main().pageControl();
    QVERIFY(row.start());
    // The first moment the user can reach the window while the chain runs.
    MainWindow& w = row.rig.h.main();
    auto reachable = [&] { return s.dialogueStep != 0 && w.isEnabled() && Messages::openCount() == 0; };
    QVERIFY2(s.waitUntil(reachable, 5000), "the chain never left the window usable");
    const QString busyBefore = row.rig.h.main().statusLine()->text();
    row.disturb(Disturb(disturb));
    const bool tabChange = disturb == TabClick;
    if (tabChange)
        QCOMPARE(tabs->currentIndex(), int(MainWindow::PicturePageIdx));
    QVERIFY(row.settled());

    // Every command of the chain in order, then the entry of the page shown.
    const QList<QByteArray> expected = tabChange ? ref.chain + ref.entry : ref.chain;
    QCOMPARE(described(withoutPolls(row.rig.sim.received())), described(expected));
    QCOMPARE(withoutPolls(row.rig.sim.received()), expected);
    // The store is the box's, and the window as it was.
    const QString differs = mixedElement(s.store, nullptr, row.rig.sim.store());
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QCOMPARE(tabs->currentIndex(), tabChange ? int(MainWindow::PicturePageIdx) : pageOf(c));
    QCOMPARE(s.store.activeWindow, 0u);
    QVERIFY(row.rig.h.main().layouts().windowButton(0)->isChecked());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(row.rig.h.main().isEnabled());
    if (disturb == WindowButton || disturb == CtrlAltWindow) {
        const QString said = row.rig.h.main().statusLine()->text();
        QVERIFY2(said.contains(QLatin1String("busy")) && said != busyBefore, qPrintable(said));
    }
}

QTEST_MAIN(TestChainEnd)
#include "test_chain_end.moc"
