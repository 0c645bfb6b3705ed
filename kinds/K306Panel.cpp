/*
 * Builds the reduced panel of the K306 and acts as that box's K306Ui: the constructor lays out the
 * power buttons, the four output groups, the EDID group, the network group and the status labels,
 * then registers the panel with the session's K306 handler. The handler calls back through
 * showK306Status, refreshK306Panel, showK306Network, showK306Identity and ispHint. The control
 * handlers send three-letter panel settings ("PWR", "TX1".."TX4", "EDI", "CEW", "CEV") through
 * handler(). The custom EDID size lives in the handler's status: the scroll bars write it, and it
 * is sent when a scroll ends. The box controls are disabled when the link closes and enabled again
 * by refreshK306Panel.
 */
#include "kinds/K306Panel.h"

#include "pages/ChangeReport.h"
#include "pages/PageHost.h"
#include "ui/Messages.h"
#include "ui/StatusSquare.h"
#include "ui/Widgets.h"
#include "pages/Page.h"
#include "protocol/Session.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace mx {

namespace {

// Colours for the output squares: green only for an output the handler reports as linked while
// painting from status, gray for every other case.
const uint32_t kGreen = 0x008000;
const uint32_t kGray = 0x808080;
// Shown in the resolution and HDCP labels while the box is switched off.
const QString kNoSignal = QStringLiteral("- - - -");

// Places a label at a fixed geometry; only a label given a name can later be found by findChild.
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
}

} // namespace

K306Panel::K306Panel(PageHost& main, QWidget* parent) : QGroupBox(parent), m_main(main)
{
    setObjectName(QStringLiteral("K306Control"));

    // Power: "Power On" is shown while the box is on (a click switches it
    // off), "Power Off" in the same place while it is off.
    m_powerGroup = new QButtonGroup(this);
    m_powerGroup->setExclusive(true);
    // Both buttons share one geometry and are swapped with hide and show, so exactly one of them
    // is visible; "Power On" is visible at start.
    m_power1 = makeSpeedButton(QStringLiteral("PowerBtn1"), QStringLiteral("Power On"), this, m_powerGroup, 0);
    m_power2 = makeSpeedButton(QStringLiteral("PowerBtn2"), QStringLiteral("Power Off"), this, m_powerGroup, 1);
    for (QToolButton* b : {m_power1, m_power2})
        b->setGeometry(12, 18, 110, 34);
    m_power1->setChecked(true);
    m_power2->hide();
    connect(m_power1, &QToolButton::clicked, this, &K306Panel::powerBtn1Click);
    connect(m_power2, &QToolButton::clicked, this, &K306Panel::powerBtn2Click);

    // The output and EDID groups must exist before the findChild lookups below, which collect them
    // by object name into m_boxControls.
    buildOutputs();
    buildEdid();

    // The address fields come from the main window through net2Field, so this group shows the main
    // window's own fields.
    QGroupBox* net = buildNetGroup(
        this, NetGroupNames{"GBNET2", "RBDHCP1", "RBSTATICIP1", "LBIP2", "LBMask2", "LBGateway2", "BSetNet1"},
        [this](int i) -> QWidget* { return m_main.net2Field(i); });
    net->move(250, 8);
    // The radio buttons are found by the names passed to buildNetGroup just above.
    m_dhcp = net->findChild<QRadioButton*>(QStringLiteral("RBDHCP1"));
    m_static = net->findChild<QRadioButton*>(QStringLiteral("RBSTATICIP1"));
    if (auto* update = net->findChild<QPushButton*>(QStringLiteral("BSetNet1")))
        connect(update, &QPushButton::clicked, this, &K306Panel::bSetNet1Click);

    buildStatus();

    // The panel stays in view after a disconnect, showing the last state of
    // the box; what would command the box waits until a K306 has been read
    // again (another family may be connected in this layout meanwhile).
    for (const char* name : {"GBHDMI1", "GBHDMI2", "GBHDMI3", "GBHDMI4", "GBK306EDID", "GBNET2"})
        m_boxControls << findChild<QWidget*>(QLatin1String(name));
    // A name that findChild misses leaves a null entry, which setBoxControlsEnabled skips.
    m_boxControls << m_power1 << m_power2;
    connect(&main.session(), &Session::linkClosed, this, [this] { setBoxControlsEnabled(false); });

    // The session is a member of the main window and is destroyed before
    // this child widget, so the panel never has to unregister.
    main.session().k306().setUi(this);
}

