#pragma once
// How info, inspect, diff and the previews of load and restore print a
// box's settings: aligned lines for people, one JSON object for scripts.
#include "model/SettingsDescription.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QTextStream>
#include <QVariant>

namespace mx::cli {

using Header = QList<QPair<QString, QVariant>>;

// "0x14"
inline QString flagsText(uint8_t flags)
{
    return QStringLiteral("0x") + QString::number(flags, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

// The version of the JSON the tool prints; every document carries it as
// "format", so a script can tell when the shape changed under it.
// 2: every value has one type in every command (numbers as numbers: the
// values of diff and load --dry-run, the firmware of scan).
constexpr int kJsonFormat = 2;

// One JSON document on out, indented, as every --json output is written,
// with "format" added.
void printJson(QTextStream& out, QJsonObject root);
// The key of a name in JSON: lower case, words joined by "_" ("box ID" ->
// "box_id", "multi-window mode" -> "multi_window_mode", "3D input" -> "3d_input").
QString jsonKey(const QString& name);
// A value of a field or header in JSON (numbers stay numbers, lists arrays).
QJsonValue jsonValue(const QVariant& v);

// The header lines ("model flags: 0x14"), then every window's fields; in
// JSON under their keys (jsonKey), the windows in "windows", the box-wide
// fields in "box".
void printSettings(QTextStream& out, const Header& header, const QList<DescribedField>& fields, bool json);

// One line per difference, or "no differences"; as JSON {"differences": [...]},
// objects {"window", "field", before, after, before + "_raw", after + "_raw"}:
// the field by its key, the values in words as the window shows them and as
// the store keeps them (null on the side that lacks the field).
void printDifferences(QTextStream& out, const QList<FieldDifference>& diffs, bool json, const QString& before,
                      const QString& after);

} // namespace mx::cli
