/*
 * Draws the active window's blending from the session store, as either the four edge zones (Edges)
 * or the offset zones and the corner and mask points (Points). It repaints on every session state
 * change and whenever a page changes the highlighted edge, the current group or the shown groups.
 * outputRect fits the output's aspect ratio into the widget and leaves room for a caption. Its
 * scale, picture pixels per output pixel, is shared by the painters and by click picking, so a
 * pick lands where things are drawn. In Points mode, a left click emits picked with the group and
 * tag found.
 */
#include "pages/BlendView.h"

#include "protocol/BlendChains.h"
#include "protocol/Session.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mx {

namespace {

constexpr int kCaptionLines = 3;
constexpr double kSideCaption = 190;  // room beside the picture that puts the caption there
constexpr double kMargin = 8;
constexpr double kHandle = 4;       // point handles, whatever the scale
constexpr double kPickRadius = 10;  // a click this close picks a point

// Where the eight border points sit (Tag order: TL, T, TR, L, R, BL, B, BR)
// as fractions of the output, and the order that walks round the border.
const QPointF kBorder[8] = {{0, 0}, {0.5, 0}, {1, 0}, {0, 0.5}, {1, 0.5}, {0, 1}, {0.5, 1}, {1, 1}};
// The tags in the order they lie round the border: TL, T, TR, R, BR, B, BL, L.
const int kPerimeter[8] = {0, 1, 2, 4, 7, 6, 5, 3};

// The output's fill; the offset zones add their RGB offsets to these same components.
const QColor kOutput(0x30, 0x34, 0x3A);
const QColor kZone(0x4F, 0x9D, 0xE8);
const QColor kHighlight(0xFF, 0xC4, 0x2E);
const QColor kCorner(0xF0, 0x8A, 0x24);
const QColor kMask(0x3C, 0xD0, 0xC4);

} // namespace

BlendView::BlendView(Session& session, Kind kind, QWidget* parent) : QWidget(parent), m_session(session), m_kind(kind)
{
    // Every reply and every change of the engine may have changed the records.
    connect(&session, &Session::stateChanged, this, qOverload<>(&QWidget::update));
}

// Only a change repaints; -1 means no edge is highlighted.
void BlendView::setEdge(int edge)
{
    if (m_edge != edge) {
        m_edge = edge;
        update();
    }
}

void BlendView::setGroupsShown(bool offset, bool corner)
{
    m_offsetShown = offset;
    m_cornerShown = corner;
    update();
}

void BlendView::setGroup(Group g)
{
    m_group = g;
    update();
}

// An unknown size is laid out as 1920 x 1080. Example: in a 744 x 170 view, full is 728 x 154. A
// 16:9 picture at full height is 274 wide, and 728 - 274 = 454 is at least 190, so the caption
// goes beside it. The area is then 538 wide, the scale is min(538/1920, 154/1080) = 0.1426, and
// the picture is 274 x 154 with its left edge near 140.
QRectF BlendView::outputRect(int* outW, int* outH, bool* known, QRectF* caption) const
{
    const SettingsStore& st = m_session.store;
    *known = blendOutputSize(st, st.active(), outW, outH) && *outW > 0 && *outH > 0;
    if (!*known) {
        *outW = 1920;
        *outH = 1080;
    }
    // A wide view puts the caption beside the picture, a narrow one below it.
    const double lineHeight = fontMetrics().height();
    const QRectF full(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin);
    const bool side = full.width() - full.height() * *outW / *outH >= kSideCaption;
    QRectF area = full;
    if (side)
        area.setWidth(full.width() - kSideCaption);
    else
        area.setHeight(full.height() - kCaptionLines * lineHeight - 4);
    // The smaller ratio keeps the whole output inside the area.
    const double scale = std::min(area.width() / *outW, area.height() / *outH);
    const QSizeF size(*outW * scale, *outH * scale);
    // Centred across, at the top, so the caption sits right under it.
    const QRectF r(QPointF(area.center().x() - size.width() / 2, area.top()), size);
    if (caption)
        *caption = side ? QRectF(r.right() + 12, r.top(), kSideCaption - 12, r.height())
                        : QRectF(full.left(), r.bottom() + 4, full.width(), kCaptionLines * lineHeight);
    return r;
}

QRectF BlendView::pictureRect() const
{
    int w = 0, h = 0;
    bool known = false;
    return outputRect(&w, &h, &known, nullptr);
}

