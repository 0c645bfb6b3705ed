#pragma once
// Pages that are still stand-ins: they carry the controls the main window's
// layout rules name, and the page entry, so switching pages works already.
#include "pages/OutputPage.h"
#include "pages/Page.h"
#include "pages/PicturePage.h"

class QComboBox;

namespace mx {

class RadioGroup;
class ScrollBar;

class WarpPage : public Page {
    Q_OBJECT
public:
    explicit WarpPage(MainWindow& main);
};

} // namespace mx
