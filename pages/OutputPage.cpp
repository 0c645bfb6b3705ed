/*
 * Runs the Output page of the active window: three preset groups of speed buttons, one per timing
 * table (UD, M8, G), of which applyModelLayout shows only the group for the model class. The G
 * group also carries a Customize button and a label with the stored custom size. Clicks write the
 * active window's record in the session store and send a setting. refresh reads the record back
 * and checks buttons with setChecked, which does not emit idClicked, so showing the page sends
 * nothing. The custom button joins the G group's exclusive QButtonGroup only through
 * setCustomGrouped.
 */
#include "pages/OutputPage.h"

#include "pages/PageHost.h"
#include "ui/Contrast.h"
#include "ui/Widgets.h"
#include "model/Timing.h"
#include "pages/PIPForm.h"
#include "pages/PicturePage.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

namespace mx {

namespace {

// Also the custom button's cell, 17: column 5 of row 2, at x 615 and y 82; the custom label goes
// one row below, at cell 23 (y 112).
constexpr int kCustomTag = 17;         // "Customize": the last entry of the GBOurputG table
// Buttons run six to a row at a 121-pixel pitch, with rows 30 pixels apart.
constexpr int kColumns = 6;
constexpr int kGroupHeight = 150;
constexpr int kBelowGroup = 4;         // RB3DOutput sits this far below the shown group

const QStringList k3dOutputItems = {QStringLiteral("Left Eye Frame"), QStringLiteral("Right Eye Frame"),
                                    QStringLiteral("SBS"), QStringLiteral("T/B"), QStringLiteral("Sequential")};

// Indexed by the UD, M8, G group numbers.
const TimingGroup kTableOf[3] = {TimingGroup::UD, TimingGroup::M8, TimingGroup::G};

QRect buttonCell(int index)
{
    // Example: index 7 is column 1 of row 1, giving the rectangle (131, 52, 116, 28).
    return QRect(10 + (index % kColumns) * 121, 22 + (index / kColumns) * 30, 116, 28);
}

} // namespace

OutputPage::OutputPage(PageHost& main) : Page(main)
{
    buildGroup(UD, "GBOurputUD", "UOutbtn", 22);
    buildGroup(M8, "GBOurputM8", "MOutbtn", 15);
    // The G group's 17 buttons take tags 0 to 16, leaving tag 17 for the custom button built
    // below.
    buildGroup(G, "GBOurputG", "GOutbtn", 17);

    QWidget* g = m_groups[G];
    m_custom = makeSpeedButton(QStringLiteral("GOutbtnCus"), QStringLiteral("Customize"), g, nullptr, kCustomTag);
    // Uncheckable until a custom timing is in force, so it starts outside the exclusive choice.
    m_custom->setCheckable(false);
    m_custom->setGeometry(buttonCell(kCustomTag));
    connect(m_custom, &QToolButton::clicked, this, &OutputPage::onCustomClicked);
    m_customText = placed(new QLabel(QStringLiteral("1920*1080"), g), "STCusRes", 0, 0, 116, 28);
    // Placed at the origin first, then moved to the cell under the custom button.
    m_customText->setGeometry(buttonCell(kCustomTag + kColumns));
    m_customText->setAlignment(Qt::AlignCenter);

    // Until a model is known the page looks as for the class without model bits.
    m_groups[UD]->hide();
    m_groups[UD]->setEnabled(false);
    m_groups[M8]->hide();
    m_groups[M8]->setEnabled(false);

    m_3dOutput = new RadioGroup(QStringLiteral("3D Output Format"), this);
    m_3dOutput->setObjectName(QStringLiteral("RB3DOutput"));
    m_3dOutput->setItems(k3dOutputItems);
    m_3dOutput->setColumns(5);
    // The starting y, 6 + 150 + 4 = 160, is recomputed from the shown group in applyModelLayout.
    m_3dOutput->setGeometry(8, 6 + kGroupHeight + kBelowGroup, 744, 44);
    connect(m_3dOutput, &RadioGroup::itemClicked, this, &OutputPage::on3dOutputClicked);

    m_hdcp = new RadioGroup(QStringLiteral("HDCP Output     "), this);
    m_hdcp->setObjectName(QStringLiteral("RGHDCPOutput"));
    m_hdcp->setItems(QStringList{QStringLiteral("InputOnly"), QStringLiteral("Enable"), QStringLiteral("Disable")});
    m_hdcp->setColumns(3);
    m_hdcp->setGeometry(8, 220, 330, 48);
    connect(m_hdcp, &RadioGroup::itemClicked, this, &OutputPage::onHdcpClicked);

    m_deepColour = placed(new QCheckBox(QStringLiteral("Deep Color"), this), "CBDeepColor", 356, 238, 120, 22);
    connect(m_deepColour, &QCheckBox::clicked, this, &OutputPage::onDeepColourClicked);

    m_unknownTiming = placed(new QLabel(this), "STTimingUnknown", 8, 280, 744, 20);
    // Red on a light window; lightened until it reads on a dark one.
    const QColor warning = standingOut(QColor(0xc0, 0x39, 0x2b), palette().color(QPalette::Window), kTextContrast);
    m_unknownTiming->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(warning.name()));
    m_unknownTiming->hide();