// The first line gives the output size, or the timing when the size is unknown. Edges mode adds
// the zone and shift lines only while an edge is highlighted. Points mode lists the offset and
// corner lines only for shown groups, and the mask line always. A shift of neutral + 30 reads
// "shift +30", and a negative shift keeps its own minus sign.
QStringList BlendView::captionLines(bool known, int w, int h) const
{
    const SettingsStore& st = m_session.store;
    const int a = st.active();
    QStringList lines;
    lines << (known ? QStringLiteral("Output %1 x %2").arg(w).arg(h)
                    : QStringLiteral("Output timing %1: size unknown").arg(st.window[a].outputTiming));
    static const char* const edges[4] = {"Left", "Right", "Top", "Bottom"};
    static const char* const zones[9] = {"top-left", "top", "top-right", "left", "centre",
                                         "right", "bottom-left", "bottom", "bottom-right"};
    static const char* const points[8] = {"top-left", "top", "top-right", "left", "right",
                                          "bottom-left", "bottom", "bottom-right"};
    if (m_kind == Kind::Edges) {
        if (m_edge >= 0) {
            const BlendEdgesRec& e = st.blendEdges[a];
            const int shift = int(e.shift[m_edge]) - blend::kShiftNeutral;
            lines << QStringLiteral("%1 zone: %2").arg(QLatin1String(edges[m_edge]),
                                                      e.width[m_edge] ? QString::number(e.width[m_edge]) : QStringLiteral("off"))
                  << QStringLiteral("shift %1%2").arg(shift > 0 ? QStringLiteral("+") : QString()).arg(shift);
        }
        return lines;
    }
    const ToolWindowState& t = st.tool[a];
    if (m_offsetShown) {
        const uint8_t* rgb = st.blendOffset[a].zone[blend::kZoneStored[t.offsetZoneSel % 9]];
        lines << QStringLiteral("Offset %1: %2, %3, %4")
                     .arg(QLatin1String(zones[t.offsetZoneSel % 9]))
                     .arg(rgb[0])
                     .arg(rgb[1])
                     .arg(rgb[2]);
    }
    if (m_cornerShown)
        lines << QStringLiteral("Corner %1 (orange)").arg(QLatin1String(points[t.cornerSel % 8]));
    lines << QStringLiteral("Edge mask %1 (teal)").arg(QLatin1String(points[t.maskSel % 8]));
    return lines;
}

void BlendView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int w = 0, h = 0;
    bool known = false;
    QRectF caption;
    const QRectF r = outputRect(&w, &h, &known, &caption);
    // The same scale outputRect used, recovered from the picture's width.
    const double scale = r.width() / w;
    p.fillRect(r, kOutput);
    if (m_kind == Kind::Edges) {
        // Edge zones are clipped so a shifted zone can't spill outside the picture; points are not
        // clipped, so handles near the border stay whole.
        p.save();
        p.setClipRect(r);
        paintEdges(p, r, scale);
        p.restore();
    } else {
        paintPoints(p, r, scale);
    }
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);

    // The caption's side is deduced from where outputRect put it.
    const bool side = caption.left() > r.right();
    p.drawText(caption, (side ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignTop) | Qt::TextWordWrap,
               captionLines(known, w, h).join(QLatin1Char('\n')));
}

