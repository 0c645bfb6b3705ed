#pragma once
// "Customixe Output Setting": width, height and refresh rate of a custom
// output timing. The box follows every accepted change while the dialog is
// open; a change the output cannot carry (over 600 MHz) is refused silently.
#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace mx {

class ScrollBar;
class Session;

class CusOutput : public QDialog {
    Q_OBJECT
public:
    CusOutput(Session& session, QWidget* parent = nullptr);

    // The values while the dialog is open (W, H, R); the caller loads them
    // before showing it and reads them back when it closes.
    uint16_t cusWidth = 800;
    uint16_t cusHeight = 600;
    uint8_t cusRate = 60;

    ScrollBar* widthBar() const { return m_width; }
    ScrollBar* heightBar() const { return m_height; }
    QComboBox* rateList() const { return m_rate; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Controls from W, H, R; a width or height outside its bar becomes the bar's.
    void loadControls();
    void onWidthChanged(int position);
    void onWidthEnd();
    void onHeightEnd();
    void onRateChosen(int item);

    Session& m_session;
    ScrollBar* m_width = nullptr;
    ScrollBar* m_height = nullptr;
    QLabel* m_widthText = nullptr;
    QLabel* m_heightText = nullptr;
    QComboBox* m_rate = nullptr;
};

} // namespace mx
