#pragma once
// "PIP Setting": how many pictures the active window shows and how they are
// arranged (the PIP mode), with the size and position of the inset picture.
#include "pages/Page.h"

#include <array>

class QButtonGroup;
class QComboBox;
class QLabel;
class QToolButton;

namespace mx {

class ScrollBar;
class SubWinPage;

class PipPage : public Page {
    Q_OBJECT
public:
    static constexpr int kModes = 11;

    explicit PipPage(PageHost& main);
    void onShow() override;
    void refresh() override;

    QToolButton* modeButton(int mode) const { return m_mode[size_t(mode)]; }

private:
    enum BarId { Size, XPos, YPos, BarCount };

    void buildModes();
    void buildBars();
    // A mode button (with the wait for the box and the re-read) or the
    // off-screen mode list (without).
    void onModeChosen(int mode, bool fromButton);
    void onBarEnd(BarId id);
    void enableModes();
    SubWinPage* subWinPage();

    std::array<QToolButton*, kModes> m_mode{};
    QButtonGroup* m_modeGroup = nullptr;
    QComboBox* m_display = nullptr;
    std::array<ScrollBar*, BarCount> m_bars{};
    std::array<QLabel*, BarCount> m_texts{};
};

} // namespace mx