// Edges with width 0 are skipped. A zone starts at its border, moved inward by the shift. For
// example, with a left width of 300, a shift of +50 and a scale of 0.1, the zone is 30 wide
// starting 5 px in. The ramp runs from faint on the inner side to strong at the outer side.
void BlendView::paintEdges(QPainter& p, const QRectF& r, double scale)
{
    const SettingsStore& st = m_session.store;
    const BlendEdgesRec& e = st.blendEdges[st.active()];
    for (int edge = 0; edge < 4; ++edge) {
        const double width = e.width[edge] * scale;
        if (e.width[edge] == 0)
            continue;
        // A shift moves the zone towards the middle (positive) or out.
        const double shift = (int(e.shift[edge]) - blend::kShiftNeutral) * scale;
        QRectF zone;
        QPointF from, to;
        switch (edge) {
        case 0:
            zone = QRectF(r.left() + shift, r.top(), width, r.height());
            from = zone.topRight(), to = zone.topLeft();
            break;
        case 1:
            zone = QRectF(r.right() - shift - width, r.top(), width, r.height());
            from = zone.topLeft(), to = zone.topRight();
            break;
        case 2:
            zone = QRectF(r.left(), r.top() + shift, r.width(), width);
            from = zone.bottomLeft(), to = zone.topLeft();
            break;
        default:
            zone = QRectF(r.left(), r.bottom() - shift - width, r.width(), width);
            from = zone.topLeft(), to = zone.bottomLeft();
            break;
        }
        // The ramp fades the picture out towards the edge.
        const QColor c = edge == m_edge ? kHighlight : kZone;
        QLinearGradient ramp(from, to);
        QColor inner = c, outer = c;
        inner.setAlpha(40);
        outer.setAlpha(200);
        ramp.setColorAt(0, inner);
        ramp.setColorAt(1, outer);
        p.fillRect(zone, ramp);
        p.setPen(QPen(c, edge == m_edge ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(zone);
    }
}

// The grid lines of the nine zones. Each strip is the edge's scaled width, or a sixth of the
// picture's size when the width is 0, capped at a third. For example, on a 274-wide picture a
// right width of 1200 at scale 0.1426 gives 171, which is capped at 91.
QRectF BlendView::zoneRect(const QRectF& r, double scale, int tag) const
{
    // The zones follow the blend widths; an edge without blending gets a
    // nominal strip so that its zones can still be seen and picked.
    const SettingsStore& st = m_session.store;
    const BlendEdgesRec& e = st.blendEdges[st.active()];
    auto strip = [&](int edge, double size) {
        const double v = e.width[edge] * scale;
        return std::min(v > 0 ? v : size / 6, size / 3);
    };
    const double xs[4] = {r.left(), r.left() + strip(0, r.width()), r.right() - strip(1, r.width()), r.right()};
    const double ys[4] = {r.top(), r.top() + strip(2, r.height()), r.bottom() - strip(3, r.height()), r.bottom()};
    const int row = tag / 3, col = tag % 3;
    return QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
}

// The point's nominal place on the border, moved by its stored value minus the group's centre. A
// point at its centre values therefore sits exactly on the border.
QPointF BlendView::pointPos(const QRectF& r, double scale, Group g, int tag) const
{
    const SettingsStore& st = m_session.store;
    const int w = st.active();
    const Point16& pt = g == Corner ? st.blendCorners[w][tag & 7] : st.edgeMask[w][tag & 7];
    const int cx = g == Corner ? blend::kCornerCentreX : blend::kMaskCentre;
    const int cy = g == Corner ? blend::kCornerCentreY : blend::kMaskCentre;
    const QPointF nominal(r.left() + kBorder[tag & 7].x() * r.width(), r.top() + kBorder[tag & 7].y() * r.height());
    return nominal + QPointF((int(pt.x) - cx) * scale, (int(pt.y) - cy) * scale);
}

// The position is clamped into the widget, inset by the handle size plus 2. The max keeps each
// clamp's low bound at or below its high bound in a widget too small for the inset.
QPointF BlendView::drawnPos(const QRectF& r, double scale, Group g, int tag, bool* outside) const
{
    const QPointF at = pointPos(r, scale, g, tag);
    const double inset = kHandle + 2;
    const QRectF room = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPointF kept(std::clamp(at.x(), room.left(), std::max(room.left(), room.right())),
                       std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom())));
    if (outside)
        *outside = kept != at;
    return kept;
}

// Computes the picture rectangle and scale the same way paintEvent does.
QPointF BlendView::drawnPosition(Group g, int tag, bool* outside) const
{
    int w = 0, h = 0;
    bool known = false;
    const QRectF r = outputRect(&w, &h, &known, nullptr);
    return drawnPos(r, r.width() / w, g, tag, outside);
}

