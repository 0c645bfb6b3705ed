#pragma once
// The "System" page: profiles, the box's network setup, box ID and the
// firmware identification texts.
#include "pages/Page.h"

namespace mx {

class SystemPage : public Page {
    Q_OBJECT
public:
    explicit SystemPage(MainWindow& main);
    void onShow() override { standardShow(0xB0); }
};

} // namespace mx