// Lays the outputs out in a 2 x 2 grid; for example i = 3 gives x = 8 + 120 = 128 and y = 60 + 96
// = 156.
void K306Panel::buildOutputs()
{
    for (int i = 0; i < 4; ++i) {
        auto* g = new QGroupBox(QStringLiteral("HDMI %1").arg(i + 1), this);
        g->setObjectName(QStringLiteral("GBHDMI%1").arg(i + 1));
        g->setGeometry(8 + 120 * (i % 2), 60 + 96 * (i / 2), 114, 92);
        auto* shape = new StatusSquare(g);
        shape->setObjectName(QStringLiteral("TX%1Status").arg(i + 1));
        shape->setGeometry(8, 24, 14, 14);
        // Every square starts gray until a status paints it.
        paintPanel(shape, winColor(kGray));
        m_shapes[size_t(i)] = shape;

        auto* enable = new QCheckBox(QStringLiteral("Enable"), g);
        enable->setObjectName(QStringLiteral("CBTXEn%1").arg(i + 1));
        enable->setGeometry(28, 21, 80, 20);
        m_enable[size_t(i)] = enable;
        // i is captured by value, so each check box sends the setting of its own output.
        connect(enable, &QCheckBox::clicked, this, [this, i] { cbTxEnClick(i); });

        // The K306 always scales down: this check box only says so.
        auto* scaling = new QCheckBox(QStringLiteral("Scaling down"), g);
        scaling->setObjectName(QStringLiteral("CBScaling%1").arg(i + 1));
        scaling->setGeometry(8, 44, 102, 20);
        scaling->setChecked(true);
        scaling->setEnabled(false);

        auto* cec = new QCheckBox(QStringLiteral("CEC Function"), g);
        cec->setObjectName(QStringLiteral("CBCEC%1").arg(i + 1));
        cec->setGeometry(8, 66, 102, 20);
        cec->setEnabled(false);
        cec->hide();
        // The CEC boxes are kept but stay hidden and disabled.
        m_cec[size_t(i)] = cec;
        // Every CEC box is wired to the first output's handler, as the box expects.
        connect(cec, &QCheckBox::clicked, this, [this] { cbTxEnClick(0); });
    }
}

// The last item of the preset list is treated as "custom" by cbK306EdidChange, powerBtn2Click and
// btnK306EdidSetClick, which all compare against count() - 1.
void K306Panel::buildEdid()
{
    auto* g = new QGroupBox(QStringLiteral("EDID"), this);
    g->setObjectName(QStringLiteral("GBK306EDID"));
    g->setGeometry(8, 256, 234, 140);
    m_edid = placed(new QComboBox(g), "CBK306Edid", 10, 24, 136, 24);
    for (const char* name : k306::presetNames())
        m_edid->addItem(QLatin1String(name));
    m_edid->setMaxVisibleItems(k306::kPresetCount);
    connect(m_edid, qOverload<int>(&QComboBox::activated), this, [this] { cbK306EdidChange(); });
    m_apply = placed(new QPushButton(QStringLiteral("Apply"), g), "BtnK306EdidSet", 154, 24, 70, 24);
    m_apply->setEnabled(false);
    connect(m_apply, &QPushButton::clicked, this, &K306Panel::btnK306EdidSetClick);

    m_width = label(g, QStringLiteral("1920"), 10, 56, 44, 18, "STK306W");
    m_width->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(g, QStringLiteral("x"), 60, 56, 10, 18)->setAlignment(Qt::AlignCenter);
    m_height = label(g, QStringLiteral("1080"), 76, 56, 44, 18, "STK306H");

    // The width bar steps by 8 and its change handler rounds down to a multiple of 8; the height
    // bar steps by 1 and is stored as it stands.
    m_barW = placed(new ScrollBar(Qt::Horizontal, g), "SBK306EDIDW", 10, 82, 214, 17);
    m_barW->setRange(1024, 4080);
    m_barW->setSingleStep(8);
    m_barW->setPageStep(32);
    m_barW->setValue(1920);
    m_barH = placed(new ScrollBar(Qt::Horizontal, g), "SBK306EDIDH", 10, 108, 214, 17);
    m_barH->setRange(720, 3840);
    m_barH->setSingleStep(1);
    m_barH->setPageStep(32);
    m_barH->setValue(1080);
    connect(m_barW, &QScrollBar::valueChanged, this, &K306Panel::sbK306EdidWChange);
    connect(m_barH, &QScrollBar::valueChanged, this, &K306Panel::sbK306EdidHChange);
    // The value is sent only when a scroll ends, and it is taken from the status rather than the
    // bar, so the rounded width is the one that goes out.
    connect(m_barW, &ScrollBar::endScroll, this, [this] { handler().sendPanelSetting("CEW", handler().status().customWidth); });
    connect(m_barH, &ScrollBar::endScroll, this, [this] { handler().sendPanelSetting("CEV", handler().status().customHeight); });

    // A preset is chosen at start: the custom size waits for "Customize".
    m_edid->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so building the panel sends nothing to the box.
    setCustomEnabled(false);
}

