#include "model/SettingsDescription.h"

#include "model/InputNames.h"
#include "model/SettingsStore.h"
#include "model/Timing.h"
#include "model/ValueNames.h"

namespace mx {

namespace {

constexpr int kScalingOneToOne = 5;  // stored code of the third scaling choice

template <int N>
QVariant named(const char* const (&list)[N], int i)
{
    if (const char* c = names::pick(list, i))
        return QString::fromLatin1(c);
    return QStringLiteral("unknown (%1)").arg(i);
}

bool isCustomPlaceholder(const TimingEntry& e)
{
    return e.width == 1111 && e.height == 1111;  // the custom timing's placeholder size
}

QString timingName(const SettingsStore& st, const WindowSettingsRec& ws)
{
    int count = 0;
    const TimingEntry* table = timingTable(timingGroupFor(st.modelFlags), &count);
    for (int i = 0; i < count; ++i)
        if (table[i].code == ws.outputTiming) {
            const QString caption = QString::fromLatin1(table[i].caption).trimmed();
            if (isCustomPlaceholder(table[i]))
                return QStringLiteral("%1 %2x%3@%4").arg(caption).arg(ws.customWidth).arg(ws.customHeight).arg(ws.customRate);
            return caption;
        }
    return QStringLiteral("timing code %1").arg(ws.outputTiming);
}

// The timing code; for the custom timing also its width, height and rate.
QVariant timingRaw(const SettingsStore& st, const WindowSettingsRec& ws)
{
    int count = 0;
    const TimingEntry* table = timingTable(timingGroupFor(st.modelFlags), &count);
    for (int i = 0; i < count; ++i)
        if (table[i].code == ws.outputTiming && isCustomPlaceholder(table[i]))
            return QVariantList{ws.outputTiming, ws.customWidth, ws.customHeight, ws.customRate};
    return ws.outputTiming;
}

} // namespace

QList<DescribedField> describeSettings(const SettingsStore& st)
{
    QList<DescribedField> out;
    const bool mapped = st.modelFlags & 0xA0;
    for (int w = 0; w < st.windows(); ++w) {
        const WindowSettingsRec& ws = st.window[w];
        const PictureSettingsRec& p = st.picture[w];
        const WallSettingsRec& wall = st.wall[w];
        auto add = [&](const char* field, const QVariant& v, const QVariant& raw) {
            out << DescribedField{w, QLatin1String(field), v, raw};
        };
        auto pair = [](int a, int b) { return QVariantList{a, b}; };
        add("input", inputName(st.modelFlags, w, ws.input), ws.input);
        add("output timing", timingName(st, ws), timingRaw(st, ws));
        add("brightness", p.brightness, p.brightness);
        add("contrast", p.contrast, p.contrast);
        add("sharpness", p.sharpness * 10, p.sharpness);
        add("hue", p.hue, p.hue);
        add("saturation", p.saturation, p.saturation);
        add("colour mode", named(names::kColourMode, p.colourMode), p.colourMode);
        static const char* const kGain[3] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c)
            out << DescribedField{w, QStringLiteral("%1 gain").arg(QLatin1String(kGain[c])),
                                  mapped ? gainToPosition(p.gain[c]) : int(p.gain[c]), int(p.gain[c])};
        add("rotation", named(names::kRotation, p.rotation), p.rotation);
        add("scaling", named(names::kScaling, p.scaling == kScalingOneToOne ? 2 : p.scaling), p.scaling);
        add("3D input", named(names::k3dInput, ws.input3d), ws.input3d);
        // Muted whatever the source; a source beyond the two the window offers is shown as a number.
        add("audio", ws.audioMuted || ws.audioSource < 2 ? named(names::kAudio, ws.audioMuted ? 2 : ws.audioSource)
                                                         : QVariant(QStringLiteral("unknown (%1)").arg(ws.audioSource)),
            pair(ws.audioMuted, ws.audioSource));
        add("volume", ws.volume, ws.volume);
        add("multi-window mode", named(names::kPipMode, st.pip[w].mode), st.pip[w].mode);
        add("zoom", QStringLiteral("%1x%2").arg(wall.hZoom + 1).arg(wall.vZoom + 1), pair(wall.hZoom, wall.vZoom));
        add("pan", QStringLiteral("%1, %2").arg(wall.hPan).arg(wall.vPan), pair(wall.hPan, wall.vPan));
        add("warp grid type", st.warpGridType[w], st.warpGridType[w]);
        add("grid levels", st.gridLevelFlag[w], st.gridLevelFlag[w]);
    }
    out << DescribedField{-1, QStringLiteral("box ID"), st.window[0].boxId, st.window[0].boxId};
    return out;
}

QList<FieldDifference> diffSettings(const QList<DescribedField>& a, const QList<DescribedField>& b)
{
    auto find = [](const QList<DescribedField>& list, const DescribedField& f) -> const DescribedField* {
        for (const DescribedField& g : list)
            if (g.window == f.window && g.field == f.field)
                return &g;
        return nullptr;
    };
    QList<FieldDifference> out;
    for (const DescribedField& f : a) {
        const DescribedField* g = find(b, f);
        if (!g || g->text() != f.text())
            out << FieldDifference{f.window, f.field, f.value, g ? g->value : QVariant(), f.raw, g ? g->raw : QVariant()};
    }
    for (const DescribedField& g : b)
        if (!find(a, g))
            out << FieldDifference{g.window, g.field, QVariant(), g.value, QVariant(), g.raw};
    return out;
}

QString differenceLine(const FieldDifference& d)
{
    const QString where = d.window < 0 ? QStringLiteral("box") : QStringLiteral("window %1").arg(d.window + 1);
    auto shown = [](const QVariant& v) { return v.isNull() ? QStringLiteral("(none)") : v.toString(); };
    return QStringLiteral("%1, %2: %3 -> %4").arg(where, d.field, shown(d.before), shown(d.after));
}

} // namespace mx
