/*
 * Computes the relative luminance of colours and the contrast ratio between two of them. It also
 * moves colours toward black or white until they reach a ratio, and standingOut and readableOn
 * both decide through contrastRatio.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace mx {

namespace {

// Maps an 8-bit channel to linear light, so 255 gives 1.0 and 0 gives 0. White therefore has
// luminance 1 and black 0, and their ratio is (1 + 0.05) / (0 + 0.05) = 21.
double channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

QColor mixed(const QColor& from, const QColor& to, double t)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor standingOut(const QColor& c, const QColor& against, double ratio)
{
    // A background with luminance below 0.18 counts as dark, and c is moved toward white; any
    // other background moves it toward black.
    const QColor goal = luminance(against) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Tries c mixed 0%, 5%, … 100% toward goal and returns the first mix that reaches ratio; step
    // 0 returns c unchanged.
    for (int step = 0; step <= 20; ++step) {
        const QColor m = mixed(c, goal, step / 20.0);
        if (contrastRatio(m, against) >= ratio)
            return m;
    }
    return goal;
}

QColor readableOn(const QColor& background)
{
    // On a tie black is chosen.
    return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                          : QColor(Qt::white);
}

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so below 128 is the darker half.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace mx
