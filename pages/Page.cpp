/*
 * Base of every page. It reaches the session and the other pages through the PageHost, runs
 * refresh under a RefreshGuard, and passes the user's changes to the host's ChangeReport with the
 * page index, window and sub tab filled in. Two free helpers complete it: one labels an input
 * radio group for a model and window, and the other builds the Ethernet group, whose address
 * fields are found through a callback.
 */
#include "pages/Page.h"

#include "pages/ChangeReport.h"
#include "pages/PageHost.h"
#include "ui/Widgets.h"
#include "protocol/Session.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

namespace mx {

Page::Page(PageHost& main, QWidget* parent) : QWidget(parent), m_main(main) {}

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
    // The guard's scope is exactly the refresh call.
    RefreshGuard guard(session());
    refresh();
}

void Page::reportChange(ReportedChange change)
{
    ChangeReport* sink = m_main.changeReport();
    // No sink means nobody keeps changes, so nothing is filled in.
    if (!sink)
        return;
    // Every page slot is checked; change.page keeps the caller's value when this page is not among
    // them.
    for (int i = 0; i < PageHost::kPageCount; ++i) {
        if (m_main.page(i) == this)
            change.page = i;
    }
    // findChild searches all descendants, and the first tab bar it finds supplies the sub tab, but
    // only when the caller left subTab negative.
    if (auto* tabs = findChild<QTabBar*>(); tabs && change.subTab < 0)
        change.subTab = tabs->currentIndex();
    sink->changed(change);
}

void Page::reportPress(const QString& name, const QString& undoneBy, const QString& doneBy, const QString& fromText,
                       const QString& toText)
{
    const SettingsStore& st = session().store;
    ReportedChange c;
    c.window = st.active();
    // The place of the change is the active window's tool entry in the store.
    c.where = st.tool[st.active()];
    c.name = name;
    c.fromControl = undoneBy;
    c.toControl = doneBy;
    c.fromText = fromText;
    c.toText = toText;
    reportChange(c);
}

void Page::reportCannotUndo(const QString& action)
{
    if (ChangeReport* sink = m_main.changeReport())
        sink->cannotUndo(action);
}

void Page::standardShow(uint8_t mask)
{
    guardedRefresh();
    // The entry runs after the refresh. Its argument is true when the model flags share any bit
    // with mask; for example, mask 0x90 with flags 0x80 gives true.
    session().pageEntry((session().store.modelFlags & mask) != 0);
}

void applyInputLabels(RadioGroup* group, uint8_t modelFlags, int window, bool pipSource)
{
    const InputLabels l = inputLabelsFor(modelFlags, window, pipSource);
    // The group is left untouched when the labels for this model and window do not change, or when
    // no group is given.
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
    // Each row pairs a label's object name with its text.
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
    // The group is the context of both connections, so they end when it is destroyed.
    QObject::connect(dhcp, &QRadioButton::clicked, g, [enableFields] { enableFields(false); });
    QObject::connect(fixed, &QRadioButton::clicked, g, [enableFields] { enableFields(true); });
    return g;
}

} // namespace mx
