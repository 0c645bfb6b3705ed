#pragma once
// "About": the product's logo.
#include "pages/Page.h"

namespace mx {

class AboutPage : public Page {
    Q_OBJECT
public:
    explicit AboutPage(PageHost& main);
    void onShow() override;
};

} // namespace mx
