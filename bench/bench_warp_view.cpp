// The warp picture while an arrow key is held: one point moves a step per
// echo; and while a point is dragged: it is drawn where the pointer is, at
// every pointer move. Repainting only what changed is measured next to
// repainting the whole picture for the same moves, in one run (17x9 grid,
// corners, WALL frame, a 17x9 point dragged).
#include "pages/WarpView.h"
#include "protocol/Session.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace mx;

namespace {

struct Figures {
    double partialUs = 0, fullUs = 0, dirtyShare = 0;
};

Figures measure(Session& s, WarpView& view, uint8_t type, bool corner, int frames, bool drag = false)
{
    SettingsStore& st = s.store;
    st.warpGridType[0] = type;
    st.tool[0].cornerMode = corner ? 1 : 0;
    st.tool[0].warpColumn = 8;
    st.tool[0].warpRow = 4;
    view.storeChanged();
    view.repaint();
    Figures f;
    for (int pass = 0; pass < 2; ++pass) {
        const bool partial = pass == 0;
        double dirty = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < frames; ++i) {
            // The echo of a move right, then back, so the scale never changes.
            const int d = (i / 8) % 2 ? -8 : 8;
            if (drag) {
                // The pointer about a pixel (six warp units) on per move, to and fro on a slant.
                auto wave = [](int k) { return k % 48 < 24 ? k % 48 : 48 - k % 48; };
                WarpView::Preview p;
                p.kind = WarpView::Preview::Kind::Point;
                p.index = 4 * 17 + 8;
                p.value = {uint16_t(600 + 6 * wave(i)), uint16_t(600 + 6 * wave(i + 12))};
                view.setPreview(p);
            } else if (corner)
                st.warpCorners[0][1].x = uint16_t(st.warpCorners[0][1].x + d);
            else if (type == 7)
                st.warpCurve[0][2].x = uint16_t(st.warpCurve[0][2].x + d);
            else
                st.warpGrid[0][4 * 17 + 8].x = uint16_t(st.warpGrid[0][4 * 17 + 8].x + d);
            if (!drag)
                view.storeChanged();  // (a preview repaints what it moved itself)
            int area = 0;
            for (const QRect& r : view.lastDirty())
                area += r.width() * r.height();
            dirty += double(area) / (view.width() * view.height());
            if (partial)
                view.repaint(view.lastDirty());
            else
                view.repaint();
        }
        const double us = double(t.nsecsElapsed()) / 1000.0 / frames;
        (partial ? f.partialUs : f.fullUs) = us;
        f.dirtyShare = dirty / frames;
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Session s;
    s.store.resetAllWindows();
    s.store.setModelFlags(0x14);
    s.store.window[0].outputTiming = 3;
    WarpView view(s);
    view.resize(346, 356);
    view.show();
    QApplication::processEvents();
    const int frames = 2000;
    std::printf("warp picture, %d moves each, %dx%d\n", frames, view.width(), view.height());
    std::printf("%-8s %12s %12s %8s %12s\n", "shape", "partial us", "full us", "ratio", "dirty share");
    struct Case {
        const char* name;
        uint8_t type;
        bool corner;
        bool drag;
    };
    for (const Case& c : {Case{"17x9", 5, false, false}, Case{"2x2", 1, true, false}, Case{"WALL", 7, false, false},
                          Case{"drag", 5, false, true}}) {
        const Figures f = measure(s, view, c.type, c.corner, frames, c.drag);
        std::printf("%-8s %12.1f %12.1f %8.2f %11.1f%%\n", c.name, f.partialUs, f.fullUs, f.fullUs / f.partialUs,
                    100.0 * f.dirtyShare);
    }
    return 0;
}
