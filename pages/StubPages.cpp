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

// ---------------------------------------------------------------- Warp Adjust

WarpPage::WarpPage(MainWindow& main) : Page(main)
{
    auto* modes = new QGroupBox(QStringLiteral("Adjust Mode"), this);
    modes->setGeometry(8, 8, 160, 96);
    const char* names[3][2] = {{"RBPoint", "Point Adjust"}, {"RBHLine", "H Line Adjust"}, {"RBVLine", "V Line Adjust"}};
    for (int i = 0; i < 3; ++i) {
        auto* rb = new QRadioButton(QLatin1String(names[i][1]), modes);
        rb->setObjectName(QLatin1String(names[i][0]));
        rb->setGeometry(10, 22 + 24 * i, 140, 20);
        rb->setChecked(i == 0);
    }
}

} // namespace mx
