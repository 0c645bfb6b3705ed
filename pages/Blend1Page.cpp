/*
 * Builds the "Blend 1" page's bars and turns their moves into store writes, value texts, picture
 * updates and box commands. Each bar is registered as a Slot in m_slots, and its signals carry the
 * slot's index. A value change runs onChanged, which applies the width and transition rules, sets
 * the text, writes the store for user changes and repaints the picture. The end of a scroll sends
 * the slot's setting to the box. refresh and the reset buttons put stored values back on the bars
 * through showStored, which reruns onChanged.
 */
#include "pages/Blend1Page.h"

#include "pages/PageHost.h"
#include "ui/Widgets.h"
#include "pages/BlendView.h"
#include "protocol/Session.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace mx {

namespace {

const char* const kEdgeNames[4] = {"Left", "Right", "Top", "Bottom"};
const char* const kChannelNames[3] = {"R", "G", "B"};

constexpr int kEdgeMin = 49;  // one below the narrowest zone: the bar's "off"
// Bar maxima for the left/right widths and the top/bottom widths; outputLimit also falls back to
// them when the output size is unknown.
constexpr int kWidthMaxH = 1920;
constexpr int kWidthMaxV = 1200;
// Transition bars stop only on multiples of 10, so transitionText always shows whole tenths.
constexpr int kTransitionStep = 10;

// Joins the parts of an object name, e.g. ("SBEdge", "Left", "Shift") gives "SBEdgeLeftShift".
QByteArray name(const char* prefix, const char* middle, const char* suffix)
{
    return QByteArray(prefix) + middle + suffix;
}

// Shifts are shown relative to the neutral position, so the neutral stored value reads 0.
// Transition and bias use their decimal forms, and every other item shows the raw position.
QString textFor(BlendItem item, int position)
{
    switch (item) {
    case BlendItem::Transition: return transitionText(position);
    case BlendItem::Shift: return QString::number(position - blend::kShiftNeutral);
    case BlendItem::Bias: return biasText(position);
    default: return QString::number(position);
    }
}

} // namespace

QString transitionText(int position)
{
    return QString::asprintf("%.1f", position * 0.01);
}

QString biasText(int position)
{
    // Up to six significant digits with trailing zeros dropped: 250 gives "2.5" and 90 gives
    // "0.9".
    return QString::number(position / 100.0, 'g', 6);
}

Blend1Page::Blend1Page(PageHost& main) : Page(main)
{
    buildEdges();
    buildGamma();
    buildColour();

    // The marker is stored for the active window and sent to the box right away on each click.
    // There is no end-of-scroll step as with the bars.
    m_marker = placed(new QCheckBox(QStringLiteral("Show Marker"), this), "BlendMarkerEn", 14, 338, 140, 22);
    connect(m_marker, &QCheckBox::clicked, this, [this](bool on) {
        Session& s = session();
        s.store.tool[s.store.active()].blendMarker = on ? 1 : 0;
        s.sendBlendMarker(on ? 1 : 0);
    });

    // The picture is created last, after every bar is built; onChanged checks for it before using
    // it.
    m_view = placed(new BlendView(session(), BlendView::Kind::Edges, this), "BlendPicture1", 528, 12, 224, 250);
}

// The caption, bar and value text sit in one row at a fixed y. The bar's page step is 1 unless the
// caller changes it. The value text begins at the initial value, or at 0 when the initial value
// lies below the minimum.
int Blend1Page::addBar(QWidget* parent, BlendItem item, int index, const char* barName, const char* textName,
                       const QString& caption, int y, int minimum, int maximum, int initial, int barWidth)
{
    (new QLabel(caption, parent))->setGeometry(8, y, 44, 20);
    auto* bar = placed(new ScrollBar(Qt::Horizontal, parent), barName, 54, y + 2, barWidth, 17);
    bar->setRange(minimum, maximum);
    bar->setPageStep(1);
    bar->setValue(initial);
    auto* text = placed(new QLabel(parent), textName, 58 + barWidth, y, 40, 20);
    // The slot is referred to by index rather than by pointer, because appending to m_slots may
    // move its elements.
    const int slot = int(m_slots.size());
    m_slots << Slot{item, index, bar, text};
    connect(bar, &QScrollBar::valueChanged, this, [this, slot](int v) { onChanged(slot, v); });
    connect(bar, &ScrollBar::endScroll, this, [this, slot] { onEnd(slot); });
    text->setText(textFor(item, initial < minimum ? 0 : initial));
    return slot;
}

