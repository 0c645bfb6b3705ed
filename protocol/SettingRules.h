#pragma once
// The values the window's control for a setting can produce: the range and
// the step of its bar or list on the box's model, and whether the window
// offers the control at all in the window's present state (the gains only
// in the colour mode "Custom", audio only on the models that have it). The
// command-line `set` refuses anything else before a byte is sent.
#include <QList>
#include <QString>


namespace mx {

struct SettingInfo;
struct SettingsStore;

struct AllowedValues {
    int minimum = 0;
    int maximum = 0;
    int step = 1;     // the values are minimum, minimum + step, ... up to maximum
    QString refusal;  // not empty: the window offers no value now, and why

    bool contains(int value) const;
    // The allowed values closest to `value`: one, or two when it lies between them.
    QList<int> nearest(int value) const;
    // "a whole number from 0 to 100", "a multiple of 10 from 0 to 100".
    QString described() const;
};

// What the window can produce on any model.
AllowedValues allowedValues(const SettingInfo& info);
// What it can produce on this box's model for window `window`, in its present state.
AllowedValues allowedValues(const SettingInfo& info, const SettingsStore& store, int window);

// The audio models with a volume bar, told by the model code.
bool hasVolumeControl(const SettingsStore& store);

} // namespace mx
