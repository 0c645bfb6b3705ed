/*
 * Builds the "Blend 2" page's radios and bars for the black-level offset zones, the corner points
 * and the edge-mask points of the active window. The chosen zone and the chosen points live in the
 * active window's tool state. Clicking a radio stores that choice, loads its stored values onto
 * the bars and tells the picture which group is current. Bar texts follow every value change, but
 * the store and the box are updated only when a scroll ends. A click in the picture arrives as
 * picked and acts like clicking the matching radio.
 */
#include "pages/Blend2Page.h"

#include "pages/PageHost.h"
#include "ui/Widgets.h"
#include "pages/BlendView.h"
#include "protocol/BlendChains.h"
#include "protocol/Session.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace mx {

namespace {

// Hints of the radio buttons, which sit where their zone or point lies:
// offset zones row by row, points around the border.
constexpr int kCell = 26;  // radio grid pitch
// Where the eight border points sit in a 3 x 3 grid of radio buttons.
const int kPointCell[8] = {0, 1, 2, 3, 5, 6, 7, 8};
const char* const kChannels[3] = {"R", "G", "B"};

// Only the corner's X bar reaches 2400; the corner's Y bar and both mask bars stop at 1800.
constexpr int kCornerMaxX = 2400;
constexpr int kPointMax = 1800;

} // namespace

Blend2Page::Blend2Page(PageHost& main) : Page(main)
{
    buildOffset();
    buildPoints(true);
    buildPoints(false);
    m_view = placed(new BlendView(session(), BlendView::Kind::Points, this), "BlendPicture2", 8, 196, 744, 170);
    connect(m_view, &BlendView::picked, this, &Blend2Page::onPicked);
}

// The bar runs from 0 to maximum, and its text shows position minus centre, so offsets (centre 0)
// read raw. The lambda's context is the label, so the connection goes away with the label.
Blend2Page::Axis Blend2Page::addAxis(QWidget* parent, const char* barName, const char* textName, const QString& caption,
                                     int y, int maximum, int centre, int initial)
{
    (new QLabel(caption, parent))->setGeometry(10, y, 16, 20);
    auto* bar = placed(new ScrollBar(Qt::Horizontal, parent), barName, 28, y + 2, 162, 17);
    bar->setRange(0, maximum);
    bar->setPageStep(1);
    bar->setValue(initial);
    auto* text = placed(new QLabel(QString::number(initial - centre), parent), textName, 196, y, 44, 20);
    connect(bar, &QScrollBar::valueChanged, text, [text, centre](int v) { text->setText(QString::number(v - centre)); });
    return Axis{bar, text, centre};
}

// The nine zone radios form a 3 x 3 grid: column tag % 3 and row tag / 3. For example, tag 5 sits
// at x 136, y 48. The three channel bars below run from 0 to 255.
void Blend2Page::buildOffset()
{
    m_offsetGroup = placed(new QGroupBox(QStringLiteral("Offset"), this), "GBOffset", 8, 4, 244, 186);
    auto* zones = new QButtonGroup(m_offsetGroup);
    for (int tag = 0; tag < 9; ++tag) {
        auto* rb = placed(new QRadioButton(m_offsetGroup), qPrintable(QStringLiteral("RBOffset%1").arg(tag)),
                          84 + kCell * (tag % 3), 22 + kCell * (tag / 3), 22, 22);
        rb->setProperty("tag", tag);
        zones->addButton(rb, tag);
        m_zone[size_t(tag)] = rb;
        connect(rb, &QRadioButton::clicked, this, [this, tag] { onZoneClicked(tag); });
    }
    // A starting choice until refresh checks the stored one.
    m_zone[0]->setChecked(true);
    for (int c = 0; c < 3; ++c) {
        m_offset[size_t(c)] = addAxis(m_offsetGroup, qPrintable(QStringLiteral("SBOffset%1").arg(kChannels[c])),
                                      qPrintable(QStringLiteral("STOffset%1Val").arg(kChannels[c])),
                                      QLatin1String(kChannels[c]), 106 + 26 * c, 255, 0, 0);
        connect(m_offset[size_t(c)].bar, &ScrollBar::endScroll, this, [this, c] { onOffsetEnd(c); });
    }
}

