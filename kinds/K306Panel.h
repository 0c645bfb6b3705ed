#pragma once
// The reduced panel of the four-output K306, shown in place of the pages and
// the window selector in that layout: power, the four HDMI outputs, the
// input's EDID, the input and link state, the box's network settings (and
// the firmware group, which the main window moves in).
#include "protocol/K306.h"

#include <QGroupBox>
#include <QList>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace mx {

class PageHost;
class ScrollBar;

class K306Panel : public QGroupBox, public K306Ui {
    Q_OBJECT
public:
    K306Panel(PageHost& main, QWidget* parent = nullptr);
    PageHost& main() { return m_main; }

    // ---- K306Ui
    void showK306Status() override;
    void refreshK306Panel() override;
    void showK306Network() override;
    void showK306Identity(const QString& model, const QString& version) override;
    void ispHint() override;

private:
    void buildOutputs();
    void buildEdid();
    void buildStatus();

    // The control handlers.
    void powerBtn1Click();   // "Power On" shown: switches the box off
    void powerBtn2Click();   // "Power Off" shown: switches it on
    void cbTxEnClick(int output);
    void cbK306EdidChange();
    void btnK306EdidSetClick();
    void sbK306EdidWChange(int position);
    void sbK306EdidHChange(int position);
    void bSetNet1Click();

    void paintShapes(bool fromStatus);
    void setCustomEnabled(bool enabled);
    void setBoxControlsEnabled(bool enabled);
    K306Handler& handler();

    PageHost& m_main;
    QButtonGroup* m_powerGroup = nullptr;
    QToolButton* m_power1 = nullptr;
    QToolButton* m_power2 = nullptr;
    std::array<QFrame*, 4> m_shapes{};
    std::array<QCheckBox*, 4> m_enable{};
    std::array<QCheckBox*, 4> m_cec{};
    QComboBox* m_edid = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_width = nullptr;
    QLabel* m_height = nullptr;
    ScrollBar* m_barW = nullptr;
    ScrollBar* m_barH = nullptr;
    QLabel* m_mode = nullptr;
    QLabel* m_res = nullptr;
    QLabel* m_hdcpColour = nullptr;
    QLabel* m_version = nullptr;
    QList<QWidget*> m_boxControls;  // what acts on the box: usable only while the link is up
    QRadioButton* m_dhcp = nullptr;
    QRadioButton* m_static = nullptr;
};

} // namespace mx
