/*
 * Constructs pages that carry positioned, named controls with no handlers attached: a PIP mode
 * combo in the host's off-screen group, sub-window radio groups with overlap bars, edits and shift
 * buttons, two group boxes for the Blend 2 page, and an About page with a painted logo.
 * setInputLabels and AboutPage::onShow are the only members here that read the session.
 */
#include "pages/StubPages.h"

#include "app/Main.h"
#include "app/Widgets.h"
#include "protocol/Session.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRadioButton>

namespace mx {

// ---------------------------------------------------------------- PIP Setting

PipPage::PipPage(MainWindow& main) : Page(main)
{
    // The group's parent is the main window's off-screen group, not this page. The combo is
    // reached through its object name.
    auto* mode = new QGroupBox(QStringLiteral("Mode"), main.offscreenGroup());
    mode->setGeometry(8, 20, 200, 56);
    m_display = new QComboBox(mode);
    m_display->setObjectName(QStringLiteral("CBPIPDisplay"));
    // The item order is the PIP mode numbering, index 0 being "Off".
    m_display->addItems({QStringLiteral("Off"), QStringLiteral("PiP"), QStringLiteral("SBS"), QStringLiteral("Top Bottom"),
                         QStringLiteral("SBS 2/1"), QStringLiteral("POP 3"), QStringLiteral("POP 4"),
                         QStringLiteral("3X SBS"), QStringLiteral("3X T/B"), QStringLiteral("4X Spliit"),
                         QStringLiteral("4X  T/B")});
    m_display->setGeometry(10, 22, 180, 24);
}

// ---------------------------------------------------------------- Sub Win Setting

SubWinPage::SubWinPage(MainWindow& main) : Page(main)
{
    // The Input group gets its items later, from setInputLabels.
    m_source = new RadioGroup(QStringLiteral("Input"), this);
    m_source->setObjectName(QStringLiteral("RGPIPSrc"));
    m_source->setGeometry(8, 8, 440, 48);

    auto* ratio = new RadioGroup(QStringLiteral("Aspect Ratio"), this);
    ratio->setObjectName(QStringLiteral("RGPIPRatio"));
    ratio->setItems(QStringList{QStringLiteral("Full Screen"), QStringLiteral("Original AR")});
    ratio->setColumns(2);
    ratio->setGeometry(8, 62, 220, 48);

    auto* rotation = new RadioGroup(QStringLiteral("Rotation"), this);
    rotation->setObjectName(QStringLiteral("RGPIPOrientation"));
    rotation->setItems(QStringList{QStringLiteral("Normal"), QStringLiteral("90"), QStringLiteral("270"),
                                   QStringLiteral("H Mirror"), QStringLiteral("V Mirror"), QStringLiteral("HV Mirror")});
    rotation->setColumns(3);
    rotation->setGeometry(236, 62, 330, 66);

    auto* overlap = placed(new QGroupBox(QStringLiteral("Overlap"), this), "RGPIPOverlap", 8, 134, 440, 150);
    // Each row holds the caption, the bar name, the value label name and the line edit name of one
    // edge, in the order left, right, top, bottom.
    const char* edges[4][4] = {{"L", "SBPIPOverlapL", "STPIPOverlapL", "PIPOLE"},
                               {"R", "SBPIPOverlapR", "STPIPOverlapR", "PIPORE"},
                               {"T", "SBPIPOverlapT", "STPIPOverlapT", "PIPOTE"},
                               {"B", "SBPIPOverlapB", "STPIPOverlapB", "PIPOBE"}};
    for (int i = 0; i < 4; ++i) {
        const int y = 24 + 30 * i;
        auto* caption = new QLabel(QLatin1String(edges[i][0]), overlap);
        caption->setGeometry(10, y, 16, 20);
        auto* bar = placed(new ScrollBar(Qt::Horizontal, overlap), edges[i][1], 30, y + 2, 300, 17);
        // The tag property holds the edge index, from 0 for left to 3 for bottom.
        bar->setProperty("tag", i);
        bar->setRange(0, 5120);
        bar->setValue(1800);
        // The label is created hidden at the same spot as the line edit, so only the edit is
        // visible.
        placed(new QLabel(overlap), edges[i][2], 340, y, 80, 22)->hide();
        placed(new QLineEdit(overlap), edges[i][3], 340, y, 80, 22);
    }

    placed(new QGroupBox(QStringLiteral("Color"), this), "GBPIPColor", 456, 134, 290, 150);

    // Each entry holds the object name, the arrow glyph and the tag as text: 0 for left and up, 1
    // for down and right. The tag text goes through QByteArray::toInt.
    const char* shifts[4][3] = {{"BtnPShiftL", "\u25C0", "0"}, {"BtnPShiftU", "\u25B2", "0"},
                                {"BtnPShiftD", "\u25BC", "1"}, {"BtnPShiftR", "\u25B6", "1"}};
    for (int i = 0; i < 4; ++i) {
        // The four buttons sit in one row at x = 8, 42, 76 and 110.
        auto* b = placed(new BitBtnEZ(QString::fromUtf8(shifts[i][1]), this), shifts[i][0], 8 + 34 * i, 292, 30, 26);
        b->setProperty("tag", QByteArray(shifts[i][2]).toInt());
    }
}

void SubWinPage::setInputLabels(int w)
{
    // The item captions depend on the model flags and on window w. The final true is passed the
    // same way SubWinPage.cpp passes it.
    applyInputLabels(m_source, session().store.modelFlags, w, true);
}

// ---------------------------------------------------------------- Blend 2

Blend2Page::Blend2Page(MainWindow& main) : Page(main)
{
    placed(new QGroupBox(QStringLiteral("Corner"), this), "GBCorner", 8, 8, 360, 160);
    placed(new QGroupBox(QStringLiteral("Offset"), this), "GBOffset", 376, 8, 360, 160);
}

// ---------------------------------------------------------------- About

namespace {

// Paints a rounded gradient panel with a large bold title line above a smaller subtitle line.
class Logo : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
        g.setColorAt(1, QColor(0x2F, 0x9A, 0xC8));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        // The panel is inset by one pixel on each side, with corners of radius 14.
        p.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 14, 14);
        p.setPen(Qt::white);
        QFont f = font();
        f.setPointSize(26);
        f.setBold(true);
        p.setFont(f);
        // The title is centred in the upper two thirds and the subtitle in the lower two thirds.
        // At a height of 150, their centres fall at y 50 and y 100.
        p.drawText(rect().adjusted(0, 0, 0, -height() / 3), Qt::AlignCenter, QStringLiteral("MORVEX"));
        f.setPointSize(12);
        f.setBold(false);
        p.setFont(f);
        p.drawText(rect().adjusted(0, height() / 3, 0, 0), Qt::AlignCenter, QStringLiteral("Control Tool"));
    }
};

} // namespace

AboutPage::AboutPage(MainWindow& main) : Page(main)
{
    auto* logo = new Logo(this);
    logo->setObjectName(QStringLiteral("ImgLogo"));
    logo->setGeometry(230, 90, 300, 150);
}

void AboutPage::onShow()
{
    // The page entry is sent only while the link is up and modelFlags has bit 0x10 set.
    guardedRefresh();
    if (session().linkUp() && (session().store.modelFlags & 0x10))
        session().pageEntry(true);
}

} // namespace mx
