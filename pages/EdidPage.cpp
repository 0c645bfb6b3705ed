/*
 * Keeps the input EDID settings of the active window, one group box of controls per port group, in
 * step with the store's EDID records. The model flags decide which groups show, which preset lists
 * and bar ranges groups 1 and 2 use, and what each box is titled. Each group reads and writes one
 * entry of one record, picked from the active window and the flags, and more than one group can
 * map to the same entry. refresh() pushes the stored values into the controls. User handlers write
 * the entry first, then send a setting named by the group's row in kDefs; a custom size waits for
 * Apply.
 */
#include "pages/EdidPage.h"

#include "pages/PageHost.h"
#include "ui/Widgets.h"
#include "model/Timing.h"
#include "protocol/Session.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace mx {

namespace edid {

const QStringList& listA()
{
    // Fourteen items; the last, Customize, is what onCustom() tests for in every list.
    static const QStringList items = {
        QStringLiteral("3840*2160p60"), QStringLiteral("3840*2160p30"), QStringLiteral("1920*1080p60"),
        QStringLiteral("1024*768p60"),  QStringLiteral("1280*720p60"),  QStringLiteral("1280*800p60"),
        QStringLiteral("1920*1200p60"), QStringLiteral("1920*2160p60"), QStringLiteral("2560*1440p60"),
        QStringLiteral("2560*1600p60"), QStringLiteral("3840*1080p60"), QStringLiteral("3840*2400p60"),
        QStringLiteral("3840*2400p30"), QStringLiteral("Customize")};
    return items;
}

const QStringList& listB()
{
    // The first 13 items of listA, three 120 Hz sizes, then Customize: 17 items in all.
    static const QStringList items = listA().mid(0, 13) + QStringList{QStringLiteral("1024*768p120"),
                                                                      QStringLiteral("1280*720p120"),
                                                                      QStringLiteral("1280*800p120"),
                                                                      QStringLiteral("Customize")};
    return items;
}

const QStringList& listC()
{
    static const QStringList items = {QStringLiteral("1920*1080p60"), QStringLiteral("1024*768p60"),
                                      QStringLiteral("1280*720p60"),  QStringLiteral("1280*800p60"),
                                      QStringLiteral("1920*1200p60"), QStringLiteral("Customize")};
    return items;
}

const QStringList& refreshItems()
{
    static const QStringList items = {QStringLiteral("@ 24 Hz"), QStringLiteral("@ 30 Hz"),  QStringLiteral("@ 50 Hz"),
                                      QStringLiteral("@ 60 Hz"), QStringLiteral("@ 100 Hz"), QStringLiteral("@ 120 Hz")};
    return items;
}

namespace {
// VGA preset codes by list item; item 5 (Customize in listC) stands for code 16.
constexpr int kVgaPresets[6] = {2, 3, 4, 5, 6, 16};
} // namespace

int vgaPresetOfItem(int item)
{
    // An item outside 0..5 falls back to the first code, 2.
    return item >= 0 && item < 6 ? kVgaPresets[item] : kVgaPresets[0];
}

int vgaItemOfPreset(int preset)
{
    // Starts at 1 because item 0 is also the fallback: an unknown code shows as item 0.
    for (int i = 1; i < 6; ++i)
        if (kVgaPresets[i] == preset)
            return i;
    return 0;
}

int recordWindow(int activeWindow, uint8_t flags)
{
    // With bit 7 set, each odd window uses the record of the even window below it. For example,
    // active window 3 with flags 0x80 gives record 2.
    const int p = activeWindow & 3;
    return (flags & 0x80) && (p & 1) ? p - 1 : p;
}

int entryOfGroup(int group, uint8_t flags)
{
    // Only the first two groups trade entries; the others keep fixed places, and G3/G3M and G4/G4M
    // share one entry each.
    const bool swapped = flags & 0xA0;  // bit 5 or bit 7: the first HDMI port is entry 1
    switch (group) {
    case G1: return swapped ? 1 : 0;
    case G2: return swapped ? 0 : 1;
    case G3:
    case G3M: return 2;
    case G4:
    case G4M: return 3;
    default: return 4;
    }
}

namespace {

enum class Row { Bit4, Bit5, Basic, Bit7 };

// The bits are tested in order, so bit 4 outranks bit 5, which outranks bit 6. A value of 16 or
// more with none of bits 4 to 6 set must have bit 7, so that is the last row.
Row layoutRow(uint8_t f)
{
    if (f & 0x10)
        return Row::Bit4;
    if (f & 0x20)
        return Row::Bit5;
    if ((f & 0x40) || f < 16)
        return Row::Basic;
    return Row::Bit7;
}

bool shownByLayout(int g, uint8_t f)
{
    switch (layoutRow(f)) {
    case Row::Bit4: return g == G1 || g == G2 || g == G3 || g == G4;
    case Row::Bit5:
    case Row::Bit7: return g == G1 || g == G2 || g == G3M || g == G4M;
    // In the basic row, groups 4 and 5 show only when bit 0 of the flags is set.
    case Row::Basic: return g == G1 || g == G2 || g == G3 || ((g == G4 || g == G5) && (f & 0x01));
    }
    return false;
}

bool usesListB(uint8_t f)
{
    const Row r = layoutRow(f);
    // Rows Bit5 and Bit7 give groups 1 and 2 the longer list and the smaller bar ranges; see
    // applyModelLayout().
    return r == Row::Bit5 || r == Row::Bit7;
}

} // namespace

bool groupShown(int g, uint8_t f, int p)
{
    // The basic family has no third HDMI port on its odd windows.
    if (g == G3 && f < 16 && (p & 1))
        return false;
    // Besides that window rule, visibility depends only on the flags.
    return shownByLayout(g, f);
}

QString caption(int g, uint8_t f, int p)
{
    // Only the window's low two bits count, so windows 4 and up are numbered like 0 to 3.
    p &= 3;
    auto hdmi = [](int n) { return QStringLiteral("HDMI %1").arg(n); };
    if (f < 16) {
        // Port numbers by window (row) and group (column); 0 means no port, and the caller keeps
        // the box's current title.
        static const int numbers[4][3] = {{1, 2, 3}, {4, 5, 0}, {6, 7, 8}, {9, 10, 0}};
        if (g <= G3 && numbers[p][g])
            return hdmi(numbers[p][g]);
        return QString();
    }
    if (f & 0x10) {
        // Three HDMI ports per window, numbered on in order, so each window's first port follows
        // the last port of the window before.
        if (g <= G3)
            return hdmi(3 * p + g + 1);
        return g == G4 ? QStringLiteral("DP %1").arg(p + 1) : QString();
    }
    if (!(f & 0xA0))
        return QString();
    // With bit 7, windows 0 and 1 both give k = 0, so a pair of windows shares one set of port
    // numbers, just as recordWindow() makes them share a record.
    const int k = (f & 0x20) ? p : p / 2;
    switch (g) {
    case G1:
    case G2: return hdmi(2 * k + g + 1);
    case G3M: return QStringLiteral("DP %1").arg(k + 1);
    case G4M: return QStringLiteral("VGA %1").arg(k + 1);
    default: return QString();
    }
}

} // namespace edid

