#pragma once
// Colour contrast as screen readers and accessibility checks measure it
// (relative luminance), and colours moved until they reach a contrast.
#include <QColor>
#include <QPalette>

namespace mx {

// What text needs to read against its background.
constexpr double kTextContrast = 4.5;

// (L1 + 0.05) / (L2 + 0.05) of the lighter over the darker: 1 .. 21.
double contrastRatio(const QColor& a, const QColor& b);

// c made lighter (against a dark colour) or darker (against a light one)
// until it stands out from against by at least ratio; c itself when it does.
QColor standingOut(const QColor& c, const QColor& against, double ratio);

// Black or white, whichever reads better on background.
QColor readableOn(const QColor& background);

// A palette whose window is dark (a dark desktop theme).
bool isDark(const QPalette& palette);

} // namespace mx
