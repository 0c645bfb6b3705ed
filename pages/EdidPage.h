#pragma once
// "EDID": for every input that feeds the edited window, the display
// identification the box presents to the source there: a preset timing, or
// a custom width, height and (on some models) refresh rate.
#include "pages/Page.h"

#include <QStringList>

#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace mx {

class ScrollBar;
struct EdidEntry;

namespace edid {

// The seven input groups, in the order of their controls' numbers.
enum Group { G1, G2, G3, G4, G5, G3M, G4M, GroupCount };

// Preset lists: A (14 items), B (17 items: A's first 13 and three 120 Hz
// timings) and C (the VGA group, 6 items); "Customize" is last in each.
const QStringList& listA();
const QStringList& listB();
const QStringList& listC();
const QStringList& refreshItems();

// The VGA list stores and sends the matching index of list B.
int vgaPresetOfItem(int item);
int vgaItemOfPreset(int preset);

// The window whose entries the page edits: the active one, or on the
// paired-window variant the even window of its pair.
int recordWindow(int activeWindow, uint8_t modelFlags);
// The entry (input port) of the record window that a group edits.
int entryOfGroup(int group, uint8_t modelFlags);
// Whether the model layout and the captions show the group for window p.
bool groupShown(int group, uint8_t modelFlags, int activeWindow);
// The group's caption for window p; empty where the caption is left as it is.
QString caption(int group, uint8_t modelFlags, int activeWindow);

} // namespace edid

class EdidPage : public Page {
    Q_OBJECT
public:
    explicit EdidPage(PageHost& main);

    // TABEDIDShow: refresh under the guard, then the entry chain on the
    // warp/blend models.
    void onShow() override { standardShow(0xB0); }
    // RefreshEdidPage.
    void refresh() override;
    void applyModelLayout() override;

private:
    struct Controls {
        QGroupBox* box = nullptr;
        QComboBox* preset = nullptr;
        QPushButton* apply = nullptr;
        QLabel* widthText = nullptr;
        QLabel* heightText = nullptr;
        ScrollBar* width = nullptr;
        ScrollBar* height = nullptr;
        QComboBox* refresh = nullptr;  // groups 1..5 only
    };

    void buildGroup(int g);
    EdidEntry& entry(int g);
    bool onCustom(int g) const;
    void setCustomEnabled(int g, bool on);
    void setCaptions();

    void onPresetChosen(int g, int item);
    void onBarChanged(int g, bool isWidth, int position);
    void onBarEnd(int g, bool isWidth);
    void onRefreshChosen(int g, int item);
    void onApply(int g);

    std::array<Controls, edid::GroupCount> m_groups{};
    bool m_refreshing = false;
};

} // namespace mx