QPushButton* Blend1Page::addReset(QWidget* parent, const char* objectName, BlendReset group, int x, int y)
{
    auto* b = placed(new QPushButton(QStringLiteral("Reset"), parent), objectName, x, y, 70, 24);
    connect(b, &QPushButton::clicked, this, [this, group] { onReset(group); });
    return b;
}

// Four rows 28 px apart, one per edge in the order of kEdgeNames. Width bars start at 50 with 49
// as "off". Shift bars run from 200 to 800 and start at neutral.
void Blend1Page::buildEdges()
{
    auto* edge = placed(new QGroupBox(QStringLiteral("Edge"), this), "GBEdge", 8, 6, 250, 160);
    auto* shift = placed(new QGroupBox(QStringLiteral("Shift"), this), "GBShift", 8, 170, 250, 160);
    for (int i = 0; i < 4; ++i) {
        const int y = 22 + 28 * i;
        // Edges 0 and 1 (left, right) span the output's width, and edges 2 and 3 span its height;
        // outputLimit uses the same split.
        const int maximum = i < 2 ? kWidthMaxH : kWidthMaxV;
        addBar(edge, BlendItem::Width, i, name("SBEdge", kEdgeNames[i], "").constData(),
               name("STEdge", kEdgeNames[i], "Val").constData(),
               QLatin1String(kEdgeNames[i]), y, kEdgeMin, maximum, 50, 150);
        addBar(shift, BlendItem::Shift, i, name("SBEdge", kEdgeNames[i], "Shift").constData(),
               name("STEdge", kEdgeNames[i], "ShiftVal").constData(), QLatin1String(kEdgeNames[i]), y, 200, 800,
               blend::kShiftNeutral, 150);
    }
    addReset(edge, "BtnEdgeReset", BlendReset::Edges, 172, 132);
    addReset(shift, "BtnShiftRst", BlendReset::Shifts, 172, 132);
}

// Three tabs. Transition bars run from 90 to 300 in steps of 10, gain bars run from 0 to 100, and
// one uncaptioned bias bar (90 to 250) sits on the offset tab.
void Blend1Page::buildGamma()
{
    auto* group = placed(new QGroupBox(QStringLiteral("GAMMA"), this), "GBGamma", 266, 8, 254, 158);
    auto* pages = placed(new QTabWidget(group), "PCGamma", 6, 18, 242, 134);
    auto* trans = new QWidget;
    auto* gain = new QWidget;
    auto* offset = new QWidget;
    pages->addTab(trans, QStringLiteral("Transition  "));
    pages->addTab(gain, QStringLiteral("Gain"));
    pages->addTab(offset, QStringLiteral("Offset"));
    for (int c = 0; c < 3; ++c) {
        const int y = 6 + 24 * c;
        const int t = addBar(trans, BlendItem::Transition, c, name("SCGammaTrans", kChannelNames[c], "").constData(),
                             name("STGammaTrans", kChannelNames[c], "Val").constData(), QLatin1String(kChannelNames[c]), y, 90, 300,
                             blend::kTransitionDefault, 130);
        // Arrow and page clicks both move by a whole step; drags that land between steps are
        // snapped down in onChanged.
        m_slots[t].bar->setSingleStep(kTransitionStep);
        m_slots[t].bar->setPageStep(kTransitionStep);
        addBar(gain, BlendItem::GammaGain, c, name("SCGammaGain", kChannelNames[c], "").constData(),
               name("STGammaGain", kChannelNames[c], "Val").constData(), QLatin1String(kChannelNames[c]), y, 0, 100,
               blend::kGainDefault, 130);
    }
    addBar(offset, BlendItem::Bias, 0, "SCBias", "STBiasVal", QString(), 6, 90, 250, blend::kBiasDefault, 130);
    addReset(trans, "BtnGammaTransReset", BlendReset::Transition, 160, 78);
    addReset(gain, "BtnGammaGainReset", BlendReset::GammaGain, 160, 78);
    addReset(offset, "BtnBtnGammaBiasReset", BlendReset::Bias, 160, 78);
}

