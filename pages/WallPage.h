#pragma once
// "Video Wall": how the active window's picture is cut out for one screen of
// a wall (zoom and pan) and how far each of its four edges overlaps the
// neighbouring screens.
#include "pages/OverlapEditor.h"
#include "pages/Page.h"

#include <array>

class QLabel;

namespace mx {

class ScrollBar;

class WallPage : public Page {
    Q_OBJECT
public:
    explicit WallPage(PageHost& main);
    void onShow() override { standardShow(0xB0); }
    void refresh() override;
    void applyModelLayout() override;

private:
    enum Edge { Left = OverlapEditor::Left, Right, Top, Bottom };
    struct ZoomPan {
        ScrollBar* bar = nullptr;
        QLabel* text = nullptr;
    };

    void buildZoomPan();
    void buildOverlap();
    void buildShiftButtons();

    bool refreshing();
    bool windowHasSignal();
    // The 0x35 window parameter with the overlaps of the active window's record.
    void sendOverlapBlock(uint8_t subWindowByte);
    void resetWall();
    QString sourceSizeText();

    // Horizontal zoom, vertical zoom, horizontal pan, vertical pan.
    std::array<ZoomPan, 4> m_zoomPan{};
    OverlapEditor* m_overlap = nullptr;
    QLabel* m_res = nullptr;
};

} // namespace mx
