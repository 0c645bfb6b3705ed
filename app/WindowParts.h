#pragma once
// Small helpers the main window's parts share (app/ only).
#include "ui/GreyReason.h"

#include <QWidget>

#include <cstdint>

namespace mx {

// The window selector's indicators: an input seen, an output driven, neither.
constexpr uint32_t kLime = 0x00FF00;
constexpr uint32_t kOrange = 0x058AF8;
constexpr uint32_t kSilver = 0xC0C0C0;

// Tab changes made by layout code must not start a page entry.
struct TabGuard {
    explicit TabGuard(int& n) : n(n) { ++n; }
    ~TabGuard() { --n; }
    int& n;
};

inline int bottomOf(const QWidget* w)
{
    return w->y() + w->height();
}

// A control of the window by its name (none: nothing happens); why: what
// its tooltip says while it is greyed.
inline void setControlEnabled(QWidget& window, const char* name, bool enabled, const QString& why = QString())
{
    setEnabledWhy(window.findChild<QWidget*>(QLatin1String(name)), enabled, why);
}

} // namespace mx
