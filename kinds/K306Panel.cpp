#include "kinds/K306Panel.h"

#include "app/Main.h"
#include "app/Widgets.h"
#include "pages/Page.h"

#include <QLabel>

namespace mx {

K306Panel::K306Panel(MainWindow& main, QWidget* parent) : QGroupBox(parent), m_main(main)
{
    setObjectName(QStringLiteral("K306Control"));
    QGroupBox* net = buildNetGroup(
        this, NetGroupNames{"GBNET2", "RBDHCP1", "RBSTATICIP1", "LBIP2", "LBMask2", "LBGateway2", "BSetNet1"},
        [this](int i) -> QWidget* { return m_main.net2Field(i); });
    net->move(8, 8);
    placed(new QLabel(this), "STMCUVer1", 346, 16, 240, 18);
}

} // namespace mx
