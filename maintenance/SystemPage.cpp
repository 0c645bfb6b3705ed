#include "maintenance/SystemPage.h"

#include "app/Main.h"
#include "app/Widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace mx {

SystemPage::SystemPage(MainWindow& main) : Page(main)
{
    const char* profiles[2][2] = {{"Load Profile", "BtnLdPF%1"}, {"Save Profile", "BtnSvPF%1"}};
    for (int g = 0; g < 2; ++g) {
        auto* box = new QGroupBox(QLatin1String(profiles[g][0]), this);
        box->setGeometry(8, 6 + 58 * g, 380, 54);
        for (int i = 0; i < 10; ++i) {
            auto* b = new QPushButton(QString::number(i + 1), box);
            b->setObjectName(QString::fromLatin1(profiles[g][1]).arg(i + 1));
            b->setProperty("tag", i);
            b->setGeometry(10 + 36 * i, 20, 32, 26);
        }
    }

    QGroupBox* net = buildNetGroup(
        this, NetGroupNames{"GBNet", "RBDHCP", "RBSTATICIP", "LBIP", "LBMask", "LBGateway", "BtnSetNet"},
        [this](int i) -> QWidget* { return this->main().netField(i); });
    net->move(396, 6);

    auto* boxId = new QGroupBox(QStringLiteral("Box ID"), this);
    boxId->setGeometry(8, 122, 380, 56);
    auto* bar = placed(new ScrollBar(Qt::Horizontal, boxId), "SBBoxID", 10, 26, 300, 17);
    bar->setRange(0, 99);
    auto* text = placed(new QLabel(QStringLiteral("0"), boxId), "STBoxID", 322, 24, 40, 20);
    connect(bar, &QScrollBar::valueChanged, text, [text](int v) { text->setText(QString::number(v)); });

    auto* micro = new QGroupBox(QStringLiteral("Microcode"), this);
    micro->setGeometry(8, 184, 380, 72);
    placed(new QLabel(micro), "STMainVer", 10, 22, 360, 18);
    placed(new QLabel(micro), "STMCUVer", 10, 44, 360, 18);
}

} // namespace mx