void BlendView::paintPoints(QPainter& p, const QRectF& r, double scale)
{
    const SettingsStore& st = m_session.store;
    const int w = st.active();
    const ToolWindowState& sel = st.tool[w];
    if (m_offsetShown) {
        p.save();
        p.setClipRect(r);
        const BlendOffsetRec& off = st.blendOffset[w];
        for (int tag = 0; tag < 9; ++tag) {
            const uint8_t* rgb = off.zone[blend::kZoneStored[tag]];
            // The black level lifted by the zone's offset, brightened to be seen.
            const QColor c(std::min(255, 0x30 + rgb[0]), std::min(255, 0x34 + rgb[1]), std::min(255, 0x3A + rgb[2]));
            const QRectF z = zoneRect(r, scale, tag);
            p.fillRect(z, c);
            const bool chosen = tag == (sel.offsetZoneSel % 9);
            // The chosen zone always gets a thicker solid outline, but it takes the highlight
            // colour only while offsets are the current group.
            p.setPen(QPen(chosen && m_group == Offset ? kHighlight : QColor(0x70, 0x74, 0x7A), chosen ? 2 : 1,
                          chosen ? Qt::SolidLine : Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(z.adjusted(1, 1, -1, -1));
        }
        p.restore();
    }
    // The mask outline solid, the corner outline dashed over it: at the
    // defaults both lie on the border and each stays visible. A point
    // beyond the view is drawn at its edge with an arrow pointing out.
    auto drawOutline = [&](Group g, const QColor& c, Qt::PenStyle style) {
        QPainterPath outline;
        for (int i = 0; i < 8; ++i) {
            const QPointF at = drawnPos(r, scale, g, kPerimeter[i], nullptr);
            if (i == 0)
                outline.moveTo(at);
            else
                outline.lineTo(at);
        }
        outline.closeSubpath();
        p.setPen(QPen(c, 1.5, style));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    };
    // The chosen handle is drawn larger and filled. Corners are squares and mask points are
    // circles. A clamped handle gets a small triangle pointing from where it is drawn towards its
    // true position.
    auto drawHandles = [&](Group g, const QColor& c, int chosenTag) {
        for (int tag = 0; tag < 8; ++tag) {
            const bool chosen = tag == chosenTag;
            const double size = chosen ? kHandle + 2 : kHandle;
            bool outside = false;
            const QPointF at = drawnPos(r, scale, g, tag, &outside);
            p.setPen(QPen(chosen && m_group == g ? kHighlight : c, chosen ? 2 : 1));
            p.setBrush(chosen ? QBrush(c) : QBrush(kOutput));
            if (g == Corner)
                p.drawRect(QRectF(at.x() - size - 1, at.y() - size - 1, 2 * size + 2, 2 * size + 2));
            else
                p.drawEllipse(at, size, size);
            if (outside) {
                const QPointF away = pointPos(r, scale, g, tag) - at;
                const double length = std::hypot(away.x(), away.y());
                const QPointF d = away / length, n(-d.y(), d.x());
                QPolygonF arrow;
                arrow << at + d * (size + 7) << at + d * (size + 2) + n * 3.5 << at + d * (size + 2) - n * 3.5;
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawPolygon(arrow);
            }
        }
    };
    // The mask outline goes first, then the corner outline, corner handles and mask handles, so
    // mask handles end up on top.
    drawOutline(Mask, kMask, Qt::SolidLine);
    if (m_cornerShown)
        drawOutline(Corner, kCorner, Qt::DashLine);
    if (m_cornerShown)
        drawHandles(Corner, kCorner, sel.cornerSel % 8);
    drawHandles(Mask, kMask, sel.maskSel % 8);
}

// A left click in Points mode looks for the nearest drawn handle closer than kPickRadius, with
// Mask checked before Corner and an exact tie going to the current group. Only when no handle is
// in reach is the zone under the click taken; on a shared zone edge the higher tag wins. Other
// clicks and Edges mode go to QWidget.
void BlendView::mousePressEvent(QMouseEvent* e)
{
    if (m_kind != Kind::Points || e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    int w = 0, h = 0;
    bool known = false;
    const QRectF r = outputRect(&w, &h, &known, nullptr);
    const double scale = r.width() / w;
    const QPointF at = e->position();
    // Points first (the last group used wins a tie), then the zone under the click.
    int bestGroup = -1, bestTag = -1;
    double best = kPickRadius;
    for (Group g : {Mask, Corner}) {
        if (g == Corner && !m_cornerShown)
            continue;
        for (int tag = 0; tag < 8; ++tag) {
            // Distances are measured to the clamped drawn position, so a point beyond the view is
            // picked where its handle appears.
            const QPointF d = drawnPos(r, scale, g, tag, nullptr) - at;
            const double dist = std::hypot(d.x(), d.y());
            if (dist < best || (dist == best && g == m_group)) {
                best = dist;
                bestGroup = g;
                bestTag = tag;
            }
        }
    }
    if (bestGroup < 0 && m_offsetShown) {
        for (int tag = 0; tag < 9; ++tag)
            if (zoneRect(r, scale, tag).contains(at)) {
                bestGroup = Offset;
                bestTag = tag;
            }
    }
    if (bestGroup >= 0)
        emit picked(bestGroup, bestTag);
}

} // namespace mx
