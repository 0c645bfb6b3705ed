#pragma once
// "Picture": input, scaling, picture adjustments, rotation, 3D input format
// and audio of the active window.
#include "model/ValueNames.h"
#include "pages/Page.h"

#include <QList>
#include <QRect>
#include <QStringList>

#include <array>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace mx {

class RadioGroup;
class ScrollBar;


// A 3D format change (mnemonic "3DI" or "3DO" with the item): unless a
// refresh runs, sends it, starts the re-read of the window's wall and PIP
// records and holds the window for holdMs. False when nothing was sent.
bool sendFormatAndReread(Session& s, const char* mnemonic, int item, int holdMs);

class PicturePage : public Page {
    Q_OBJECT
public:
    explicit PicturePage(PageHost& main);

    void onShow() override;
    void refresh() override;
    void applyModelLayout() override;
    void setInputLabels(int w) override;

private:
    // The adjustment bars, in the order of kBars.
    enum BarId { Bri, Con, Xha, Hue, Xat, Rgn, Ggn, Bgn, Vol, BarCount };

    void buildAdjustments();
    void buildChoices();
    RadioGroup* addGroup(const char* name, const QString& title, const QStringList& items, int columns, const QRect& at,
                         void (PicturePage::*handler)(int));
    void buildRotation();
    void addBar(BarId id, QWidget* parent, int y);

    // OnChange: the text always, the store only for the user's changes.
    void onBarChanged(BarId id, int position);
    // End of a scroll: one command with the final position.
    void onBarEnd(BarId id);
    uint8_t* barField(BarId id);
    bool gainsMapped();
    bool movedByCode();

    void onColourChosen(int item);
    // Why the gains are grey in the other colour modes.
    QString customOnly() const;
    void onScalingClicked(int item);
    void onRotationClicked(int tag);
    void onImageClicked(int tag);
    void onAudioClicked(int item);
    void onInputClicked(int item);
    void on3dInputClicked(int item);
    void showRotation(int tag);
    void refreshRotation(int rotation);
    // The stored input code of window w, as the input list shows it.
    uint8_t& inputCodeField(int w);

    std::array<ScrollBar*, BarCount> m_bars{};
    std::array<QLabel*, BarCount> m_texts{};
    QComboBox* m_colour = nullptr;
    RadioGroup* m_input = nullptr;
    RadioGroup* m_scaling = nullptr;
    RadioGroup* m_3dInput = nullptr;
    RadioGroup* m_audio = nullptr;
    QGroupBox* m_volume = nullptr;
    QButtonGroup* m_rotButtons = nullptr;
    std::array<QToolButton*, 6> m_rot{};
    QGroupBox* m_rotRadios = nullptr;
    std::array<QRadioButton*, 6> m_rotRadio{};
    int m_layoutDepth = 0;  // model layout under way: bars it clamps do not store
};

} // namespace mx
