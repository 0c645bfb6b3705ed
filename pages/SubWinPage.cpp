/*
 * Edits one sub window of the active window at a time, picked by a tab bar whose tab count (1, 2
 * or 3) follows the PIP mode. The input, ratio and rotation groups send a command and update that
 * sub window's record. Colour bars write their byte into the colour entry as they move and send
 * one packet when a scroll ends. Overlaps go through an OverlapEditor that reads the store and
 * sends through hooks into this page. refreshSubWindow loads the selected tab's record and greys
 * controls by mode, model and HDR. An m_tabUpdating counter stops tab changes made by code from
 * reaching onTabChanged. PipPage calls rebuildTabs and refreshSubWindow after a mode change.
 */
#include "pages/SubWinPage.h"

#include "pages/PageHost.h"
#include "model/ValueNames.h"
#include "ui/GreyReason.h"
#include "ui/Widgets.h"
#include "pages/OverlapEditor.h"
#include "pages/PicturePage.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>

namespace mx {

namespace {

// One entry per edge, in the order of the four overlap values sendOverlap writes.
const std::array<OverlapEditor::Names, 4> kOverlap = {{
    {"Left", "SBPIPOverlapL", "STPIPOverlapL", "PIPOLE"},
    {"Right", "SBPIPOverlapR", "STPIPOverlapR", "PIPORE"},
    {"Top", "SBPIPOverlapT", "STPIPOverlapT", "PIPOTE"},
    {"Bottom", "SBPIPOverlapB", "STPIPOverlapB", "PIPOBE"},
}};

// The maximum and initial positions are per bar: 0..100 for brightness and contrast, 0..255 for
// the three gains.
struct ColourDef {
    const char* caption;
    const char* bar;
    const char* text;
    int maximum;
    int initial;
};
// By Tag: the byte of the colour entry and the item of the colour command.
const ColourDef kColour[5] = {
    {"Bright", "SBPIPBri", "STPIPBri", 100, 50},
    {"Contrast", "SBPIPCon", "STPIPCon", 100, 75},
    {"Red", "SBPIPRed", "STPIPRed", 255, 255},
    {"Green", "SBPIPGreen", "STPIPGreen", 255, 255},
    {"Blue", "SBPIPBlue", "STPIPBlue", 255, 255},
};

const char* const kTabCaptions[3] = {"Sub Win 1", "Sub Win 2", "Sub Win 3"};
// Shown as the input resolution while the sub window has no signal.
const QString kNoSource = QStringLiteral("- - - - - - - -");

// Parameter bytes passed to shape::windowParam for the colour and overlap packets.
constexpr uint8_t kColourParam = 0x34;
constexpr uint8_t kOverlapParam = 0x35;

// Modes 0 to 4 give one tab, 5 to 8 give two, and 9 and up give three. For example, mode 6 gives 2
// tabs.
int tabsOfMode(int mode)
{
    return mode < 5 ? 1 : (mode <= 8 ? 2 : 3);
}

} // namespace

SubWinPage::SubWinPage(PageHost& main) : Page(main)
{
    buildChoices();
    buildOverlap();
    buildColour();

    m_tabs = placed(new QTabBar(this), "TCSubWin", 8, 338, 744, 28);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    m_tabs->addTab(QLatin1String(kTabCaptions[0]));
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The guard skips changes made by rebuildTabs. An index of -1 (empty bar) is ignored as
        // well.
        if (!m_tabUpdating && index >= 0)
            onTabChanged(index);
    });
}

