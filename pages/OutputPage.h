#pragma once
// "Output": the output timing of the active window (one preset group per
// model class, or a custom timing), HDCP output, deep colour and the 3D
// output format.
#include "pages/Page.h"

#include <QList>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QToolButton;

namespace mx {

class CusOutput;
class RadioGroup;

class OutputPage : public Page {
    Q_OBJECT
public:
    explicit OutputPage(PageHost& main);

    void onShow() override;
    void refresh() override;
    void applyModelLayout() override;
    void setInputLabels(int w) override;

    CusOutput* customDialog() const { return m_dialog; }
    // Runs the custom dialog and returns its result; modal by default. Tests
    // answer it here instead of blocking in exec().
    using DialogRunner = std::function<int(CusOutput&)>;
    void setDialogRunner(DialogRunner runner) { m_runner = std::move(runner); }

private:
    enum { UD, M8, G, GroupCount };
    void buildGroup(int group, const char* groupName, const char* buttonPrefix, int tableSize);
    void onPresetClicked(int tag);
    void onCustomClicked();
    // The custom button takes part in its group's exclusive choice only
    // while a custom timing is in force ("group index 1").
    void setCustomGrouped(bool grouped);
    void pressPreset(int group, int tag);
    void showCustomResolution();
    void onHdcpClicked(int item);
    void onDeepColourClicked(bool checked);
    void on3dOutputClicked(int item);

    std::array<QWidget*, GroupCount> m_groups{};
    std::array<QButtonGroup*, GroupCount> m_buttonGroups{};
    std::array<QList<QToolButton*>, GroupCount> m_buttons;
    QToolButton* m_custom = nullptr;
    QLabel* m_customText = nullptr;
    QLabel* m_unknownTiming = nullptr;  // says so when the box's code is not a button
    RadioGroup* m_hdcp = nullptr;
    QCheckBox* m_deepColour = nullptr;
    RadioGroup* m_3dOutput = nullptr;
    CusOutput* m_dialog = nullptr;
    DialogRunner m_runner;
};

} // namespace mx
