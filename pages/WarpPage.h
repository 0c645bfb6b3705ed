#pragma once
// "Warp Adjust": the grid mode of the active window, selection and moves of
// its warp points (or whole rows and columns), the warp reset, the move
// step, the test pattern and its grid spacing; and the "Raw Grid" mode with
// the cursor and the two levels of the crossing under it. Below the mode
// buttons the warp is drawn as a picture that also selects points and moves
// them by drag and wheel.
#include "pages/Page.h"
#include "protocol/WarpChains.h"
#include "protocol/WarpDrag.h"

#include <array>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;

namespace mx {

class ScrollBar;
class WarpView;

class WarpPage : public Page {
    Q_OBJECT
public:
    explicit WarpPage(PageHost& main);

    void onShow() override;
    void refresh() override;
    bool warpKey(QKeyEvent* e) override;

    // The store changed under the page (echoes, read-backs, selections).
    void warpChanged();
    void rawGridChanged();

    WarpView* view() const { return m_view; }
    WarpDrag& drag() { return *m_drag; }

signals:
    // One drag or wheel turn in the picture, or one move by key or button,
    // that moved a warp point: point P of window W went from one value to
    // another (the box's echo). The page reports it as a change too.
    void warpPointMoved(const mx::WarpChange& change);

private:
    using Dir = WarpChains::Dir;

    void buildModes();
    void buildPointSelect();
    void buildAdjust();
    void buildRawGrid();
    void buildPattern();

    bool refreshing();
    WarpChains& chains();
    // Which group shows: the raw grid's or the warp moves'.
    void showRawGroup(bool raw);
    void pressMode(int type);
    void setLineModesEnabled(bool on);

    void onModeClicked(int type);
    void onRawGridClicked();
    void onCursorClicked(Dir d);
    void onMoveClicked(Dir d, bool shift = false);
    void onResetClicked();
    void onPatternChosen(int index);
    void onGridSpacingChanged(int value);
    void onLevelChanged(int axis, int value);
    void onLevelEnd(int axis);
    // An arrow key in raw-grid mode: the bar one step on, then its end of scroll.
    void stepLevelBar(int axis, int delta);

    // The picture's press and wheel: why they are not taken now (empty: they are).
    QString pressRefusal(bool wheel);
    WarpChains::Adjust currentAdjust() const;
    void onDragStarted();
    void onPointDragged(QPoint offset);
    void onCrossingDragged(int column, int row);
    void onWheelStep(bool horizontal, int notches);
    void onDragEnded();
    // The picture shows what the drag aims at.
    void showAim();
    // A move of a point or line went from one value to another.
    void onPointMoved(const WarpChange& change, bool byKey);
    // A move by key or button is over once the box has echoed it.
    void finishKeyMove();

    // RefreshWarpValues and the picture.
    void refreshWarpValues();
    // RefreshRawGrid and the picture.
    void refreshRawGrid();

    QButtonGroup* m_modeGroup = nullptr;
    std::array<QToolButton*, 9> m_modeButtons{};  // by grid type; 0 = "Raw Grid"
    QToolButton* m_btnGrid = nullptr;
    QGroupBox* m_gbWarpAdjust = nullptr;
    QGroupBox* m_gbGrid = nullptr;
    QRadioButton* m_rbPoint = nullptr;
    QRadioButton* m_rbHLine = nullptr;
    QRadioButton* m_rbVLine = nullptr;
    QLabel* m_lrVal = nullptr;
    QLabel* m_udVal = nullptr;
    QSlider* m_step = nullptr;
    QLabel* m_stepText = nullptr;
    QComboBox* m_pattern = nullptr;
    QSlider* m_gridSpacing = nullptr;
    QLabel* m_gridSpacingText = nullptr;
    std::array<ScrollBar*, 2> m_levelBars{};   // 0 Y, 1 X (by axis)
    std::array<QLabel*, 2> m_levelTexts{};
    QLabel* m_gridPos = nullptr;
    QLabel* m_gridCount = nullptr;
    WarpView* m_view = nullptr;
    WarpDrag* m_drag = nullptr;
    int m_pressedType = 1;
    bool m_keyMoving = false;  // a move by key or button awaits its echo
    WarpChange m_keyMove;
};

} // namespace mx