void SubWinPage::buildChoices()
{
    m_source = placed(new RadioGroup(QStringLiteral("Input"), this), "RGPIPSrc", 8, 4, 372, 48);
    connect(m_source, &RadioGroup::itemClicked, this, &SubWinPage::onSourceClicked);

    m_ratio = placed(new RadioGroup(QStringLiteral("Aspect Ratio"), this), "RGPIPRatio", 388, 4, 200, 48);
    m_ratio->setItems(QStringList{QStringLiteral("Full Screen"), QStringLiteral("Original AR")});
    m_ratio->setColumns(2);
    m_ratio->setItemIndex(0);
    connect(m_ratio, &RadioGroup::itemClicked, this, &SubWinPage::onRatioClicked);

    auto* resGroup = placed(new QGroupBox(QStringLiteral("Input Resolution"), this), "GBPIPRes", 596, 4, 156, 48);
    m_res = placed(new QLabel(kNoSource, resGroup), "STPIPRes", 10, 20, 140, 22);

    m_rotation = placed(new RadioGroup(QStringLiteral("Rotation"), this), "RGPIPOrientation", 8, 56, 744, 44);
    m_rotation->setItems(QStringList{QStringLiteral("Normal"), QStringLiteral("90"), QStringLiteral("270"),
                                     QStringLiteral("H Mirror"), QStringLiteral("V Mirror"), QStringLiteral("HV Mirror")});
    m_rotation->setColumns(6);
    m_rotation->setItemIndex(0);
    connect(m_rotation, &RadioGroup::itemClicked, this, &SubWinPage::onRotationClicked);
}

void SubWinPage::buildOverlap()
{
    m_overlapGroup = placed(new QGroupBox(QStringLiteral("Overlap"), this), "RGPIPOverlap", 8, 104, 420, 150);
    OverlapEditor::Geometry g;
    g.captionWidth = 50;
    g.barX = 64;
    g.barWidth = 246;
    g.editX = 320;
    OverlapEditor::Hooks hooks;
    // Each hook is evaluated at call time, so it follows the tab and window current at that
    // moment.
    hooks.stored = [this] { return session().store.pip[session().store.active()].sub[subWindow()].overlap; };
    hooks.hasSignal = [this] { return subHasSignal(); };
    hooks.send = [this](bool) { sendOverlap(); };
    m_overlap = new OverlapEditor(session(), m_overlapGroup, kOverlap, g, hooks);

    // Left/right move the picture horizontally, up/down vertically; the Tag
    // tells the direction in which the first edge of the pair grows.
    struct ShiftDef {
        const char* name;
        const char* arrow;
        int x, y, tag, first, second;
    };
    // Paired so that i and i ^ 1 are opposites: left 0 with right 1, and up 2 with down 3. Left
    // and up grow the first edge (tag 0); right and down use tag 1.
    const ShiftDef defs[4] = {
        {"BtnPShiftL", "\u25C0", 438, 176, 0, OverlapEditor::Left, OverlapEditor::Right},
        {"BtnPShiftR", "\u25B6", 510, 176, 1, OverlapEditor::Left, OverlapEditor::Right},
        {"BtnPShiftU", "\u25B2", 474, 142, 0, OverlapEditor::Top, OverlapEditor::Bottom},
        {"BtnPShiftD", "\u25BC", 474, 210, 1, OverlapEditor::Top, OverlapEditor::Bottom},
    };
    for (size_t i = 0; i < std::size(defs); ++i) {
        const ShiftDef& d = defs[i];
        auto* b = placed(new BitBtnEZ(QString::fromUtf8(d.arrow), this), d.name, d.x, d.y, 34, 30);
        m_shift[i] = b;
        b->setProperty("tag", d.tag);
        // The opposite button takes a shift back.
        const char* opposite = defs[i ^ 1].name;
        m_overlap->addShiftButton(b, d.first, d.second, d.tag,
                                  [this, d, opposite](const QString& from, const QString& to) {
                                      reportPress(QStringLiteral("Overlap"), QLatin1String(opposite),
                                                  QLatin1String(d.name), from, to);
                                  });
    }
}