void Blend1Page::buildColour()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Color"), this), "GBColor", 266, 172, 254, 154);
    auto* pages = placed(new QTabWidget(group), "PCColor", 6, 18, 242, 130);
    auto* gain = new QWidget;
    auto* offset = new QWidget;
    pages->addTab(gain, QStringLiteral("Gain"));
    pages->addTab(offset, QStringLiteral("Offset"));
    for (int c = 0; c < 3; ++c) {
        const int y = 6 + 24 * c;
        addBar(gain, BlendItem::ColourGain, c, name("SBColorGain", kChannelNames[c], "").constData(),
               name("STColorGain", kChannelNames[c], "Val").constData(), QLatin1String(kChannelNames[c]), y, 0, 100,
               blend::kGainDefault, 130);
        addBar(offset, BlendItem::ColourOffset, c, name("SBColorOffset", kChannelNames[c], "").constData(),
               name("STColorOffset", kChannelNames[c], "Val").constData(), QLatin1String(kChannelNames[c]), y, 0, 100,
               blend::kGainDefault, 130);
    }
    addReset(gain, "BTNColorGainReset", BlendReset::ColourGain, 160, 78);
    addReset(offset, "BTNColorBiasReset", BlendReset::ColourOffset, 160, 78);
}

// ---------------------------------------------------------------- handlers

bool Blend1Page::refreshing()
{
    // True while the session is refreshing. onChanged uses it to tell a bar set from the store
    // apart from a user's move.
    return session().linkFlags & lf::Refresh;
}

// The size comes from the active window's output timing. When the timing has no size or a size
// that isn't positive, the bar maxima are used instead.
int Blend1Page::outputLimit(int edge)
{
    const SettingsStore& st = session().store;
    int width = 0, height = 0;
    // A timing the model's table lacks has no size: the bars' own reach
    // is the limit then, so blending stays usable.
    if (!blendOutputSize(st, st.active(), &width, &height) || width <= 0 || height <= 0) {
        width = kWidthMaxH;
        height = kWidthMaxV;
    }
    return edge < 2 ? width : height;
}

// Widths below kMinWidth mean "off" and are stored as 0. Otherwise a width that would overlap its
// opposite edge's width is lowered. For example, with a limit of 1920 and a right width of 1000,
// dragging left to 1100 sets the bar to 920. That setValue re-enters onChanged and stores 920, and
// the outer call then reads 920 back from the bar.
void Blend1Page::widthRule(Slot& s, int position)
{
    SettingsStore& st = session().store;
    const int w = st.active();
    const int limit = outputLimit(s.index);
    // index ^ 1 pairs left with right (0, 1) and top with bottom (2, 3).
    const int opposite = blendRaw(st, w, BlendItem::Width, s.index ^ 1);
    int stored = 0;
    if (position >= blend::kMinWidth) {
        if (limit < position + opposite)
            s.bar->setValue(opposite < limit ? limit - opposite : 0);  // runs this rule again
        const int now = s.bar->value();
        stored = now >= blend::kMinWidth ? now : 0;
    }
    // Written back even by a refresh: a smaller output timing lowers the width.
    setBlendRaw(st, w, BlendItem::Width, s.index, stored);
    s.text->setText(QString::number(stored));
}