void K306Panel::buildStatus()
{
    auto* g = new QGroupBox(this);
    g->setObjectName(QStringLiteral("GBK306Status"));
    g->setGeometry(588, 8, 180, 186);
    label(g, QStringLiteral("MODE"), 10, 10, 160, 18);
    m_mode = label(g, QStringLiteral("COPY"), 10, 30, 160, 18, "STEDIDMode");
    label(g, QStringLiteral("Input Information"), 10, 62, 160, 18);
    m_res = label(g, QStringLiteral("----"), 10, 82, 160, 18, "STRes306");
    m_hdcpColour = label(g, QStringLiteral("----"), 10, 102, 160, 18, "STHDCPColor");
    m_version = label(g, QString(), 10, 150, 160, 18, "STMCUVer1");
    QFont bold = m_mode->font();
    bold.setBold(true);
    for (QLabel* l : {m_mode, m_res, m_hdcpColour})
        l->setFont(bold);
}

K306Handler& K306Panel::handler()
{
    return m_main.session().k306();
}

void K306Panel::setCustomEnabled(bool enabled)
{
    m_barW->setEnabled(enabled);
    m_barH->setEnabled(enabled);
    m_apply->setEnabled(enabled);
}

void K306Panel::setBoxControlsEnabled(bool enabled)
{
    for (QWidget* w : m_boxControls)
        if (w)
            w->setEnabled(enabled);
}

// With fromStatus false every square is gray whatever the link state; powerBtn1Click uses this
// when the box is switched off.
void K306Panel::paintShapes(bool fromStatus)
{
    for (int i = 0; i < 4; ++i)
        paintPanel(m_shapes[size_t(i)], winColor(fromStatus && handler().linked(i) ? kGreen : kGray));
}

// ---------------------------------------------------------------- K306Ui

void K306Panel::showK306Status()
{
    const K306Status& s = handler().status();
    paintShapes(true);
    m_res->setText(k306::resolutionText(s));
    m_hdcpColour->setText(k306::hdcpColourText(s));
    m_mode->setText(k306::edidModeText(s));
}

void K306Panel::refreshK306Panel()
{
    // Runs with sends held off by the handler, so the click actions below
    // only set the controls.
    setBoxControlsEnabled(true);
    K306Status& s = handler().status();
    // A nonzero power-off flag runs the "switch off" handler, which shows "Power Off" and disables
    // the outputs and EDID controls; zero runs the "switch on" handler.
    const uint16_t powerOff = s.powerOff;
    m_main.appendMemo(QString::asprintf("POWER OFF STATUS:%02X", unsigned(powerOff)));
    if (powerOff) {
        powerBtn1Click();
        m_main.appendMemo(QStringLiteral("BTN 1 CLICK"));
    } else {
        powerBtn2Click();
        m_main.appendMemo(QStringLiteral("BTN 2 CLICK"));
    }
    paintShapes(true);
    // setChecked does not emit clicked, so mirroring outEnable sends no TX setting.
    for (int i = 0; i < 4; ++i)
        m_enable[size_t(i)]->setChecked(s.outEnable[i] != 0);
    // A preset the list does not have shows as the last item.
    m_edid->setCurrentIndex(qMin(int(s.edidPreset), k306::kCustomIndex));
    // The bars keep their ranges; their change handlers store what they show.
    const uint16_t width = s.customWidth, height = s.customHeight;
    // setValue clamps to the bar's range and triggers the change handlers, which write the shown
    // value back to the status; for example a stored width of 1925 comes back as 1920, and 0 comes
    // back as 1024. Both values are copied first because that write-back changes the status.
    m_barW->setValue(width);
    m_barH->setValue(height);
    // Called directly to enable the custom controls or to pick up the preset; a refresh can also
    // leave the bars showing a custom size while a preset is selected.
    cbK306EdidChange();
    showK306Status();
}

void K306Panel::showK306Network()
{
    // The settings start with a 4-byte DHCP flag, followed by three 4-byte addresses (IP, mask,
    // gateway) at offsets 4, 8 and 12.
    const uint8_t* n = m_main.session().store.networkSettings;
    const bool dhcp = rd32(n) != 0;
    (dhcp ? m_dhcp : m_static)->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        IpAddressEdit* f = m_main.net2Field(i);
        if (!f)
            continue;
        const uint8_t* o = n + 4 + 4 * i;
        f->setText(QString::asprintf("%d.%d.%d.%d.", o[0], o[1], o[2], o[3]));
        // The typed fields are editable only for a static address.
        f->setEnabled(!dhcp);
    }
}