void SubWinPage::buildColour()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Color"), this), "GBPIPColor", 556, 104, 196, 176);
    for (int tag = 0; tag < 5; ++tag) {
        const ColourDef& d = kColour[tag];
        const int y = 24 + 30 * tag;
        (new QLabel(QLatin1String(d.caption), group))->setGeometry(8, y, 56, 20);
        auto* bar = placed(new ScrollBar(Qt::Horizontal, group), d.bar, 66, y + 2, 88, 17);
        bar->setProperty("tag", tag);
        bar->setRange(0, d.maximum);
        bar->setPageStep(1);
        // The value is set before the connect below, so building triggers no onColourChanged.
        bar->setValue(d.initial);
        m_colour[size_t(tag)] = bar;
        m_colourText[size_t(tag)] = placed(new QLabel(QString::number(d.initial), group), d.text, 158, y, 34, 20);
        connect(bar, &QScrollBar::valueChanged, this, [this, tag](int v) { onColourChanged(tag, v); });
        connect(bar, &ScrollBar::endScroll, this, [this, tag] { onColourEnd(tag); });
    }
}

// ---------------------------------------------------------------- state

bool SubWinPage::refreshing()
{
    return session().linkFlags & lf::Refresh;
}

int SubWinPage::mode()
{
    const SettingsStore& st = session().store;
    return st.pip[st.active()].mode;
}

int SubWinPage::subWindow() const
{
    const int t = m_tabs->currentIndex();
    // The tab index is clamped to 0..2. With no tabs, -1 gives sub window 0.
    return t < 0 ? 0 : (t > 2 ? 2 : t);
}

const uint8_t* SubWinPage::subStatus(int t)
{
    // Sub window t reads status block t + 1, so tabs 0..2 use blocks 1..3. Any t whose low two
    // bits are 3 also reads block 3.
    return session().store.windowStatusBlock(session().store.active(), (t & 3) < 3 ? t + 1 : 3);
}

bool SubWinPage::subHasSignal()
{
    // A nonzero first byte of the status block is taken as a signal present. The same byte chooses
    // the resolution text in refreshSubWindow.
    return subStatus(subWindow())[0] != 0;
}

int SubWinPage::effectiveHeight(int t)
{
    SettingsStore& st = session().store;
    const int w = st.active();
    const int interlaced = st.windowStatus2Block(w, t + 1)[6];
    const int turned = st.pip[w].sub[t].rotation != 0 ? 1 : 0;
    // The height in bytes 6..7 of the status block is multiplied by 1 + interlaced × turned. For
    // example, 540 with the interlace byte at 1 and any rotation gives 1080; without rotation it
    // stays 540.
    return rd16(subStatus(t) + 6) * (1 + interlaced * turned);
}

// ---------------------------------------------------------------- tabs

void SubWinPage::rebuildTabs(bool storeSelection)
{
    SettingsStore& st = session().store;
    uint8_t& selected = st.window[st.active()].subWindow;
    const int count = tabsOfMode(mode());
    // A stored selection beyond the new tab count falls back to 0: with selected 2 and one tab,
    // tab 0 is chosen.
    int chosen = selected < count ? selected : 0;
    if (storeSelection)
        selected = uint8_t(chosen);
    // This is a counter rather than a flag, so nested rebuilds still suppress onTabChanged until
    // the outermost one ends.
    ++m_tabUpdating;
    while (m_tabs->count() > count)
        m_tabs->removeTab(m_tabs->count() - 1);
    while (m_tabs->count() < count)
        m_tabs->addTab(QLatin1String(kTabCaptions[m_tabs->count()]));
    // While the guard is held, this sends no "SBW" even when the index changes.
    m_tabs->setCurrentIndex(chosen);
    --m_tabUpdating;
}

void SubWinPage::onTabChanged(int index)
{
    Session& s = session();
    // The selection is stored and sent before the page is refreshed, so refreshSubWindow reads the
    // newly chosen sub window.
    s.store.window[s.store.active()].subWindow = uint8_t(index);
    s.sendSetting("SBW", index);
    RefreshGuard guard(s);
    refreshSubWindow();
}

// ---------------------------------------------------------------- handlers

