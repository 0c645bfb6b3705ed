#pragma once
// The window on the screen it opens on: never larger than the screen's free
// area, never partly off it, and its contents scroll where the screen is
// smaller than the window.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace mx {

// The outer size a window of outer size wanted takes on a screen whose free
// area (without panels) is available: its own, cut to the free area.
QSize sizeOnScreen(const QSize& wanted, const QRect& available);

// The top-left corner of a window of outer size outer: wanted when the whole
// window is then inside the free area, otherwise the nearest such corner;
// centred in the free area when nothing is wanted. A window larger than the
// area starts at its top-left corner.
QPoint placeOnScreen(const QSize& outer, const QRect& available, const std::optional<QPoint>& wanted = std::nullopt);

// Puts every child of window into one content widget inside a scroll area
// that fills the window; returns the content, whose size the caller keeps
// at the size the window was drawn for. Scroll bars show only while the
// window is smaller than its content.
QWidget* scrollContents(QWidget* window);

} // namespace mx