// The corner group sits at x 258 and the mask group at x 508. kPointCell skips the middle cell, so
// tag 4 ("right") lands in cell 5.
void Blend2Page::buildPoints(bool corner)
{
    const int x = corner ? 258 : 508;
    auto* group = placed(new QGroupBox(corner ? QStringLiteral("Corner") : QStringLiteral("Edge Mask"), this),
                         corner ? "GBCorner" : "GBMask", x, 4, 244, 186);
    if (corner)
        m_cornerGroup = group;
    auto* buttons = new QButtonGroup(group);
    auto& radios = corner ? m_corner : m_mask;
    for (int tag = 0; tag < 8; ++tag) {
        const int cell = kPointCell[tag];
        const QString name = QStringLiteral("%1%2").arg(corner ? "RBCorner" : "RBMask").arg(tag);
        auto* rb = placed(new QRadioButton(group), qPrintable(name), 84 + kCell * (cell % 3), 22 + kCell * (cell / 3), 22, 22);
        rb->setProperty("tag", tag);
        buttons->addButton(rb, tag);
        radios[size_t(tag)] = rb;
        connect(rb, &QRadioButton::clicked, this, [this, corner, tag] { onPointClicked(corner, tag); });
    }
    radios[0]->setChecked(true);
    auto& axes = corner ? m_cornerAxis : m_maskAxis;
    const int maxX = corner ? kCornerMaxX : kPointMax;
    // Each axis starts at its centre, so its text starts at 0.
    const int cx = corner ? blend::kCornerCentreX : blend::kMaskCentre;
    const int cy = corner ? blend::kCornerCentreY : blend::kMaskCentre;
    axes[0] = addAxis(group, corner ? "SBCornerX" : "SBMaskX", corner ? "STCornerXVal" : "STMaskX",
                      QStringLiteral("X"), 114, maxX, cx, cx);
    axes[1] = addAxis(group, corner ? "SBCornerY" : "SBMaskY", corner ? "STCornerYVal" : "STMaskY",
                      QStringLiteral("Y"), 142, kPointMax, cy, cy);
    for (int axis = 0; axis < 2; ++axis)
        connect(axes[size_t(axis)].bar, &ScrollBar::endScroll, this, [this, corner, axis] { onPointEnd(corner, axis); });
}

// ---------------------------------------------------------------- handlers

void Blend2Page::showZone()
{
    // The stored choice is taken modulo 9 so that an out-of-range value still names a zone.
    // kZoneStored maps the zone's tag to the index it is stored under.
    const SettingsStore& st = session().store;
    const int w = st.active();
    const int tag = st.tool[w].offsetZoneSel % 9;
    const uint8_t* rgb = st.blendOffset[w].zone[blend::kZoneStored[tag]];
    for (int c = 0; c < 3; ++c)
        m_offset[size_t(c)].bar->setValue(rgb[c]);
}

void Blend2Page::showPoint(bool corner)
{
    const SettingsStore& st = session().store;
    const int w = st.active();
    const int tag = (corner ? st.tool[w].cornerSel : st.tool[w].maskSel) % 8;
    const Point16& pt = corner ? st.blendCorners[w][tag] : st.edgeMask[w][tag];
    auto& axes = corner ? m_cornerAxis : m_maskAxis;
    // These setValue calls update the texts through addAxis's lambdas, but they write nothing to
    // the store.
    axes[0].bar->setValue(pt.x);
    axes[1].bar->setValue(pt.y);
}

void Blend2Page::onZoneClicked(int tag)
{
    // The choice is stored before showZone, which reads it back.
    session().store.tool[session().store.active()].offsetZoneSel = uint8_t(tag);
    showZone();
    m_view->setGroup(BlendView::Offset);
}

