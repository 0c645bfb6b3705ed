#pragma once
// A box's settings in words, as the window shows them ("HDMI-1", "UHD 60"):
// one line per window and field. `inspect`, `info`, `diff` and the checks
// before a load or restore all print from this one list.
#include <QList>
#include <QString>
#include <QVariant>

namespace mx {

struct SettingsStore;

struct DescribedField {
    int window = -1;  // 0..3; -1 for the box as a whole
    QString field;    // "input", "output timing", "brightness", ...
    QVariant value;   // a number where the window shows a number, else its text
    // What the store keeps behind it: one number, or a list where the field
    // is made of several (zoom, pan, audio, a custom output timing).
    QVariant raw;
    QString text() const { return value.toString(); }
};

// Every window the store's model has (1..4), then the box-wide fields.
QList<DescribedField> describeSettings(const SettingsStore& store);

struct FieldDifference {
    int window = -1;
    QString field;
    QVariant before, after;        // as the window shows them; null on the side that lacks the field
    QVariant beforeRaw, afterRaw;  // as the store keeps them; null there too
};

// What changes from a to b, field by field. A window that only one of them
// has is listed with an empty value on the other side.
QList<FieldDifference> diffSettings(const QList<DescribedField>& a, const QList<DescribedField>& b);

// Everything that differs between two stores' file records: the fields in
// words as diffSettings lists them, then every other byte of every block of
// the first `windows` windows (a file holds four), named by the block and by
// the record's field where its layout names one ("warp grid, point 12 x:
// 900 -> 901"), else by the offset in the window's record and the bytes.
QList<FieldDifference> diffStores(const SettingsStore& a, const SettingsStore& b, int windows = 4);

// "window 2, brightness: 50 -> 80" / "box, box ID: 0 -> 3".
QString differenceLine(const FieldDifference& d);

} // namespace mx
