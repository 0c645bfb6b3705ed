#pragma once
// "Blend 1": the soft-edge blending of the active window's output: the width
// and shift of the blend zone at each edge, the gamma of the blend ramp
// (transition, gain, offset) and the colour gain and offset of the blended
// area, with reset buttons, the box's blend marker and a picture of the zones.
#include "pages/Page.h"
#include "protocol/BlendChains.h"

#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;

namespace mx {

class BlendView;
class ScrollBar;

class Blend1Page : public Page {
    Q_OBJECT
public:
    explicit Blend1Page(PageHost& main);
    void onShow() override;
    void refresh() override;

    BlendView* view() const { return m_view; }

private:
    struct Slot {
        BlendItem item;
        int index;
        ScrollBar* bar = nullptr;
        QLabel* text = nullptr;
    };

    void buildEdges();
    void buildGamma();
    void buildColour();
    // A bar of the page with its value text; returns the slot's number.
    int addBar(QWidget* parent, BlendItem item, int index, const char* bar, const char* text, const QString& caption,
               int y, int minimum, int maximum, int initial, int barWidth);
    QPushButton* addReset(QWidget* parent, const char* name, BlendReset group, int x, int y);

    void onChanged(int slot, int position);
    void onEnd(int slot);
    // The opposite widths together stay within the output size.
    void widthRule(Slot& s, int position);
    // The output's width (left, right) or height (top, bottom) in pixels.
    int outputLimit(int edge);
    // The bar at its stored value and its text (its change handler runs).
    void showStored(Slot& s);
    void onReset(BlendReset group);
    bool refreshing();

    QList<Slot> m_slots;
    QCheckBox* m_marker = nullptr;
    BlendView* m_view = nullptr;
};

// Texts of the gamma bars: the transition with one decimal (2.2 for 220),
// the offset in the shortest form (2.2 for 220, 2.21 for 221).
QString transitionText(int position);
QString biasText(int position);

} // namespace mx