using namespace edid;

namespace {

enum class Check { Fits, At60, None };

struct GroupDef {
    const char* suffix;
    const char* formCaption;
    const char* choice;   // preset choice
    const char* width;
    const char* height;
    const char* rate;     // nullptr: no refresh list
    const char* apply;
    Check check;
    int widthMax;
    int heightMax;
    // Boxes are laid out three per row. For example, slot 4 sits at x = 6 + 252 and y = 6 + 160.
    int slot;             // place on the page; 3/3M and 4/4M share one
};

// The VGA group's height mnemonic follows its width mnemonic's port name,
// as every other group's pair does (H1W/H1V, DPW/DPV).
const GroupDef kDefs[GroupCount] = {
    {"1", "HDMI 1", "H1E", "H1W", "H1V", "H1R", "H1E", Check::Fits, 4080, 3840, 0},
    {"2", "HDMI 2", "H2E", "H2W", "H2V", "H2R", "H2E", Check::Fits, 4080, 3840, 1},
    {"3", "HDMI 3", "H3E", "H3W", "H3V", "H3R", "H3E", Check::At60, 4080, 3840, 2},
    {"4", "DP 1", "DPE", "DPW", "DPV", "DPR", "DPE", Check::None, 4080, 3840, 3},
    {"5", "DP 2", "D2E", "D2W", "D2V", "D2R", "D2E", Check::None, 4080, 3840, 4},
    {"3M", "DP 1", "DPE", "DPW", "DPV", nullptr, "DPE", Check::None, 3840, 2400, 2},
    {"4M", "VGA 1", "VGE", "V1W", "V1V", nullptr, "V1E", Check::None, 3840, 2400, 3},
};

constexpr int kWidthMin = 1024, kHeightMin = 720;
// Upper bar limits for groups 1 and 2 with list A or list B; applyModelLayout() applies them.
constexpr int kListMaxA = 4080, kListMaxB = 3840;      // width bars of groups 1 and 2
constexpr int kListHeightA = 3840, kListHeightB = 2400;
constexpr int kGroupWidth = 248, kGroupHeight = 154;

const QStringList& formList(int g)
{
    if (g == G3M)
        return listB();
    if (g == G4M)
        return listC();
    return listA();
}

int clampItem(int index, int count)
{
    // An index past the end selects the last item, Customize. For example, stored preset 20 with
    // 14 items shows item 13, which also enables the custom controls.
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

} // namespace

EdidPage::EdidPage(PageHost& main) : Page(main)
{
    for (int g = 0; g < GroupCount; ++g)
        buildGroup(g);
    // Until a model is known the page looks as for the basic family.
    applyModelLayout();
}

void EdidPage::buildGroup(int g)
{
    const GroupDef& d = kDefs[g];
    const QString suffix = QLatin1String(d.suffix);
    Controls& c = m_groups[size_t(g)];
    auto name = [&suffix](const char* prefix) { return QLatin1String(prefix) + suffix; };

    // Object names are a fixed prefix plus the group suffix, and the caption shown is kDefs' until
    // setCaptions() replaces it.
    c.box = new QGroupBox(QLatin1String(d.formCaption), this);
    c.box->setObjectName(name("GBEDID"));
    c.box->setGeometry(6 + (d.slot % 3) * (kGroupWidth + 4), 6 + (d.slot / 3) * (kGroupHeight + 6), kGroupWidth,
                       kGroupHeight);

    c.preset = new QComboBox(c.box);
    c.preset->setObjectName(name("CBEIDID"));
    c.preset->addItems(formList(g));
    c.preset->setGeometry(10, 22, 150, 24);
    connect(c.preset, &QComboBox::activated, this, [this, g](int item) { onPresetChosen(g, item); });

    c.apply = new QPushButton(QStringLiteral("Apply"), c.box);
    c.apply->setObjectName(name("BTNEDID"));
    c.apply->setGeometry(166, 21, 72, 26);
    connect(c.apply, &QPushButton::clicked, this, [this, g] { onApply(g); });

    c.widthText = new QLabel(QStringLiteral("1920"), c.box);
    c.widthText->setObjectName(name("STEW"));
    c.widthText->setGeometry(10, 56, 40, 20);
    c.widthText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* x = new QLabel(QStringLiteral("x"), c.box);
    x->setGeometry(54, 56, 10, 20);
    c.heightText = new QLabel(QStringLiteral("1080"), c.box);
    c.heightText->setObjectName(name("STEV"));
    c.heightText->setGeometry(66, 56, 40, 20);

    if (d.rate) {
        c.refresh = new QComboBox(c.box);
        c.refresh->setObjectName(name("CBEDIDVSync"));
        c.refresh->addItems(refreshItems());
        // Starts on item 3, "@ 60 Hz", hidden and disabled; applyModelLayout() decides whether it
        // shows.
        c.refresh->setCurrentIndex(3);
        c.refresh->setGeometry(138, 54, 100, 24);
        c.refresh->hide();
        c.refresh->setEnabled(false);
        connect(c.refresh, &QComboBox::activated, this, [this, g](int item) { onRefreshChosen(g, item); });
    }

    const struct {
        const char* caption;
        const char* prefix;
        bool isWidth;
        int min, max, start, y;
    } bars[2] = {{"Width", "SBEDID_W", true, kWidthMin, d.widthMax, 1920, 90},
                 {"Height", "SBEDID_H", false, kHeightMin, d.heightMax, 1080, 120}};
    for (const auto& b : bars) {
        auto* label = new QLabel(QLatin1String(b.caption), c.box);
        label->setGeometry(10, b.y, 50, 18);
        auto* bar = new ScrollBar(Qt::Horizontal, c.box);
        bar->setObjectName(name(b.prefix));
        bar->setGeometry(62, b.y + 1, 176, 17);
        bar->setRange(b.min, b.max);
        // Steps of 8, which matches onBarChanged() rounding widths down to a multiple of 8.
        bar->setSingleStep(8);
        bar->setPageStep(32);
        bar->setValue(b.start);
        const bool isWidth = b.isWidth;
        connect(bar, &QScrollBar::valueChanged, this, [this, g, isWidth](int v) { onBarChanged(g, isWidth, v); });
        connect(bar, &ScrollBar::endScroll, this, [this, g, isWidth] { onBarEnd(g, isWidth); });
        (isWidth ? c.width : c.height) = bar;
    }
    // Every preset list starts on its first item, which is never Customize, so the custom controls
    // start disabled.
    setCustomEnabled(g, false);
}

EdidEntry& EdidPage::entry(int g)
{
    SettingsStore& st = session().store;
    // The record comes from the active window and the entry from the group, both filtered through
    // the model flags.
    return st.edid[recordWindow(st.active(), st.modelFlags)].entry[entryOfGroup(g, st.modelFlags)];
}

bool EdidPage::onCustom(int g) const
{
    const QComboBox* list = m_groups[size_t(g)].preset;
    return list->count() > 0 && list->currentIndex() == list->count() - 1;
}

void EdidPage::setCustomEnabled(int g, bool on)
{
    Controls& c = m_groups[size_t(g)];
    c.width->setEnabled(on);
    c.height->setEnabled(on);
    c.apply->setEnabled(on);
    if (c.refresh)
        c.refresh->setEnabled(on);
}

// ---------------------------------------------------------------- refresh and layout

void EdidPage::refresh()
{
    m_refreshing = true;
    for (int g = 0; g < GroupCount; ++g) {
        QComboBox* list = m_groups[size_t(g)].preset;
        const int preset = entry(g).preset;
        // setCurrentIndex raises no activated signal, so a refresh does not run onPresetChosen()
        // and sends nothing. VGA stores a preset code and not a list index.
        list->setCurrentIndex(g == G4M ? vgaItemOfPreset(preset) : clampItem(preset, list->count()));
    }
    // Each position runs the bar's change handler, which writes the
    // (possibly clamped) value back into the entry.
    auto position = [this](ScrollBar* bar, bool isWidth, int g, int value) {
        // A bar already at the value emits no valueChanged, so the handler is called directly to
        // update the label and the entry.
        if (bar->value() == value)
            onBarChanged(g, isWidth, value);
        else
            bar->setValue(value);
    };
    // Each row runs all widths before all heights, so a height's pixel-clock check sees the width
    // just written. The G3M/G4M row runs after the main groups, whose entries they share.
    static const int barOrder[2][7] = {{G1, G2, G3, G4, G5, -1, -1}, {G3M, G4M, -1, -1, -1, -1, -1}};
    for (const auto& order : barOrder) {
        for (bool isWidth : {true, false}) {
            for (int g : order) {
                if (g < 0)
                    break;
                Controls& c = m_groups[size_t(g)];
                const EdidEntry& e = entry(g);
                position(isWidth ? c.width : c.height, isWidth, g, isWidth ? e.width : e.height);
            }
        }
    }
    for (int g = G1; g <= G5; ++g)
        m_groups[size_t(g)].refresh->setCurrentIndex(indexOfRate(entry(g).refresh & 0xFF));
    setCaptions();
    for (int g = 0; g < GroupCount; ++g)
        setCustomEnabled(g, onCustom(g));
    // The flag stays on until every control is set, because onBarChanged() treats hidden groups
    // differently while it is set.
    m_refreshing = false;
}

void EdidPage::setCaptions()
{
    const SettingsStore& st = session().store;
    // Uses activeWindow's low two bits, where entry() goes through active().
    const int p = int(st.activeWindow & 3);
    for (int g = 0; g < GroupCount; ++g) {
        const QString text = caption(g, st.modelFlags, p);
        if (!text.isEmpty())
            m_groups[size_t(g)].box->setTitle(text);
    }
    // Only the basic family hides the third HDMI group by window; for other models
    // applyModelLayout() alone decides.
    if (st.modelFlags < 16) {
        const bool shown = groupShown(G3, st.modelFlags, p);
        m_groups[G3].box->setVisible(shown);
        m_groups[G3].box->setEnabled(shown);
    }
}

void EdidPage::applyModelLayout()
{
    const uint8_t f = session().store.modelFlags;
    for (int g = 0; g < GroupCount; ++g) {
        const bool shown = shownByLayout(g, f);
        m_groups[size_t(g)].box->setVisible(shown);
        m_groups[size_t(g)].box->setEnabled(shown);
    }
    const bool useB = usesListB(f);
    for (int g : {G1, G2}) {
        Controls& c = m_groups[size_t(g)];
        const QStringList& items = useB ? edid::listB() : edid::listA();
        // Lists A (14) and B (17) differ in length, so the count tells which one is loaded.
        // Clearing raises no activated signal.
        if (c.preset->count() != items.size()) {
            c.preset->clear();
            c.preset->addItems(items);
        }
        // The next refresh shows the stored values in the new ranges.
        const QSignalBlocker bw(c.width), bh(c.height);
        // Signals are blocked because a lower maximum can clamp the bar, and the handler would
        // then write the clamped value into the entry.
        c.width->setMaximum(useB ? kListMaxB : kListMaxA);
        c.height->setMaximum(useB ? kListHeightB : kListHeightA);
    }
    for (int g = G1; g <= G5; ++g) {
        // With bit 4 every refresh list but group 5's shows; otherwise they show only for list A.
        const bool shown = (f & 0x10) ? g != G5 : !useB;
        m_groups[size_t(g)].refresh->setVisible(shown);
        m_groups[size_t(g)].refresh->setEnabled(shown);
    }
}

// ---------------------------------------------------------------- handlers

void EdidPage::onPresetChosen(int g, int item)
{
    EdidEntry& e = entry(g);
    // For VGA the list item becomes its preset code; for example, item 5 stores 16.
    const int preset = g == G4M ? vgaPresetOfItem(item) : item;
    e.preset = uint8_t(preset);
    const bool custom = onCustom(g);
    setCustomEnabled(g, custom);
    // A custom EDID goes out with its bars, refresh list and Apply.
    if (!custom)
        session().sendSetting(kDefs[g].choice, preset);
}

void EdidPage::onBarChanged(int g, bool isWidth, int position)
{
    Controls& c = m_groups[size_t(g)];
    QLabel* text = isWidth ? c.widthText : c.heightText;
    // Widths round down to a multiple of 8, so 1925 becomes 1920; heights keep every value.
    const int v = isWidth ? position - position % 8 : position;
    const SettingsStore& st = session().store;
    // Hidden groups only update their labels, and only during a refresh; user moves always reach
    // the check below.
    if (m_refreshing && !groupShown(g, st.modelFlags, st.active())) {
        // A hidden group shares its entry with a shown one whose ranges may
        // be wider: its bar must not clamp the stored value.
        text->setText(QString::number(v));
        return;
    }
    EdidEntry& e = entry(g);
    bool fits = true;
    if (kDefs[g].check != Check::None) {
        // Group 3 is checked at 60 Hz whatever its stored rate; the Fits groups use the stored
        // rate's low byte.
        const uint32_t rate = kDefs[g].check == Check::At60 ? 60u : uint32_t(e.refresh & 0xFF);
        fits = pixelClockFits(isWidth ? uint32_t(v) : e.width, isWidth ? e.height : uint32_t(v), rate);
    }
    uint16_t& field = isWidth ? e.width : e.height;
    ScrollBar* bar = isWidth ? c.width : c.height;
    if (fits) {
        text->setText(QString::number(v));
        field = uint16_t(v);
        return;
    }
    // Refused without a word: the bar returns to the stored value.
    const QSignalBlocker block(bar);
    bar->setValue(field);
    text->setText(QString::number(bar->value()));
}

void EdidPage::onBarEnd(int g, bool isWidth)
{
    // onBarChanged() has already written or refused each position, so the stored value is what
    // goes out.
    const EdidEntry& e = entry(g);
    // The last accepted value, not the bar's raw position.
    session().sendSetting(isWidth ? kDefs[g].width : kDefs[g].height, isWidth ? e.width : e.height);
}

void EdidPage::onRefreshChosen(int g, int item)
{
    EdidEntry& e = entry(g);
    const int rate = rateOfIndex(item);
    // A rate that does not fit the stored size is refused, and the combo returns to the stored
    // rate. setCurrentIndex raises no activated signal, so this reset does not loop back here.
    if (!pixelClockFits(e.width, e.height, uint32_t(rate))) {
        m_groups[size_t(g)].refresh->setCurrentIndex(indexOfRate(e.refresh & 0xFF));
        return;
    }
    e.refresh = uint16_t(rate);
    session().sendSetting(kDefs[g].rate, e.refresh);
}

void EdidPage::onApply(int g)
{
    // Groups 1 and 2 send their combo's index, for example 13 on Customize in list A or 16 in list
    // B. The others send the stored preset, which for VGA is the code (16 for Customize).
    const int value = (g == G1 || g == G2) ? m_groups[size_t(g)].preset->currentIndex() : entry(g).preset;
    session().sendSetting(kDefs[g].apply, value);
}

} // namespace mx
