#pragma once
// How info, inspect, diff and the previews of load and restore print a
// box's settings: aligned lines for people, one JSON object for scripts.
#include "model/SettingsDescription.h"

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

// One JSON document on out, indented, as every --json output is written.
void printJson(QTextStream& out, const QJsonValue& root);
// A value of a field or header in JSON (numbers stay numbers, lists arrays).
QJsonValue jsonValue(const QVariant& v);

// The header lines ("model flags: 0x14"), then every window's fields.
void printSettings(QTextStream& out, const Header& header, const QList<DescribedField>& fields, bool json);

// One line per difference, or "no differences"; as JSON a list of objects
// {"window", "field", before, after, before + " raw", after + " raw"}: the
// values in words as the window shows them and as the store keeps them
// (null on the side that lacks the field).
void printDifferences(QTextStream& out, const QList<FieldDifference>& diffs, bool json, const QString& before,
                      const QString& after);

} // namespace mx::cli