void SubWinPage::onSourceClicked(int item)
{
    Session& s = session();
    SettingsStore& st = s.store;
    uint8_t& code = st.pip[st.active()].sub[subWindow()].input;
    // Clicking the item that is already stored does nothing.
    if (inputCodeMap(st.modelFlags, code) == item)
        return;
    // The code is stored before the refreshing check, so a click during a refresh still updates
    // the record, though nothing is sent.
    code = uint8_t(inputCodeForItem(st.modelFlags, item));
    if (refreshing())
        return;
    // The box takes a while to lock onto the new source; the status poll ends the wait.
    s.showWaitDialog(tunables().subInputWaitMs);
    s.linkFlags |= lf::UserChange;
    // The wait dialog and UserChange flag are set before "PIT" goes out. The status timer is
    // restarted only while the link is up.
    s.sendSetting("PIT", item);
    if (s.linkUp())
        s.statusTimer().start();
}

void SubWinPage::onRatioClicked(int item)
{
    // During a refresh the ratio is neither sent nor stored.
    if (refreshing())
        return;
    Session& s = session();
    s.sendSetting("PIR", item);
    s.store.pip[s.store.active()].sub[subWindow()].ratio = uint8_t(item);
}

void SubWinPage::onRotationClicked(int item)
{
    if (refreshing())
        return;
    Session& s = session();
    s.sendSetting("POR", item);
    s.store.pip[s.store.active()].sub[subWindow()].rotation = uint8_t(item);
}

void SubWinPage::onColourChanged(int tag, int position)
{
    // The value label updates even during a refresh. The store is written only outside one, and
    // the box only at onColourEnd.
    m_colourText[size_t(tag)]->setText(QString::number(position));
    if (refreshing())
        return;
    SettingsStore& st = session().store;
    // The tag is used as a byte offset into the colour entry. This relies on its first five bytes
    // being brightness, contrast, red, green and blue, in kColour order.
    reinterpret_cast<uint8_t*>(&st.subColour[st.active()].entry[subWindow()])[tag] = uint8_t(position);
}

void SubWinPage::onColourEnd(int tag)
{
    Session& s = session();
    const int w = s.store.active();
    s.buf.clearTx();
    shape::windowParam(s.buf, uint8_t(w), 4, 1, kColourParam);
    // Byte 13 is the colour item, byte 14 the 1-based sub window, and byte 15 the bar's position
    // when the scroll ends.
    s.buf.put8(13, uint8_t(tag));
    s.buf.put8(14, uint8_t(subWindow() + 1));
    s.buf.put8(15, uint8_t(m_colour[size_t(tag)]->value()));
    s.sendPacket();
}

void SubWinPage::sendOverlap()
{
    Session& s = session();
    const int w = s.store.active();
    const int t = subWindow();
    const SubWindowRec& sub = s.store.pip[w].sub[t];
    s.buf.clearTx();
    shape::windowParam(s.buf, uint8_t(w), 14, 1, kOverlapParam);
    // Byte 13 is the 1-based sub window. Bytes 14..15 hold the width from status bytes 4..5, bytes
    // 16..17 hold effectiveHeight, and bytes 18..25 hold the four stored overlaps.
    s.buf.put8(13, uint8_t(t + 1));
    s.buf.put16(14, rd16(subStatus(t) + 4));
    s.buf.put16(16, uint16_t(effectiveHeight(t)));
    for (int i = 0; i < 4; ++i)
        s.buf.put16(18 + 2 * i, sub.overlap[i]);
    s.sendPacket();
}

// ---------------------------------------------------------------- refresh

void SubWinPage::enableTurns()
{
    // The 90 and 270 turns: only where the model has them and the layout
    // lets a sub window turn at all.
    const int m = mode();
    // Turns need a model class of 0x10 or 0x40 (set in applyModelLayout) and bit 0x20 of
    // modelFlags clear.
    const bool byModel = m_turnsByModel && !(session().store.modelFlags & 0x20);
    const QString why = !byModel ? QStringLiteral("this box model cannot turn a sub window by 90 or 270")
                                 : QStringLiteral("the PIP mode %1 turns no sub window").arg(modeName(m));
    // Items 1 and 2 are the 90 and 270 turns. They are enabled only in modes 1 to 8, with the
    // model reason taking precedence in the tooltip.
    setEnabledWhy(m_rotation->button(1), byModel && m >= 1 && m <= 8, why);
    setEnabledWhy(m_rotation->button(2), byModel && m >= 1 && m <= 8, why);
}

