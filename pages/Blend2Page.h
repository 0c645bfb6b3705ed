#pragma once
// "Blend 2": point-wise blending of the active window: a black-level offset
// for nine zones (red, green, blue each), eight corner points of the blend
// area and eight points of an edge mask, with a picture of all three.
#include "pages/Page.h"

#include <array>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace mx {

class BlendView;
class ScrollBar;

class Blend2Page : public Page {
    Q_OBJECT
public:
    explicit Blend2Page(PageHost& main);
    void onShow() override;
    void refresh() override;
    void applyModelLayout() override;

    BlendView* view() const { return m_view; }

private:
    struct Axis {
        ScrollBar* bar = nullptr;
        QLabel* text = nullptr;
        int centre = 0;  // the text shows position - centre
    };

    void buildOffset();
    void buildPoints(bool corner);
    Axis addAxis(QWidget* parent, const char* bar, const char* text, const QString& caption, int y, int maximum,
                 int centre, int initial);

    void onZoneClicked(int tag);
    void onOffsetEnd(int channel);
    void onPointClicked(bool corner, int tag);
    void onPointEnd(bool corner, int axis);
    void showZone();
    void showPoint(bool corner);
    void onPicked(int group, int tag);

    std::array<QRadioButton*, 9> m_zone{};
    std::array<QRadioButton*, 8> m_corner{};
    std::array<QRadioButton*, 8> m_mask{};
    std::array<Axis, 3> m_offset{};
    std::array<Axis, 2> m_cornerAxis{};
    std::array<Axis, 2> m_maskAxis{};
    QGroupBox* m_offsetGroup = nullptr;
    QGroupBox* m_cornerGroup = nullptr;
    BlendView* m_view = nullptr;
};

} // namespace mx
