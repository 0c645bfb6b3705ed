#pragma once
// "Information": what the box reports for the active window: the output
// timing and state, and for the main picture and each sub window the
// source's resolution, rates, colour format, depth, HDCP and HDR/HBR.
#include "pages/Page.h"

#include <array>

class QGroupBox;
class QLabel;

namespace mx {

class InfoPage : public Page {
    Q_OBJECT
public:
    explicit InfoPage(PageHost& main);
    void onShow() override;
    void refresh() override;
    void applyModelLayout() override;

    // Whether a status reply has been handled since the link came up: only
    // then are the box's reported settings worth taking over.
    bool statusSinceConnect();

private:
    struct Lines {
        QGroupBox* group = nullptr;
        QLabel* res = nullptr;
        QLabel* detail = nullptr;
    };

    void showOutputMode(int timingIndex, bool odd);
    void showMainPicture(int window, bool odd);
    void showSubWindow(int window, int k);
    // The group caption: "WINDOW n " and the name of the source's input item.
    void captionGroup(int n, const char* inputList, int inputCode);

    Lines m_output;
    std::array<Lines, 4> m_windows{};
};

} // namespace mx