void Blend2Page::onPointClicked(bool corner, int tag)
{
    ToolWindowState& t = session().store.tool[session().store.active()];
    (corner ? t.cornerSel : t.maskSel) = uint8_t(tag);
    showPoint(corner);
    m_view->setGroup(corner ? BlendView::Corner : BlendView::Mask);
}

// The bar's range of 0 to 255 fits the stored byte. The box is addressed by the zone's code and
// the channel number, not by the stored index.
void Blend2Page::onOffsetEnd(int channel)
{
    Session& s = session();
    const int w = s.store.active();
    const int tag = s.store.tool[w].offsetZoneSel % 9;
    const int value = m_offset[size_t(channel)].bar->value();
    s.store.blendOffset[w].zone[blend::kZoneStored[tag]][channel] = uint8_t(value);
    m_view->setGroup(BlendView::Offset);
    sendBlendPoint(s, cmd::BlackLevel, blend::kZoneCode[tag], uint8_t(channel), uint16_t(value));
}

// Axis 0 is X and axis 1 is Y. Bar values of at most 2400 fit the 16-bit point.
void Blend2Page::onPointEnd(bool corner, int axis)
{
    Session& s = session();
    const int w = s.store.active();
    const int tag = (corner ? s.store.tool[w].cornerSel : s.store.tool[w].maskSel) % 8;
    Point16& pt = corner ? s.store.blendCorners[w][tag] : s.store.edgeMask[w][tag];
    const int value = (corner ? m_cornerAxis : m_maskAxis)[size_t(axis)].bar->value();
    (axis ? pt.y : pt.x) = uint16_t(value);
    m_view->setGroup(corner ? BlendView::Corner : BlendView::Mask);
    sendBlendPoint(s, corner ? cmd::BlendCorner : cmd::EdgeMask, blend::kPointCode[tag], uint8_t(axis), uint16_t(value));
}

// A radio that is disabled or hidden is not clicked, so the pick does nothing. click() emits
// clicked, which runs onZoneClicked or onPointClicked.
void Blend2Page::onPicked(int group, int tag)
{
    // The same as clicking the radio button of the zone or point.
    QRadioButton* rb = group == BlendView::Offset ? m_zone[size_t(tag % 9)]
                       : group == BlendView::Corner ? m_corner[size_t(tag % 8)]
                                                    : m_mask[size_t(tag % 8)];
    if (rb->isEnabled() && rb->isVisibleTo(this))
        rb->click();
}

// ---------------------------------------------------------------- refresh

void Blend2Page::refresh()
{
    const SettingsStore& st = session().store;
    const ToolWindowState& t = st.tool[st.active()];
    // setChecked emits no clicked, so checking the stored choices changes nothing in the store.
    m_mask[t.maskSel % 8]->setChecked(true);
    m_corner[t.cornerSel % 8]->setChecked(true);
    m_zone[t.offsetZoneSel % 9]->setChecked(true);
    showZone();
    showPoint(true);
    showPoint(false);
    // The texts are set directly because setValue emits nothing when a bar already stands at the
    // stored value.
    for (auto* axes : {&m_offset[0], &m_offset[1], &m_offset[2], &m_cornerAxis[0], &m_cornerAxis[1], &m_maskAxis[0],
                       &m_maskAxis[1]})
        axes->text->setText(QString::number(axes->bar->value() - axes->centre));
    m_view->update();
}

void Blend2Page::onShow()
{
    guardedRefresh();
    session().pageEntry(true);
}

void Blend2Page::applyModelLayout()
{
    // The model layout hides the offset and corner groups on the variant
    // whose blending is done elsewhere; the picture follows after it.
    const SettingsStore& st = session().store;
    // The flag is derived only from the model class and the fourth character of the model code.
    const bool reduced = Session::modelClass(st.modelFlags) != 0x40 && st.modelCode[3] == 'L';
    // The offset and corner groups are hidden from the picture together, and the mask always
    // stays.
    m_view->setGroupsShown(!reduced, !reduced);
}

} // namespace mx