void K306Panel::showK306Identity(const QString& model, const QString& version)
{
    // The System page's text is not shown in this layout but keeps the model.
    if (auto* l = m_main.widget().findChild<QLabel*>(QStringLiteral("STMainVer")))
        l->setText(model);
    m_version->setText(version);
}

void K306Panel::ispHint()
{
    m_main.postIspHint(17);
}

// ---------------------------------------------------------------- handlers

void K306Panel::powerBtn1Click()
{
    handler().sendPanelSetting("PWR", 0);
    m_power1->hide();
    m_power2->show();
    for (QCheckBox* c : m_enable)
        c->setEnabled(false);
    m_edid->setEnabled(false);
    setCustomEnabled(false);
    paintShapes(false);
    m_res->setText(kNoSignal);
    m_hdcpColour->setText(kNoSignal);
}

void K306Panel::powerBtn2Click()
{
    handler().sendPanelSetting("PWR", 1);
    m_power1->setChecked(true);
    m_power1->show();
    m_power2->hide();
    for (QCheckBox* c : m_enable)
        c->setEnabled(true);
    m_edid->setEnabled(true);
    // The custom size controls come back only when the custom item is the one selected.
    if (m_edid->currentIndex() == m_edid->count() - 1)
        setCustomEnabled(true);
}

void K306Panel::cbTxEnClick(int output)
{
    const char* names[4] = {"TX1", "TX2", "TX3", "TX4"};
    // output & 3 keeps the index in 0..3; the CEC boxes call this with 0, so they send TX1 with
    // the state of the first Enable box.
    handler().sendPanelSetting(names[output & 3], m_enable[size_t(output & 3)]->isChecked() ? 1 : 0);
}

void K306Panel::cbK306EdidChange()
{
    const int index = m_edid->currentIndex();
    // Choosing custom sends nothing; it only unlocks the bars and Apply, and the size goes out
    // through CEW/CEV and then Apply. An index of -1 from an empty list sends nothing either.
    if (index == m_edid->count() - 1) {
        setCustomEnabled(true);
        return;
    }
    setCustomEnabled(false);
    if (index >= 0)
        handler().sendPanelSetting("EDI", index);
}

void K306Panel::btnK306EdidSetClick()
{
    // Selects the custom slot on the box; the width and height were already sent when the scrolls
    // ended.
    handler().sendPanelSetting("EDI", m_edid->count() - 1);
}

void K306Panel::sbK306EdidWChange(int position)
{
    // Rounds down to a multiple of 8, for example 1927 gives 1920.
    const int w = position / 8 * 8;
    m_width->setText(QString::number(w));
    handler().status().customWidth = uint16_t(w);
}

void K306Panel::sbK306EdidHChange(int position)
{
    m_height->setText(QString::number(position));
    handler().status().customHeight = uint16_t(position);
}

void K306Panel::bSetNet1Click()
{
    const bool dhcp = m_dhcp->isChecked();
    // The octets stay all zero when DHCP is chosen; otherwise IP, mask and gateway fill bytes
    // 0..3, 4..7 and 8..11.
    std::array<uint8_t, 12> octets{};
    if (!dhcp) {
        // A typed address is checked before anything is asked or sent.
        for (int i = 0; i < 3; ++i) {
            IpAddressEdit* f = m_main.net2Field(i);
            bool ok = false;
            const std::array<uint8_t, 4> o = f ? f->octets(&ok) : std::array<uint8_t, 4>{};
            if (!ok) {
                static const char* const what[3] = {"IP address", "subnet mask", "gateway"};
                Messages::error(QStringLiteral("The %1 \"%2\" is not valid: enter four numbers from 0 to 255.")
                                    .arg(QLatin1String(what[i]), f ? f->text() : QString()));
                return;
            }
            std::copy(o.begin(), o.end(), octets.begin() + 4 * i);
        }
    }
    MessageRequest ask{MessageRequest::Icon::Information, MessageRequest::Buttons::YesNo, QString(),
                       QStringLiteral("Update Ethernet setting will auto disconnect device!! ")};
    // A refusal leaves everything unsent and unchanged.
    if (Messages::show(ask) != QMessageBox::Yes)
        return;
    // The same wait controls as a disconnect by the Connect button.
    m_main.setWaitControlsEnabled(false);
    // The wait controls are disabled for the whole update, as for a disconnect.
    handler().updateNetwork(dhcp, octets);
    m_main.setWaitControlsEnabled(true);
    // The address change cannot be undone, so the change history is told as much.
    if (ChangeReport* history = m_main.changeReport())
        history->cannotUndo(QStringLiteral("the network address change"));
}

} // namespace mx
