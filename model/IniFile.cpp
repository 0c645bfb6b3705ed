/*
 * Writes settings as INI text and puts it on disk through the whole-file writer. setIniValuesWhole
 * refuses a path that exists but is not a regular file, reads every key the file holds, lays the
 * new values over them and hands the merged map to iniText. iniText groups keys into sections at
 * their first '/', ordered by name through QMap, escapes each name with escapeKey, and turns each
 * value into text with variantText; escapeValue joins lists, and escapeString quotes and escapes
 * the result.
 */
#include "model/IniFile.h"

#include "model/WholeFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QStringEncoder>

#include <sys/stat.h>

namespace mx {

namespace {

// Qt's escapes, so that every reader of the file (the window, the
// command-line tool, an older version) takes back exactly what was set.

void escapeKey(const QString& key, QByteArray& out)
{
    // Each character takes one of four forms: '/' becomes a backslash; letters, digits, '_', '-'
    // and '.' stay as they are; other codes up to 0xFF become '%' and two hex digits; higher codes
    // become "%U" and four. Example: a blank (0x20) gives %20.
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            char code[4];
            for (int i = 3; i >= 0; --i, ch >>= 4)
                code[i] = hex[ch % 16];
            out += QByteArray(code, 4);
        }
    }
}

bool isHexDigit(uint ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

void escapeString(const QString& text, QByteArray& out)
{
    // Byte arrays and streamed values are Latin-1 already; the rest is UTF-8.
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")) ||
                        text.startsWith(QLatin1String("@DateTime(")));
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const QChar c : text) {
        const uint ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // "\x1" followed by "a" would read back as "\x1a".
        if (escapeNextIfDigit && isHexDigit(ch)) {
            // The flag stays set, so every hex digit in a run is escaped: character 0x01 followed
            // by "ab" gives \x1\x61\x62.
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            // Control codes below 0x20 always become \x escapes. Codes from 0x7F up do so only in
            // the byte forms, where each character must stay one byte.
            if (ch <= 0x1F || (ch >= 0x7F && !utf8)) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (utf8) {
                out += QByteArray(toUtf8(QStringView(&c, 1)));  // a pair of surrogates across two calls
            } else {
                out += char(ch);
            }
        }
    }
    // The value is quoted when it holds ';', ',' or '=', or when its escaped form begins or ends
    // with a blank. An empty value adds nothing, so it is never quoted.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// Plain types go through toString. A leading '@' is doubled so the text is not taken for a typed
// form, and a string holding a null is wrapped in @String(). Rectangles, sizes and points are
// written with their numbers, e.g. QRect(10, 20, 300, 200) gives @Rect(10 20 300 200). Every other
// type is streamed.
QString variantText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QLatin1String("@ByteArray(") + QLatin1String(v.toByteArray()) + QLatin1Char(')');
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = v.toString();
        if (text.contains(QChar::Null))
            text = QLatin1String("@String(") + text + QLatin1Char(')');
        else if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = v.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream s(&bytes, QIODevice::WriteOnly);
            s.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            s << v;
        }
        // Each streamed byte becomes one character. escapeString treats these forms as bytes, so
        // each byte comes out as itself or as a \x escape.
        return (dateTime ? QLatin1String("@DateTime(") : QLatin1String("@Variant(")) +
               QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    }
}

void escapeValue(const QVariant& v, QByteArray& out)
{
    const int type = v.metaType().id();
    // A list of one is written as its one value (read back as a list of one).
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && v.toList().size() != 1)) {
        const QVariantList items = v.toList();
        if (items.isEmpty())
            out += "@Invalid()";
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0)
                out += ", ";
            escapeString(variantText(items.at(i)), out);
        }
        return;
    }
    escapeString(variantText(v), out);
}

} // namespace

QByteArray iniText(const QMap<QString, QVariant>& keys)
{
    // Section by section, each in the order of its keys' names.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto i = keys.constBegin(); i != keys.constEnd(); ++i) {
        // Only the first '/' splits: "a/b/c" goes to section a as key "b/c", which escapeKey
        // writes as b\c.
        const qsizetype slash = i.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(i.key(), i.value());
        else
            sections[i.key().left(slash)].insert(i.key().mid(slash + 1), i.value());
    }
    QByteArray text;
    bool first = true;
    for (auto s = sections.constBegin(); s != sections.constEnd(); ++s) {
        QByteArray header;
        // The unnamed section is written [General]. A section whose escaped name reads "general"
        // in any letter case becomes [%General], keeping the two apart. Example: {"a/x": 1, "b":
        // true} gives [General], b=true, a blank line, [a], x=1.
        escapeKey(s.key(), header);
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%General]";
        else
            header = '[' + header + ']';
        if (!first)
            text += '\n';
        first = false;
        text += header + '\n';
        for (auto k = s->constBegin(); k != s->constEnd(); ++k) {
            escapeKey(k.key(), text);
            text += '=';
            escapeValue(k.value(), text);
            text += '\n';
        }
    }
    return text;
}

bool setIniValuesWhole(QSettings& s, const QMap<QString, QVariant>& values, QString* error)
{
    // Reading a FIFO or a device put in the file's place would hold the
    // window up: only a regular file (or none yet) is read and replaced.
    const QString path = s.fileName();
    struct stat st;
    // When stat fails, as for a file not made yet, the check passes and the file is written new.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: not a regular file").arg(path);
        return false;
    }
    // What the file holds now, changes of other programs included.
    s.sync();
    QMap<QString, QVariant> keys;
    {
        // A second QSettings on the path reads the file afresh. The loop after it lays values over
        // those keys, so where both name a key the new value wins.
        const QSettings now(path, QSettings::IniFormat);
        for (const QString& key : now.allKeys())
            keys.insert(key, now.value(key));
    }
    for (auto i = values.constBegin(); i != values.constEnd(); ++i)
        keys.insert(i.key(), i.value());
    // A file kept elsewhere behind a symbolic link (a folder of dotfiles)
    // stays there, as with Qt's writer; the settings' own folder is made on
    // the first save.
    const QFileInfo info(path);
    const QString target = info.isSymLink() && info.isFile() ? info.canonicalFilePath() : path;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: cannot make the folder %2").arg(target, folder);
        return false;
    }
    // On failure, *error comes from writeFileWhole and s is not synced again.
    if (!writeFileWhole(target, iniText(keys), error))
        return false;
    s.sync();
    return true;
}

} // namespace mx
