/*
 * Builds the System page: profile button rows, the network group, the box ID bar, the microcode
 * labels and three action buttons, each routed to a maintenance:: call on the session. Command
 * handlers first check the link, then ask the user, and for bulk changes also ask
 * main().beforeBulkChange before sending. A false return from a maintenance call is taken as the
 * link having dropped while the question was open, and requireLink reports it. Changes the box
 * cannot take back are reported with reportCannotUndo, and a network change or a TCP reboot ends
 * by disconnecting as the link button would.
 */
#include "maintenance/SystemPage.h"

#include "pages/PageHost.h"
#include "ui/Messages.h"
#include "ui/ProgressForm.h"
#include "ui/Widgets.h"
#include "protocol/Session.h"
#include "protocol/SystemChains.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace mx {

namespace {
// The wait dialog of a reset counts ten more replies than a profile load.
constexpr int kResetExtraSteps = 10;
} // namespace

SystemPage::SystemPage(PageHost& main) : Page(main)
{
    buildProfiles();

    // The group's address fields come from main().netField(i), so this page and the host share the
    // same widgets.
    QGroupBox* net = buildNetGroup(
        this, NetGroupNames{"GBNet", "RBDHCP", "RBSTATICIP", "LBIP", "LBMask", "LBGateway", "BtnSetNet"},
        [this](int i) -> QWidget* { return this->main().netField(i); });
    net->move(396, 6);
    // Both lookups rely on the object names passed just above; a renamed widget would make
    // findChild return null.
    m_dhcp = net->findChild<QRadioButton*>(QStringLiteral("RBDHCP"));
    connect(net->findChild<QPushButton*>(QStringLiteral("BtnSetNet")), &QPushButton::clicked, this,
            &SystemPage::onSetNet);

    auto* boxId = new QGroupBox(QStringLiteral("Box ID"), this);
    boxId->setGeometry(8, 122, 380, 56);
    m_boxId = placed(new ScrollBar(Qt::Horizontal, boxId), "SBBoxID", 10, 26, 300, 17);
    m_boxId->setRange(0, maintenance::kBoxIdMax);
    m_boxId->setSingleStep(1);
    m_boxId->setPageStep(1);
    m_boxIdText = placed(new QLabel(QStringLiteral("0"), boxId), "STBoxID", 322, 24, 40, 20);
    // The label follows every value change during a drag; the box receives the value only in
    // onBoxIdEnd.
    connect(m_boxId, &QScrollBar::valueChanged, m_boxIdText, [this](int v) { m_boxIdText->setText(QString::number(v)); });
    connect(m_boxId, &ScrollBar::endScroll, this, &SystemPage::onBoxIdEnd);

    auto* micro = new QGroupBox(QStringLiteral("Microcode"), this);
    micro->setGeometry(8, 184, 380, 72);
    // These labels are only created and named here; their text is not set in this file.
    placed(new QLabel(micro), "STMainVer", 10, 22, 360, 18);
    placed(new QLabel(micro), "STMCUVer", 10, 44, 360, 18);

    buildActions();
}

void SystemPage::buildProfiles()
{
    struct Row {
        const char* caption;
        const char* name;
        void (SystemPage::*handler)(int);
    };
    // Each row makes kProfileCount buttons whose caption and name count from 1, while tag and the
    // handler's argument count from 0: the third save button is "3", BtnSvPF3, tag 2.
    const Row rows[2] = {{"Load Profile", "BtnLdPF%1", &SystemPage::onLoadProfile},
                         {"Save Profile", "BtnSvPF%1", &SystemPage::onSaveProfile}};
    for (int g = 0; g < 2; ++g) {
        auto* box = new QGroupBox(QLatin1String(rows[g].caption), this);
        box->setGeometry(8, 6 + 58 * g, 380, 54);
        for (int i = 0; i < maintenance::kProfileCount; ++i) {
            auto* b = new QPushButton(QString::number(i + 1), box);
            b->setObjectName(QString::fromLatin1(rows[g].name).arg(i + 1));
            b->setProperty("tag", i);
            b->setGeometry(10 + 36 * i, 20, 32, 26);
            const auto handler = rows[g].handler;
            // The member pointer and the index are captured by value, so each button calls its own
            // row's handler with its own index.
            connect(b, &QPushButton::clicked, this, [this, handler, i] { (this->*handler)(i); });
        }
    }
}

void SystemPage::buildActions()
{
    struct Action {
        const char* name;
        const char* caption;
        void (SystemPage::*handler)();
    };
    const Action actions[3] = {{"BtnAllReset", "All Reset", &SystemPage::onAllReset},
                               {"BtnReboot", "Reboot", &SystemPage::onReboot},
                               {"FRstBtn", "Do Factory Reset", &SystemPage::onFactoryReset}};
    for (int i = 0; i < 3; ++i) {
        // The three buttons share y 204 and sit at x 396, 508 and 620.
        auto* b = placed(new QPushButton(QLatin1String(actions[i].caption), this), actions[i].name, 396 + 112 * i, 204,
                         106, 30);
        connect(b, &QPushButton::clicked, this, actions[i].handler);
    }
}

