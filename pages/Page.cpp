#include "pages/Page.h"

#include "app/Main.h"
#include "app/Widgets.h"
#include "protocol/Session.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace mx {

Page::Page(MainWindow& main, QWidget* parent) : QWidget(parent), m_main(main) {}

Session& Page::session()
{
    return m_main.session();
}

void Page::onShow()
{
    guardedRefresh();
}

void Page::guardedRefresh()
{
    RefreshGuard guard(session());
    refresh();
}

void Page::standardShow(uint8_t mask)
{
    guardedRefresh();
    session().pageEntry((session().store.modelFlags & mask) != 0);
}

InputLabels inputLabelsFor(uint8_t flags, int w, bool pipSource)
{
    w = w < 0 ? 0 : (w > 3 ? 3 : w);
    InputLabels l;
    l.change = true;
    if (flags & 0x10) {
        l.columns = 4;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,HDMI-%d,DP-%d", 3 * w + 1, 3 * w + 2, 3 * w + 3, w + 1);
    } else if (flags & 0x20) {
        l.columns = 4;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,DP-%d,VGA-%d", 2 * w + 1, 2 * w + 2, w + 1, w + 1);
    } else if (flags & 0x80) {
        if (pipSource)
            return InputLabels{};
        const int k = w / 2;
        l.columns = 4;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,DP-%d,VGA-%d", 2 * k + 1, 2 * k + 2, k + 1, k + 1);
    } else if (flags & 0x01) {
        l.columns = 5;
        l.text = QString::asprintf(pipSource ? "HDMI-%d,HDMI-%d,HDMI-%d,DP-%d,DP-%d" : "HDMI-%d,HDMI-%d,HDMI-%d,DP-%d DP-%d",
                                   3 * w + 1, 3 * w + 2, 3 * w + 3, w + 1, w + 2);
    } else {
        static const int numbers[4][3] = {{1, 2, 3}, {4, 5, 1}, {6, 7, 8}, {9, 10, 6}};
        l.columns = 3;
        l.text = QString::asprintf("HDMI-%d,HDMI-%d,HDMI-%d", numbers[w][0], numbers[w][1], numbers[w][2]);
    }
    return l;
}

void applyInputLabels(RadioGroup* group, uint8_t modelFlags, int window, bool pipSource)
{
    const InputLabels l = inputLabelsFor(modelFlags, window, pipSource);
    if (!l.change || !group)
        return;
    group->setItems(l.text);
    group->setColumns(l.columns);
}

QGroupBox* buildNetGroup(QWidget* parent, const NetGroupNames& n, const std::function<QWidget*(int)>& fields)
{
    auto* g = new QGroupBox(QStringLiteral("Ethernet Config"), parent);
    g->setObjectName(QLatin1String(n.group));
    g->resize(330, 186);
    auto* dhcp = placed(new QRadioButton(QStringLiteral("DHCP"), g), n.dhcp, 14, 24, 70, 20);
    dhcp->setChecked(true);
    auto* fixed = placed(new QRadioButton(QStringLiteral("Static IP"), g), n.staticIp, 100, 24, 90, 20);
    const char* labels[3][2] = {{n.labelIp, "IP : "}, {n.labelMask, "SubNet Mask :"}, {n.labelGateway, "GateWay : "}};
    for (int i = 0; i < 3; ++i) {
        placed(new QLabel(QLatin1String(labels[i][1]), g), labels[i][0], 8, 60 + 32 * i, 100, 18)
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    placed(new QPushButton(QStringLiteral("Update"), g), n.update, 216, 150, 76, 26);
    // DHCP takes the addresses from the network; only a static setup edits them.
    auto enableFields = [fields](bool on) {
        for (int i = 0; i < 3; ++i) {
            if (QWidget* f = fields(i))
                f->setEnabled(on);
        }
    };
    QObject::connect(dhcp, &QRadioButton::clicked, g, [enableFields] { enableFields(false); });
    QObject::connect(fixed, &QRadioButton::clicked, g, [enableFields] { enableFields(true); });
    return g;
}

} // namespace mx
