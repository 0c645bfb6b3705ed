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

// "PIP Setting": its mode list also lives in the off-screen group.
class PipPage : public Page {
    Q_OBJECT
public:
    explicit PipPage(MainWindow& main);
    void onShow() override { standardShow(0x30); }

private:
    QComboBox* m_display;
};

// "Sub Win Setting": source, ratio, rotation, overlaps and colour of a sub window.
class SubWinPage : public Page {
    Q_OBJECT
public:
    explicit SubWinPage(MainWindow& main);
    void onShow() override { standardShow(0x30); }
    void setInputLabels(int w) override;

private:
    RadioGroup* m_source;
};

class Blend1Page : public Page {
    Q_OBJECT
public:
    explicit Blend1Page(MainWindow& main) : Page(main) {}
};

class Blend2Page : public Page {
    Q_OBJECT
public:
    explicit Blend2Page(MainWindow& main);
    void onShow() override { standardShow(0xB0); }
};

class EdidPage : public Page {
    Q_OBJECT
public:
    explicit EdidPage(MainWindow& main) : Page(main) {}
    void onShow() override { standardShow(0xB0); }
};

class AboutPage : public Page {
    Q_OBJECT
public:
    explicit AboutPage(MainWindow& main);
    void onShow() override;
};

} // namespace mx