void SystemPage::onShow()
{
    Session& s = session();
    if (!s.linkUp())
        return;
    guardedRefresh();
    // pageEntry is told whether the store's model flags have any bit of 0xB0 set.
    s.pageEntry((s.store.modelFlags & 0xB0) != 0);
}

void SystemPage::refresh()
{
    // Only window 0's box ID is shown on the bar.
    m_boxId->setValue(session().store.window[0].boxId);
}

bool SystemPage::requireLink()
{
    if (session().linkUp())
        return true;
    // Without a box the command would be dropped without a word, and the
    // user would take the profile or the reset for done.
    Messages::error(QStringLiteral("No box is connected: nothing was sent."));
    return false;
}

void SystemPage::disconnectAsLinkButton()
{
    // The box may already have closed the link; a click then would connect again.
    if (session().linkUp())
        main().linkButton()->click();
}

// ---------------------------------------------------------------- profiles

void SystemPage::onLoadProfile(int tag)
{
    if (!requireLink())
        return;
    // Load follows the shared order: link check, confirmation, the bulk-change hook, then the
    // send.
    if (!Messages::askOkCancel(QStringLiteral("Do you want to load profile ?"), QStringLiteral("Load Profile")))
        return;
    if (!main().beforeBulkChange(QStringLiteral("Load profile %1").arg(tag + 1)))
        return;
    // The question may have waited while the link went down.
    if (!maintenance::loadProfile(session(), tag))
        requireLink();
}

void SystemPage::onSaveProfile(int tag)
{
    if (!requireLink())
        return;
    if (!Messages::askOkCancel(QStringLiteral("Do you want to save profile ?"), QStringLiteral("Save Profile"),
                               MessageRequest::Icon::None))
        return;
    // Saving skips beforeBulkChange, and the cannot-undo notice is given only after the send
    // succeeded.
    if (!maintenance::saveProfile(session(), tag))
        requireLink();
    else
        reportCannotUndo(QStringLiteral("saving profile %1 into the box").arg(tag + 1));
}

// ---------------------------------------------------------------- network

void SystemPage::onSetNet()
{
    if (!requireLink())
        return;
    maintenance::NetworkConfig config;
    // With DHCP chosen, the config keeps its defaults; otherwise the three fields must parse into
    // an address, mask and gateway.
    if (!m_dhcp->isChecked()) {
        QString error;
        // A field the host does not provide reads as an empty text, which the parser then rejects.
        const auto text = [this](int i) { return main().netField(i) ? main().netField(i)->text() : QString(); };
        if (!maintenance::parseStaticConfig(text(0), text(1), text(2), &config, &error)) {
            Messages::error(error);
            return;
        }
    }
    if (!Messages::askYesNo(QStringLiteral("Update Ethernet setting will auto disconnect device!! "), QString(),
                            MessageRequest::Icon::Information))
        return;
    // The question may have waited while the link went down.
    if (!maintenance::prepareNetwork(session(), config)) {
        requireLink();
        return;
    }
    reportCannotUndo(QStringLiteral("the network address change"));
    // The box drops the link after this change, so the page disconnects on its own side.
    disconnectAsLinkButton();
}

// ---------------------------------------------------------------- box ID

void SystemPage::onBoxIdEnd()
{
    // There is no link check or confirmation here, and the result of the send is not used.
    maintenance::sendBoxId(session(), m_boxId->value());
}

// ---------------------------------------------------------------- resets

void SystemPage::onAllReset()
{
    if (!requireLink())
        return;
    if (!Messages::askYesNo(QStringLiteral("Do you want to do all reset?"), QString(), MessageRequest::Icon::Information))
        return;
    if (!main().beforeBulkChange(QStringLiteral("All reset")))
        return;
    // On success, the open wait form is lengthened by kResetExtraSteps replies.
    if (maintenance::resetAll(session()))
        main().waitForm()->addToMaximum(kResetExtraSteps);
    else
        requireLink();
}

void SystemPage::onReboot()
{
    if (!requireLink())
        return;
    if (!Messages::askYesNo(QStringLiteral("Do you want to reboot system?")))
        return;
    if (!maintenance::reboot(session())) {
        requireLink();
        return;
    }
    reportCannotUndo(QStringLiteral("the reboot"));
    // Only a TCP link is closed after a reboot; other links are left to the box.
    if (session().isTcp())
        disconnectAsLinkButton();
}

void SystemPage::onFactoryReset()
{
    if (!requireLink())
        return;
    if (!Messages::askYesNo(QStringLiteral("Do you want to do Factory reset?")))
        return;
    if (!main().beforeBulkChange(QStringLiteral("Factory reset")))
        return;
    // The end of the reset (step 2038) closes a TCP link.
    if (!maintenance::factoryReset(session()))
        requireLink();
}

} // namespace mx
