#pragma once
// The "System" page: the ten profiles kept in the box, the box's network
// setup, box ID, the resets and reboot, and the firmware identification
// texts.
#include "pages/Page.h"

class QLabel;
class QRadioButton;

namespace mx {

class ScrollBar;

class SystemPage : public Page {
    Q_OBJECT
public:
    explicit SystemPage(PageHost& main);
    // TabSystemShow: while connected, the box ID bar from the store, then the page entry.
    void onShow() override;
    void refresh() override;

private:
    void buildProfiles();
    void buildActions();
    // A task that needs the box: false (after telling the user) when no box is connected.
    bool requireLink();
    // As a click on the Connect/Disconnect button while connected.
    void disconnectAsLinkButton();

    void onLoadProfile(int tag);
    void onSaveProfile(int tag);
    void onSetNet();
    void onAllReset();
    void onReboot();
    void onFactoryReset();
    void onBoxIdEnd();

    ScrollBar* m_boxId = nullptr;
    QLabel* m_boxIdText = nullptr;
    QRadioButton* m_dhcp = nullptr;
};

} // namespace mx
