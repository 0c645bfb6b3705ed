/*
 * Builds and runs the PIP Setting page: a two-row grid of eleven mode buttons, a mode combo box
 * parented to the host's off-screen group, and three bars for the inset's size and position. A
 * chosen mode is sent as "PIO", stored in the active window's PIP record and mirrored in the
 * combo, and the Sub Win page then rebuilds its tabs and refreshes; only a button click goes on to
 * flag a user change and show the wait dialog. A bar stores and sends its value only when a scroll
 * ends. refresh() writes the record back into the controls, has the Sub Win page rebuild its tabs
 * without storing, and greys modes and bars last.
 */
#include "pages/PipPage.h"

#include "pages/PageHost.h"
#include "ui/GreyReason.h"
#include "ui/Widgets.h"
#include "model/ValueNames.h"
#include "pages/SubWinPage.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

namespace mx {

namespace {

const char* const* const kModeCaptions = names::kPipMode;
// kModeCaptions is indexed by every mode from 0 to kModes - 1, so the name table must hold exactly
// kModes entries or the build fails.
static_assert(sizeof(names::kPipMode) / sizeof(names::kPipMode[0]) == PipPage::kModes);
// The combo's index is taken as the mode number in onModeChosen, so this order must match the mode
// numbering.
const char* const kDisplayItems[PipPage::kModes] = {"Off",   "PiP",   "SBS",    "Top Bottom", "SBS 2/1", "POP 3",
                                                     "POP 4", "3X SBS", "3X T/B", "4X Spliit",  "4X  T/B"};

// One row per bar, in BarId order: the object names of the bar and its value label, and the
// mnemonic onBarEnd sends.
struct BarDef {
    const char* caption;
    const char* bar;
    const char* text;
    const char* mnemonic;
};
const BarDef kBars[3] = {
    {"Size", "SBPIPSize", "STPIPSize", "PIZ"},
    {"H Position", "SBPIPXPos", "STPIPPosX", "PIH"},
    {"V Position", "SBPIPYPos", "STPIPPosY", "PIV"},
};

// The highest PIP mode there is; a larger value from the box or a file is
// shown as this one.
constexpr int kMaxMode = PipPage::kModes - 1;

} // namespace

PipPage::PipPage(PageHost& main) : Page(main)
{
    buildModes();
    buildBars();
}

void PipPage::buildModes()
{
    auto* group = placed(new QGroupBox(QStringLiteral("PIP Mode"), this), "GBPIPMode", 8, 8, 744, 96);
    m_modeGroup = new QButtonGroup(group);
    m_modeGroup->setExclusive(true);
    for (int mode = 0; mode < kModes; ++mode) {
        QToolButton* b = makeSpeedButton(QStringLiteral("BtnPIP%1").arg(mode), QLatin1String(kModeCaptions[mode]), group,
                                         m_modeGroup, mode);
        // Six buttons per row: for mode 7, row is 1 and col is 1, so the button sits at x = 10 +
        // 121 = 131 and y = 22 + 34 = 56.
        const int row = mode < 6 ? 0 : 1;
        const int col = mode < 6 ? mode : mode - 6;
        b->setGeometry(10 + 121 * col, 22 + 34 * row, 117, 30);
        m_mode[size_t(mode)] = b;
        // Buttons pass fromButton as true. The combo below passes false, so picking from the list
        // neither waits for the box nor starts a re-read.
        connect(b, &QToolButton::clicked, this, [this, mode] { onModeChosen(mode, true); });
    }
    // Mode 0 stays checked until the first refresh sets the stored mode.
    m_mode[0]->setChecked(true);

    // The mode list of the form lies beyond the window's edge; it works all the same.
    auto* mode = new QGroupBox(QStringLiteral("Mode"), main().offscreenGroup());
    mode->setGeometry(8, 20, 200, 56);
    m_display = placed(new QComboBox(mode), "CBPIPDisplay", 10, 22, 180, 24);
    for (const char* item : kDisplayItems)
        m_display->addItem(QLatin1String(item));
    connect(m_display, &QComboBox::activated, this, [this](int index) { onModeChosen(index, false); });
}

void PipPage::buildBars()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Size / Position"), this), "GBPIPSize", 8, 112, 460, 124);
    for (int id = 0; id < BarCount; ++id) {
        const BarDef& d = kBars[id];
        const int y = 24 + 32 * id;
        (new QLabel(QLatin1String(d.caption), group))->setGeometry(10, y, 80, 20);
        auto* bar = placed(new ScrollBar(Qt::Horizontal, group), d.bar, 96, y + 2, 300, 17);
        bar->setRange(0, 100);
        bar->setPageStep(1);
        auto* text = placed(new QLabel(QStringLiteral("0"), group), d.text, 406, y, 44, 20);
        m_bars[size_t(id)] = bar;
        m_texts[size_t(id)] = text;
        // The label follows every value change, including the setValue calls in refresh. The store
        // and the box are written only at endScroll.
        connect(bar, &QScrollBar::valueChanged, text, [text](int v) { text->setText(QString::number(v)); });
        connect(bar, &ScrollBar::endScroll, this, [this, id] { onBarEnd(BarId(id)); });
    }
}

