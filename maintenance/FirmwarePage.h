#pragma once
// The "Firmware Update" page: the image file, the transfer progress and the
// hidden diagnostic group. The firmware group moves into the K306 panel in
// that layout.
#include "pages/Page.h"

class QGroupBox;

namespace mx {

class FirmwarePage : public Page {
    Q_OBJECT
public:
    explicit FirmwarePage(MainWindow& main);
    void onShow() override { standardShow(0xB0); }
    QGroupBox* firmwareGroup() const { return m_group; }

private:
    QGroupBox* m_group;
};

} // namespace mx
