#pragma once
// "Video Wall": how the active window's picture is cut out for one screen of
// a wall (zoom and pan) and how far each of its four edges overlaps the
// neighbouring screens.
#include "pages/Page.h"

#include <QLineEdit>

#include <array>

class QLabel;

namespace mx {

class ScrollBar;

// The overlap entry beside each overlap bar: up/down step the bar, Enter
// applies the typed value, a double-click resets the edge.
class OverlapEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void stepRequested(int delta);
    void applyRequested();
    void resetRequested();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class WallPage : public Page {
    Q_OBJECT
public:
    explicit WallPage(MainWindow& main);
    void onShow() override { standardShow(0xB0); }
    void refresh() override;
    void applyModelLayout() override;

private:
    enum Edge { Left, Right, Top, Bottom };
    struct OverlapRow {
        ScrollBar* bar = nullptr;
        QLabel* text = nullptr;
        OverlapEdit* edit = nullptr;
    };
    struct ZoomPan {
        ScrollBar* bar = nullptr;
        QLabel* text = nullptr;
    };

    void buildZoomPan();
    void buildOverlap();
    void buildShiftButtons();

    bool refreshing();
    int centre();
    bool windowHasSignal();
    // Texts of an overlap bar: position relative to the centre.
    void showOverlapTexts(int edge);
    // The end of a change of an overlap bar: stored and sent, or refused
    // without a signal (every bar returns to its stored value).
    void overlapAdjust();
    void typedOverlap(int edge);
    void shiftOverlap(int first, int second, int tag);
    // The 0x35 window parameter with the overlaps of the active window's record.
    void sendOverlapBlock(uint8_t subWindowByte);
    void storeOverlapBars();
    void resetWall();
    QString sourceSizeText();

    // Horizontal zoom, vertical zoom, horizontal pan, vertical pan.
    std::array<ZoomPan, 4> m_zoomPan{};
    std::array<OverlapRow, 4> m_overlap{};
    QLabel* m_res = nullptr;
};

} // namespace mx