    // The dialog is a child of the main window and is centred over it each time it is opened.
    m_dialog = new CusOutput(session(), &main.widget());
}

void OutputPage::buildGroup(int group, const char* groupName, const char* buttonPrefix, int buttons)
{
    auto* box = placed(new QGroupBox(QStringLiteral("Output Timing"), this), groupName, 8, 6, 744, kGroupHeight);
    m_groups[size_t(group)] = box;
    auto* exclusive = new QButtonGroup(box);
    exclusive->setExclusive(true);
    m_buttonGroups[size_t(group)] = exclusive;
    int count = 0;
    const TimingEntry* table = timingTable(kTableOf[group], &count);
    // The loop stops at whichever is shorter, the requested button count or the table.
    for (int tag = 0; tag < buttons && tag < count; ++tag) {
        QToolButton* b = makeSpeedButton(QLatin1String(buttonPrefix) + QString::number(tag),
                                         QLatin1String(table[tag].caption), box, exclusive, tag);
        b->setGeometry(buttonCell(tag));
        m_buttons[size_t(group)] << b;
    }
    // The button's tag arrives as the id, so the handler receives the table index.
    connect(exclusive, &QButtonGroup::idClicked, this, [this](int tag) {
        // The custom button, while it is in the group, has a handler of its own.
        if (tag != kCustomTag)
            onPresetClicked(tag);
    });
}

// ---------------------------------------------------------------- handlers

void OutputPage::onPresetClicked(int tag)
{
    Session& s = session();
    // A preset click releases and unchecks the custom button before the new preset is recorded.
    setCustomGrouped(false);
    int count = 0;
    const TimingEntry* table = timingTable(timingGroupFor(s.store.modelFlags), &count);
    // A button of a group whose table is shorter (a model with mixed class
    // bits) has no code of its own: the box still gets the button.
    if (tag >= 0 && tag < count)
        s.store.window[s.store.active()].outputTiming = table[tag].code;
    // The button index, not the table code, is sent.
    s.sendSetting("OPM", tag);
}

void OutputPage::onCustomClicked()
{
    Session& s = session();
    const int w = s.store.active();
    // The dialog starts from the active window's stored custom timing.
    m_dialog->cusWidth = s.store.window[w].customWidth;
    m_dialog->cusHeight = s.store.window[w].customHeight;
    m_dialog->cusRate = s.store.window[w].customRate;
    const QRect frame = main().widget().frameGeometry();
    m_dialog->move(frame.left() + frame.width() / 2 - m_dialog->width() / 2,
                   frame.top() + frame.height() / 2 - m_dialog->height() / 2);
    // An injected runner replaces the modal exec() when one is set.
    const int result = m_runner ? m_runner(*m_dialog) : m_dialog->exec();

    // The box has followed the dialog all along: keep what it shows, whatever the answer.
    WindowSettingsRec& ws = s.store.window[w];
    ws.customWidth = m_dialog->cusWidth;
    ws.customHeight = m_dialog->cusHeight;
    ws.customRate = m_dialog->cusRate;
    showCustomResolution();
    // Only an accepted dialog makes the custom timing the output: the button is grouped and
    // checked, tag 17 is sent, and the G table's entry 17 code is recorded.
    if (result != QDialog::Accepted)
        return;
    setCustomGrouped(true);
    m_custom->setChecked(true);
    s.sendSetting("OPM", kCustomTag);
    int count = 0;
    ws.outputTiming = timingTable(TimingGroup::G, &count)[kCustomTag].code;
}

void OutputPage::setCustomGrouped(bool grouped)
{
    QButtonGroup* group = m_buttonGroups[G];
    if (grouped) {
        m_custom->setCheckable(true);
        // The contains check keeps a repeated call from adding the button twice.
        if (!group->buttons().contains(m_custom))
            group->addButton(m_custom, kCustomTag);
    } else {
        // Removed, unchecked and made uncheckable, it acts as a plain push button again.
        group->removeButton(m_custom);
        m_custom->setChecked(false);
        m_custom->setCheckable(false);
    }
}

void OutputPage::onHdcpClicked(int item)
{
    Session& s = session();
    // The radio item index is stored and sent unchanged.
    s.store.window[s.store.active()].hdcpOutput = uint8_t(item);
    s.sendSetting("HDO", item);
}

