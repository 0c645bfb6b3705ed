/*
 * Turns a box's settings and the differences between two of them into either aligned text lines or
 * one indented JSON document. Every JSON document goes through printJson, which stamps the format
 * version, and every name becomes a key through jsonKey. Fields arrive tagged with a window index,
 * where a negative index marks a box-wide field.
 */
#include "tools/cli/SettingsPrint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mx::cli {

QJsonValue jsonValue(const QVariant& v)
{
    return QJsonValue::fromVariant(v);
}

void printJson(QTextStream& out, QJsonObject root)
{
    // A "format" already in root is overwritten, so the version is always the tool's own.
    root.insert(QStringLiteral("format"), kJsonFormat);
    out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    out.flush();
}

// Letters and digits are kept in lower case, and each run of other characters becomes one "_".
// Leading separators are dropped because key is still empty: "multi-window mode" becomes
// "multi_window_mode", and " 3D input:" becomes "3d_input".
QString jsonKey(const QString& name)
{
    QString key;
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            key += c.toLower();
        else if (!key.isEmpty() && !key.endsWith(QLatin1Char('_')))
            key += QLatin1Char('_');
    }
    while (key.endsWith(QLatin1Char('_')))
        key.chop(1);
    return key;
}

void printSettings(QTextStream& out, const Header& header, const QList<DescribedField>& fields, bool json)
{
    if (json) {
        QJsonObject root;
        for (const auto& [key, value] : header)
            root.insert(jsonKey(key), jsonValue(value));
        QJsonArray windows;
        QJsonObject box;
        for (const DescribedField& f : fields) {
            if (f.window < 0) {
                box.insert(jsonKey(f.field), jsonValue(f.value));
                continue;
            }
            // The array is padded up to the field's index, so index 2 into an empty array appends
            // windows 1, 2 and 3. A window without fields keeps only its number.
            while (windows.size() <= f.window)
                windows.append(QJsonObject{{QStringLiteral("window"), windows.size() + 1}});
            // toObject returns a copy, so the changed object must be written back into the array.
            QJsonObject w = windows[f.window].toObject();
            w.insert(jsonKey(f.field), jsonValue(f.value));
            windows[f.window] = w;
        }
        root.insert(QStringLiteral("windows"), windows);
        root.insert(QStringLiteral("box"), box);
        printJson(out, root);
        return;
    }
    for (const auto& [key, value] : header)
        out << (key + QLatin1Char(':')).leftJustified(14) << value.toString() << '\n';
    // -2 matches no field's window, since box-wide fields use a negative index, so the first field
    // always prints a heading. A heading is printed again whenever the window changes from one
    // field to the next.
    int window = -2;
    for (const DescribedField& f : fields) {
        if (f.window != window) {
            window = f.window;
            out << (window < 0 ? QStringLiteral("box:") : QStringLiteral("window %1:").arg(window + 1)) << '\n';
        }
        out << "  " << (f.field + QLatin1Char(':')).leftJustified(20) << f.text() << '\n';
    }
    out.flush();
}

void printDifferences(QTextStream& out, const QList<FieldDifference>& diffs, bool json, const QString& before,
                      const QString& after)
{
    if (json) {
        QJsonArray list;
        // A box-wide difference has JSON null as its window; the others are numbered from 1.
        for (const FieldDifference& d : diffs)
            list.append(QJsonObject{{QStringLiteral("window"), d.window < 0 ? QJsonValue() : QJsonValue(d.window + 1)},
                                    {QStringLiteral("field"), jsonKey(d.field)},
                                    {before, jsonValue(d.before)},
                                    {after, jsonValue(d.after)},
                                    {before + QStringLiteral("_raw"), jsonValue(d.beforeRaw)},
                                    {after + QStringLiteral("_raw"), jsonValue(d.afterRaw)}});
        printJson(out, QJsonObject{{QStringLiteral("differences"), list}});
        return;
    }
    // With an empty list only this line is printed, because the loop below writes nothing.
    if (diffs.isEmpty())
        out << "no differences\n";
    for (const FieldDifference& d : diffs)
        out << differenceLine(d) << '\n';
    out.flush();
}

} // namespace mx::cli
