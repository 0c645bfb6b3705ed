/*
 * Shows the product logo on the "About" page and, on show, refreshes the page and may announce
 * page entry. The logo is painted each time rather than loaded: a rounded rectangle with a
 * diagonal gradient, the product name in bold in the upper part and a smaller subtitle in the
 * lower part.
 */
#include "pages/AboutPage.h"

#include "protocol/Session.h"

#include <QLinearGradient>
#include <QPainter>

namespace mx {

namespace {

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
        p.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 14, 14);
        p.setPen(Qt::white);
        QFont f = font();
        f.setPointSize(26);
        f.setBold(true);
        p.setFont(f);
        // The name is centred in the top two thirds and the subtitle in the bottom two thirds, so
        // at the fixed height of 150 their centres sit at 50 and 100.
        p.drawText(rect().adjusted(0, 0, 0, -height() / 3), Qt::AlignCenter, QStringLiteral("MORVEX"));
        f.setPointSize(12);
        f.setBold(false);
        p.setFont(f);
        p.drawText(rect().adjusted(0, height() / 3, 0, 0), Qt::AlignCenter, QStringLiteral("Control Tool"));
    }
};

} // namespace

AboutPage::AboutPage(PageHost& main) : Page(main)
{
    auto* logo = new Logo(this);
    logo->setObjectName(QStringLiteral("ImgLogo"));
    logo->setGeometry(230, 90, 300, 150);
}

void AboutPage::onShow()
{
    guardedRefresh();
    // Page entry is sent only while the link is up and that model flag bit is set; otherwise
    // showing the page just refreshes it.
    if (session().linkUp() && (session().store.modelFlags & 0x10))
        session().pageEntry(true);
}

} // namespace mx