SubWinPage* PipPage::subWinPage()
{
    // Null when the page at that index is not a SubWinPage; both callers check for this before
    // using the result.
    return qobject_cast<SubWinPage*>(main().page(PageHost::SubWinPageIdx));
}

void PipPage::onModeChosen(int mode, bool fromButton)
{
    Session& s = session();
    // Out of range (for example a combo index of -1): nothing is sent or stored.
    if (mode < 0 || mode > kMaxMode)
        return;
    s.sendSetting("PIO", mode);
    s.store.pip[s.store.active()].mode = uint8_t(mode);
    m_display->setCurrentIndex(mode);
    if (SubWinPage* sub = subWinPage()) {
        RefreshGuard guard(s);
        // Passing true writes the clamped tab selection back to the window record, because the new
        // mode may offer fewer sub windows than the stored selection assumes.
        sub->rebuildTabs(true);
        sub->refreshSubWindow();
    }
    if (!fromButton)
        return;
    // The box rebuilds its layout; the status reply after the wait starts
    // the re-read that shows what it made of it.
    s.linkFlags |= lf::UserChange;
    s.showWaitDialog(tunables().pipModeWaitMs);
}

void PipPage::onBarEnd(BarId id)
{
    Session& s = session();
    PipSettingsRec& pip = s.store.pip[s.store.active()];
    const int v = m_bars[size_t(id)]->value();
    switch (id) {
    case Size: pip.size = uint8_t(v); break;
    case XPos: pip.x = uint16_t(v); break;
    case YPos: pip.y = uint16_t(v); break;
    // Handled only so the switch covers every enumerator; the function returns without sending.
    case BarCount: return;
    }
    // kBars is indexed by BarId, so the table and the enum must keep the same order.
    s.sendSetting(kBars[id].mnemonic, v);
}

void PipPage::enableModes()
{
    const SettingsStore& st = session().store;
    const WindowSettingsRec& ws = st.window[st.active()];
    const QString output3d = QStringLiteral("a 3D output uses the whole window: one picture only");
    // Only modes 1 and up are greyed here. Mode 0 is set enabled by the other two branches, so it
    // stays enabled.
    if (ws.output3d > 1) {
        // A 3D output uses the whole window: one picture only.
        for (int mode = 1; mode < kModes; ++mode)
            setEnabledWhy(m_mode[size_t(mode)], false, output3d);
    } else if (st.modelFlags & 0x20) {
        // With bit 0x20 of modelFlags set, modes 0 to 3 stay enabled and 4 to 10 are greyed.
        for (int mode = 0; mode < kModes; ++mode)
            setEnabledWhy(m_mode[size_t(mode)], mode <= 3, QStringLiteral("this box model has the first four modes only"));
    } else {
        // Modes 0 to 4 are always enabled; modes 5 to 10 need an input3d of 2 or less. For
        // example, input3d 3 greys mode 7. The tooltip names the format, and values of 5 and up
        // fall back to name entry 0.
        for (int mode = 0; mode < kModes; ++mode)
            setEnabledWhy(m_mode[size_t(mode)], mode <= 4 || ws.input3d <= 2,
                          QStringLiteral("not with the 3D input format \"%1\" of this window")
                              .arg(QLatin1String(names::k3dInput[ws.input3d < 5 ? ws.input3d : 0])));
    }
    // The bars share the 3D-output reason and are enabled only for an output3d of 0 or 1.
    const bool placeable = ws.output3d <= 1;
    for (ScrollBar* bar : m_bars)
        setEnabledWhy(bar, placeable, output3d);
}

void PipPage::refresh()
{
    SettingsStore& st = session().store;
    const PipSettingsRec& pip = st.pip[st.active()];
    // A stored mode above kMaxMode, such as 14, is shown as mode 10.
    const int mode = pip.mode > kMaxMode ? kMaxMode : pip.mode;
    SubWinPage* sub = subWinPage();
    if (sub)
        sub->setInputLabels(st.active());
    m_mode[size_t(mode)]->setChecked(true);
    m_display->setCurrentIndex(mode);
    m_bars[Size]->setValue(pip.size);
    m_bars[XPos]->setValue(pip.x);
    m_bars[YPos]->setValue(pip.y);
    // The labels are read back from the bars, which clamp to 0..100: a stored size of 150 shows as
    // 100.
    for (int id = 0; id < BarCount; ++id)
        m_texts[size_t(id)]->setText(QString::number(m_bars[size_t(id)]->value()));
    // Passing false leaves the stored selection alone; only the tab bar is adjusted.
    if (sub)
        sub->rebuildTabs(false);
    enableModes();
}

void PipPage::onShow()
{
    standardShow(0x30);
}

} // namespace mx