QString SubWinPage::modeName(int m)
{
    // A mode outside 0..10 is named as mode 0.
    return QStringLiteral("\"%1\"").arg(QLatin1String(names::kPipMode[m >= 0 && m <= 10 ? m : 0]));
}

void SubWinPage::refreshSubWindow()
{
    SettingsStore& st = session().store;
    const int w = st.active();
    const int t = subWindow();
    const int m = mode();
    const SubWindowRec& sub = st.pip[w].sub[t];
    // Mode 0 means there is no sub window, and every edit control greys with the noSub reason.
    const bool active = m != 0;

    setInputLabels(w);
    // Greyed for a reason set on another page: the tooltips tell it.
    const QString noSub = QStringLiteral("the PIP mode is %1, so there is no sub window (choose a mode on the "
                                         "PIP Setting page)").arg(modeName(0));
    setEnabledWhy(m_source, active, noSub);
    setEnabledWhy(m_ratio, active, noSub);
    setEnabledWhy(m_overlapGroup, active, noSub);
    // In modes 9 and 10 the whole rotation group is greyed with the mode's name; in mode 0 it gets
    // the noSub reason.
    setEnabledWhy(m_rotation, m >= 1 && m <= 8,
                  active ? QStringLiteral("the PIP mode %1 turns no sub window").arg(modeName(m)) : noSub);

    m_rotation->setItemIndex(sub.rotation);
    // The stored input code is mapped to its item in the list for this model.
    m_source->setItemIndex(inputCodeMap(st.modelFlags, sub.input));
    m_ratio->setItemIndex(sub.ratio);

    m_overlap->setControlsEnabled(active);
    // The shift buttons move the overlap: without a sub window there is none.
    for (QWidget* b : m_shift)
        setEnabledWhy(b, active, noSub);
    const uint8_t* status = subStatus(t);
    // For example, "1920x1080", using effectiveHeight so an interlaced, turned source shows its
    // doubled height.
    m_res->setText(status[0] ? QStringLiteral("%1x%2").arg(rd16(status + 4)).arg(effectiveHeight(t)) : kNoSource);

    m_overlap->setFromStore();
    const SubWindowColourEntry& colour = st.subColour[w].entry[t];
    const uint8_t values[5] = {colour.brightness, colour.contrast, colour.red, colour.green, colour.blue};
    for (int tag = 0; tag < 5; ++tag) {
        m_colour[size_t(tag)]->setValue(values[tag]);
        m_colourText[size_t(tag)]->setText(QString::number(m_colour[size_t(tag)]->value()));
    }
    // An HDR source of the main picture leaves only the brightness to set;
    // without a sub window there is nothing to set at all.
    const bool hdr = st.windowStatusBlock(w, 0)[3] != 0;
    setEnabledWhy(m_colour[0], active, noSub);
    for (int tag = 1; tag < 5; ++tag)
        setEnabledWhy(m_colour[size_t(tag)], active && !hdr,
                      active ? QStringLiteral("the main picture's source is HDR: only the brightness can be set") : noSub);
    enableTurns();
}

void SubWinPage::refresh()
{
    // With the ReShow flag set, the tabs are left as they are and only the current sub window is
    // reloaded.
    if (!(session().linkFlags & lf::ReShow))
        rebuildTabs(false);
    refreshSubWindow();
}

void SubWinPage::onShow()
{
    standardShow(0x30);
}

void SubWinPage::applyModelLayout()
{
    const int cls = Session::modelClass(session().store.modelFlags);
    // Only model classes 0x10 and 0x40 allow the 90 and 270 turns; enableTurns reads this flag.
    m_turnsByModel = cls == 0x10 || cls == 0x40;
    // The model sets the centre the overlap texts count from.
    m_overlap->showAllTexts();
}

void SubWinPage::setInputLabels(int w)
{
    applyInputLabels(m_source, session().store.modelFlags, w, true);
}

} // namespace mx