// Widths always go through widthRule, which stores even during a refresh. A transition position
// off its step is first snapped down, e.g. 237 to 230, and the nested change from that setValue
// does the rest.
void Blend1Page::onChanged(int slot, int position)
{
    Slot& s = m_slots[slot];
    SettingsStore& st = session().store;
    const bool user = !refreshing();
    switch (s.item) {
    case BlendItem::Width:
        widthRule(s, position);
        break;
    case BlendItem::Transition:
        if (position % kTransitionStep) {
            s.bar->setValue(position - position % kTransitionStep);  // its own change writes the rest
            return;
        }
        s.text->setText(transitionText(position));
        break;
    default:
        s.text->setText(textFor(s.item, position));
        break;
    }
    // Items other than widths are written only for user moves; during a refresh the position came
    // from the store already.
    if (s.item != BlendItem::Width && user)
        setBlendRaw(st, st.active(), s.item, s.index, position);
    if (!m_view)
        return;
    // Only a user's move of a width or shift highlights that edge in the picture; refresh clears
    // the highlight.
    if (user && (s.item == BlendItem::Width || s.item == BlendItem::Shift))
        m_view->setEdge(s.index);
    m_view->update();
}

// The box gets the setting only once the scroll ends, not on each intermediate value. The store
// already holds the value by then.
void Blend1Page::onEnd(int slot)
{
    const Slot& s = m_slots[slot];
    sendBlendSetting(session(), s.item, s.index);
}

// setValue emits nothing when the bar already stands at the value, so onChanged is called
// directly. The slot's index is recovered from its address, which requires s to be an element of
// m_slots.
void Blend1Page::showStored(Slot& s)
{
    const SettingsStore& st = session().store;
    s.bar->setValue(blendRaw(st, st.active(), s.item, s.index));
    // Also when the bar stood there already: the text follows the store.
    onChanged(int(&s - m_slots.data()), s.bar->value());
}

void Blend1Page::onReset(BlendReset group)
{
    // Indexed by the group's enum value, so the order must match BlendReset.
    static const char* const kWhat[] = {"Blend edge reset",       "Blend shift reset",      "Blend transition reset",
                                        "Blend gamma gain reset", "Blend gamma bias reset", "Blend colour gain reset",
                                        "Blend colour offset reset"};
    // When the host declines the bulk change, nothing is reset.
    if (!main().beforeBulkChange(QLatin1String(kWhat[int(group)])))
        return;
    Session& s = session();
    const int w = s.store.active();
    // The store takes the defaults first, so showStored below puts them on the bars. The box's
    // reset sequence starts only after the page shows them.
    resetBlendDefaults(s.store, w, group);
    for (Slot& slot : m_slots) {
        const bool inGroup = (group == BlendReset::Edges && slot.item == BlendItem::Width) ||
                             (group == BlendReset::Shifts && slot.item == BlendItem::Shift) ||
                             (group == BlendReset::Transition && slot.item == BlendItem::Transition) ||
                             (group == BlendReset::GammaGain && slot.item == BlendItem::GammaGain) ||
                             (group == BlendReset::Bias && slot.item == BlendItem::Bias) ||
                             (group == BlendReset::ColourGain && slot.item == BlendItem::ColourGain) ||
                             (group == BlendReset::ColourOffset && slot.item == BlendItem::ColourOffset);
        if (!inGroup)
            continue;
        if (slot.item == BlendItem::Bias)
            slot.text->setText(biasText(slot.bar->value()));
        showStored(slot);
    }
    startBlendReset(s, group);
}

// ---------------------------------------------------------------- refresh

void Blend1Page::refresh()
{
    // Widths, shifts, transitions, gamma gains, offset, colour gains and
    // offsets, in that order (the widths see each other's stored values).
    static const BlendItem order[] = {BlendItem::Width,     BlendItem::Shift, BlendItem::Transition,
                                      BlendItem::GammaGain, BlendItem::Bias,  BlendItem::ColourGain,
                                      BlendItem::ColourOffset};
    // showStored runs onChanged for every slot, so a stored width that no longer fits the output
    // is lowered and written back here.
    for (BlendItem item : order)
        for (Slot& slot : m_slots)
            if (slot.item == item)
                showStored(slot);
    const SettingsStore& st = session().store;
    // setChecked does not emit clicked, so showing the stored marker sends nothing to the box.
    m_marker->setChecked(st.tool[st.active()].blendMarker != 0);
    m_view->setEdge(-1);
}

void Blend1Page::onShow()
{
    guardedRefresh();
    // The page is refreshed from the store before the entry sequence for this page starts.
    startBlend1Entry(session());
}

} // namespace mx
