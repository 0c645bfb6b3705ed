#pragma once
// "Sub Win Setting": each sub window of the active window's PIP layout, its
// input, aspect ratio, rotation, the four overlap edges and its colour. The
// tabs at the bottom choose the sub window.
#include "pages/Page.h"

#include <array>

class QGroupBox;
class QLabel;
class QTabBar;

namespace mx {

class OverlapEditor;
class RadioGroup;
class ScrollBar;

class SubWinPage : public Page {
    Q_OBJECT
public:
    explicit SubWinPage(PageHost& main);
    void onShow() override;
    // The whole page: the tabs for the mode and the selected sub window.
    void refresh() override;
    void applyModelLayout() override;
    void setInputLabels(int w) override;

    // The tabs for the active window's PIP mode, with the selected sub window
    // chosen. storeSelection: the user changed the mode, so a selection the
    // new mode does not offer is put back to the first sub window in the
    // store too; a page refresh leaves the store as it is.
    void rebuildTabs(bool storeSelection);
    // The controls of the sub window whose tab is selected.
    void refreshSubWindow();
    // The selected sub window (0..2), as the tabs show it.
    int subWindow() const;

private:
    void buildChoices();
    void buildOverlap();
    void buildColour();

    void onTabChanged(int index);
    void onSourceClicked(int item);
    void onRatioClicked(int item);
    void onRotationClicked(int item);
    void onColourChanged(int tag, int position);
    void onColourEnd(int tag);

    bool refreshing();
    int mode();
    // Status block of sub window t (block t + 1 of the window's status).
    const uint8_t* subStatus(int t);
    bool subHasSignal();
    // The source height the box works with: both fields of an interlaced
    // source when the sub window is turned.
    int effectiveHeight(int t);
    void sendOverlap();
    void enableTurns();
    // A multi-window mode as its button names it, in quotes.
    static QString modeName(int m);

    QTabBar* m_tabs = nullptr;
    int m_tabUpdating = 0;
    RadioGroup* m_source = nullptr;
    RadioGroup* m_ratio = nullptr;
    RadioGroup* m_rotation = nullptr;
    QGroupBox* m_overlapGroup = nullptr;
    std::array<QWidget*, 4> m_shift{};  // the picture's shift buttons
    OverlapEditor* m_overlap = nullptr;
    QLabel* m_res = nullptr;
    std::array<ScrollBar*, 5> m_colour{};
    std::array<QLabel*, 5> m_colourText{};
    bool m_turnsByModel = false;  // the model offers the 90 and 270 turns
};

} // namespace mx
