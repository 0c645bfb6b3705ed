// A point of the 17x9 warp grid dragged in the real window (offscreen)
// against a simulated box that answers every command 20 ms late: 300
// pointer moves over 3 s. Printed: the commands sent, the most commands on
// the wire at once, the median time from a pointer position to the box
// holding it next to one x+y exchange measured in the same run, and whether
// the box ends where the pointer ended.
#include "support/BoxRig.h"

#include "pages/WarpPage.h"
#include "pages/WarpView.h"
#include "protocol/WarpDrag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace mx;
using mx::test::BoxRig;

namespace {

constexpr int kMoves = 300;
constexpr int kMoveEveryMs = 10;
constexpr int kBoxMs = 20;
constexpr int kWaitMs = 10000;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void mouse(WarpView* view, QEvent::Type type, const QPointF& at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

bool same(const Point16& a, const Point16& b) { return a.x == b.x && a.y == b.y; }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::GuiHarness::quickTimings();
    BoxRig rig([](BoxSim& b) {
        b.setModelFlags(0x14);
        b.store().warpGridType[0] = 5;
    });
    if (!rig.onPage(MainWindow::WarpPageIdx)) {
        std::fprintf(stderr, "the window did not reach the warp page\n");
        return 1;
    }
    BoxSim::Faults late;
    late.delayMs = kBoxMs;
    rig.sim.run([late](BoxSim& b) { b.setFaults(late); });
    Session& s = rig.s();
    auto* page = qobject_cast<WarpPage*>(rig.h.main().page(MainWindow::WarpPageIdx));
    WarpView* view = page->view();
    WarpDrag& drag = page->drag();

    // What is on the wire, and what the box says it holds.
    int inFlight = 0, mostInFlight = 0, warpCommands = 0;
    Point16 held{600, 600};
    QElapsedTimer clock;
    clock.start();
    struct Sample {
        Point16 at;
        qint64 ns;
        double lagMs = -1;
    };
    std::vector<Sample> samples;
    size_t firstOpen = 0;
    QObject::connect(&s, &Session::packetSent, &app, [&](const QByteArray& p) {
        mostInFlight = std::max(mostInFlight, ++inFlight);
        const uint32_t c = codeOf(p);
        if (c == 0x62A3 || c == 0x62A4)
            ++warpCommands;
    });
    QObject::connect(&s, &Session::packetArrived, &app, [&](const QByteArray& r) {
        --inFlight;
        const uint32_t c = codeOf(r);
        if ((c != 0x62A3 && c != 0x62A4) || r.size() < 10)
            return;
        const uint16_t v = uint16_t(uint8_t(r[8]) | uint8_t(r[9]) << 8);
        (c == 0x62A3 ? held.x : held.y) = v;
        // Every position the box now holds, and every earlier one it skipped past.
        for (size_t i = firstOpen; i < samples.size(); ++i)
            if (samples[i].lagMs < 0 && same(samples[i].at, held)) {
                samples[i].lagMs = double(clock.nsecsElapsed() - samples[i].ns) / 1e6;
                firstOpen = i + 1;
            }
    });

    // One x+y exchange: the pacer moving the point to a new place from rest.
    std::vector<double> exchanges;
    const WarpChains::PointRef ref{0, warp::Target::Grid, 0};
    for (int k = 0; k < 20; ++k) {
        drag.startPoint(ref, WarpChains::Adjust::Point);
        const Point16 from = drag.startValue();
        const qint64 t0 = clock.nsecsElapsed();
        drag.aim({uint16_t(from.x + (k % 2 ? -3 : 3)), uint16_t(from.y + (k % 2 ? -2 : 2))});
        drag.finish();
        if (!s.waitUntil([&] { return !drag.active(); }, kWaitMs))
            return 1;
        exchanges.push_back(double(clock.nsecsElapsed() - t0) / 1e6);
    }
    if (!rig.clear())
        return 1;
    held = s.store.warpGrid[0][0];
    mostInFlight = inFlight = warpCommands = 0;

    // The drag: most of a loop around the point at 100 moves a second, so
    // that it ends away from where it began.
    const QPointF at = view->pointPosition(8, 4);
    mouse(view, QEvent::MouseButtonPress, at);
    if (!s.waitUntil([&] { return s.repliesOwed() == 0; }, kWaitMs))
        return 1;
    held = s.store.warpGrid[0][76];
    const qint64 start = clock.nsecsElapsed();
    QPointF last = at;
    for (int i = 1; i <= kMoves; ++i) {
        const qint64 due = start + qint64(i) * kMoveEveryMs * 1000000;
        while (clock.nsecsElapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double a = 1.75 * M_PI * i / kMoves;
        last = at + QPointF(40 * std::sin(2 * a), 30 * std::sin(a));
        if (i < kMoves)
            mouse(view, QEvent::MouseMove, last);
        else
            mouse(view, QEvent::MouseButtonRelease, last);
        const Point16 aimed = drag.aimed();
        if (samples.empty() || !same(samples.back().at, aimed))
            samples.push_back({aimed, clock.nsecsElapsed()});
    }
    const Point16 pointer = drag.aimed();
    const double dragMs = double(clock.nsecsElapsed() - start) / 1e6;
    if (!rig.settled() || !s.waitUntil([&] { return !drag.active(); }, kWaitMs))
        return 1;
    const Point16 box = rig.sim.store().warpGrid[0][76];

    std::vector<double> lags;
    for (const Sample& m : samples)
        if (m.lagMs >= 0)
            lags.push_back(m.lagMs);
    const double lag = median(lags), exchange = median(exchanges);
    std::printf("warp drag: %d pointer moves over %.1f s, box answering each command %d ms late (17x9 point)\n",
                kMoves, dragMs / 1000, kBoxMs);
    std::printf("%-34s %10d\n", "commands sent (x and y)", warpCommands);
    std::printf("%-34s %10zu (%zu reached the box)\n", "positions of the pointer", samples.size(), lags.size());
    std::printf("%-34s %10d\n", "most commands in flight", mostInFlight);
    std::printf("%-34s %10.1f ms\n", "median lag, pointer to box", lag);
    std::printf("%-34s %10.1f ms\n", "one x+y exchange", exchange);
    std::printf("%-34s %10.2f (goal <= 1.20)\n", "ratio", exchange > 0 ? lag / exchange : 0.0);
    std::printf("%-34s %10s (box %d,%d; pointer %d,%d)\n", "box ends at the pointer",
                same(box, pointer) ? "yes" : "NO", box.x, box.y, pointer.x, pointer.y);
    return same(box, pointer) && mostInFlight == 1 ? 0 : 1;
}
