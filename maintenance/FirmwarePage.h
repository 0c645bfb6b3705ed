#pragma once
// The "Firmware Update" page: the image file with its date, size and byte
// sum, the transfer's progress and the hidden diagnostic group. It is the
// transfer's display (FirmwareUi); the transfer itself is the engine's.
// The firmware group moves into the K306 panel in that layout, so every
// control of the transfer lives inside it.
#include "pages/Page.h"
#include "protocol/FirmwareUi.h"

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace mx {

class FirmwarePage : public Page, public FirmwareUi {
    Q_OBJECT
public:
    explicit FirmwarePage(PageHost& main);
    void onShow() override;
    QGroupBox* firmwareGroup() const { return m_group; }
    // The file OpenDialog1 holds (empty until one was chosen).
    QString fileName() const { return m_fileName; }

    // Tests answer the file dialog here (empty = cancelled).
    std::function<QString()> chooseFile;

    // ---- FirmwareUi
    void showProgress(int minimum, int maximum, int position, const QString& text) override;
    void setBarColour(uint32_t bgr) override;
    void setStartButton(bool enabled) override;
    void setStartCaption(const QString& caption) override;
    void setPagesEnabled(bool enabled) override;
    void showFileInfo(const QDateTime& modified, qint64 size, uint32_t sum) override;
    bool diagnostics() override;
    bool checkOnly() override;
    void showChannels(const QStringList& texts) override;
    void log(const QString& line) override;

private:
    void loadClicked();
    void startClicked();

    QGroupBox* m_group;
    QLineEdit* m_file;
    QLabel* m_date;
    QLabel* m_size;
    QLabel* m_cks;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QPushButton* m_start;
    QGroupBox* m_debug;
    QLabel* m_channels[4];
    QCheckBox* m_check;
    QString m_fileName;
};

} // namespace mx