void OutputPage::onDeepColourClicked(bool checked)
{
    Session& s = session();
    s.store.window[s.store.active()].deepColour = checked ? 1 : 0;
    s.sendSetting("DCM", checked ? 1 : 0);
}

void OutputPage::on3dOutputClicked(int item)
{
    Session& s = session();
    s.store.window[s.store.active()].output3d = uint8_t(item);
    // This sends through the shared format-and-reread path with the long hold time from the
    // tunables.
    sendFormatAndReread(s, "3DO", item, tunables().holdLongMs);
}

// ---------------------------------------------------------------- refresh and layout

void OutputPage::onShow()
{
    standardShow(0x90);
}

void OutputPage::pressPreset(int group, int tag)
{
    const QList<QToolButton*>& buttons = m_buttons[size_t(group)];
    // An exclusive QButtonGroup will not let its checked button be unchecked, so exclusivity is
    // switched off briefly to clear every button.
    if (tag >= 0 && tag < buttons.size()) {
        buttons[tag]->setChecked(true);
        return;
    }
    // A code without a button: none is pressed.
    QButtonGroup* exclusive = m_buttonGroups[size_t(group)];
    exclusive->setExclusive(false);
    for (QToolButton* b : buttons)
        b->setChecked(false);
    exclusive->setExclusive(true);
}

void OutputPage::showCustomResolution()
{
    const WindowSettingsRec& ws = session().store.window[session().store.active()];
    m_customText->setText(QStringLiteral("%1*%2@%3").arg(ws.customWidth).arg(ws.customHeight).arg(ws.customRate));
}

void OutputPage::refresh()
{
    const SettingsStore& store = session().store;
    const WindowSettingsRec& ws = store.window[store.active()];
    // i is negative when the stored code is not in the model's table.
    const int i = timingIndexOf(store.modelFlags, ws.outputTiming);
    // A timing the model's list does not have is named, not shown as another.
    m_unknownTiming->setVisible(i < 0);
    // The text is set even while the label is hidden, so it always names the current code.
    m_unknownTiming->setText(QStringLiteral("The box reports output timing code %1, which is not one of this model's "
                                            "timings: no button is pressed.")
                                 .arg(ws.outputTiming));
    switch (timingGroupFor(store.modelFlags)) {
    case TimingGroup::UD:
        pressPreset(UD, i);
        break;
    case TimingGroup::M8:
        pressPreset(M8, i);
        break;
    case TimingGroup::G:
        // When custom is not in force, pressPreset runs first, and ungrouping afterwards unchecks
        // the custom button in every case.
        if (i == kCustomTag) {
            setCustomGrouped(true);
            m_custom->setChecked(true);
        } else {
            pressPreset(G, i);
            setCustomGrouped(false);
        }
        // The custom label is brought up to date whenever the G group is in use, whether or not
        // custom is chosen.
        showCustomResolution();
        break;
    }
    m_3dOutput->setItemIndex(ws.output3d);
    m_hdcp->setItemIndex(ws.hdcpOutput);
    m_deepColour->setChecked(ws.deepColour != 0);
}

void OutputPage::applyModelLayout()
{
    const int cls = Session::modelClass(session().store.modelFlags);
    // Class 0x10 shows UD and 0x40 shows G; every other class, including none, shows M8.
    const int shown = cls == 0x10 ? UD : cls == 0x40 ? G : M8;
    for (int g = 0; g < GroupCount; ++g) {
        m_groups[size_t(g)]->setVisible(g == shown);
        m_groups[size_t(g)]->setEnabled(g == shown);
    }
    // Class 0x40 allows custom widths up to 7680.
    if (cls == 0x40)
        m_dialog->widthBar()->setMaximum(7680);

    const bool full3d = cls == 0x10 || cls == 0x40;
    // Classes 0x10 and 0x40 get all five formats; the others get only the two eye-frame items, in
    // two columns.
    m_3dOutput->setItems(full3d ? k3dOutputItems : k3dOutputItems.mid(0, 2));
    m_3dOutput->setColumns(full3d ? 5 : 2);
    // Class 0x20 has no 3D output choice at all.
    m_3dOutput->setVisible(cls != 0x20);
    m_3dOutput->setEnabled(cls != 0x20);
    const QWidget* group = m_groups[size_t(shown)];
    // Every group sits at y 6 and is 150 pixels tall, so this puts the 3D choice at y 160.
    m_3dOutput->move(m_3dOutput->x(), group->y() + group->height() + kBelowGroup);
}

void OutputPage::setInputLabels(int)
{
    // Models with flag bit 0x10 allow custom widths up to 4096; the window number is not used.
    if (session().store.modelFlags & 0x10)
        m_dialog->widthBar()->setMaximum(4096);
}

} // namespace mx
