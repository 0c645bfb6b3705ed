/*
 * Names, lists and writes the settings-store safety copies of each box. A box's folder name comes
 * from its box ID and peer string through the fleet backup naming. Each copy's name is a UTC
 * millisecond timestamp plus a slug of the action, so sorting by name sorts by time.
 * writeSafetyCopy bumps its time past the newest copy already there, writes the file, and only
 * then deletes the oldest matches beyond kSafetyCopiesKept.
 */
#include "protocol/SafetyCopy.h"

#include "model/LogFile.h"
#include "model/SettingsFile.h"
#include "protocol/FleetRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

namespace mx {

namespace {

const QString kTimeText = QStringLiteral("yyyyMMdd-HHmmss.zzz");
// The timestamp prefix is 19 characters, the length of kTimeText, which writeSafetyCopy uses to
// parse it back.
const QString kNamePattern = QStringLiteral("^\\d{8}-\\d{6}\\.\\d{3}Z_[a-z0-9-]+\\.BSF$");

} // namespace

QString safetyCopiesRoot()
{
    return LogFile::defaultFolder() + QStringLiteral("/safety");
}

QString safetyFolderName(int boxId, const QString& peer)
{
    FleetTarget address;
    if (peer.startsWith(QLatin1String("USB "))) {
        address.host = QStringLiteral("usb-") + QFileInfo(peer.mid(4)).fileName();
    } else {
        // "HOST:PORT"; an IPv6 host keeps its own colons.
        const int colon = peer.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = colon > 0 ? peer.mid(colon + 1).toUInt(&ok) : 0;
        address.host = ok ? peer.left(colon) : peer;
        // A missing or out-of-range port falls back to 8.
        address.port = ok && port > 0 && port <= 65535 ? quint16(port) : 8;
    }
    if (address.host.isEmpty())
        address.host = QStringLiteral("unknown");
    QString name = backupFileName(boxId, address);
    name.chop(4);  // ".BSF"
    return name;
}

QString safetyCopyName(const QDateTime& when, const QString& action)
{
    QString slug = action.toLower();
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    // For example, "Warp Reset!" becomes "warp-reset-" and then "warp-reset".
    slug.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
    if (slug.isEmpty())
        slug = QStringLiteral("copy");
    return when.toUTC().toString(kTimeText) + QStringLiteral("Z_") + slug.left(60) +
           QStringLiteral(".BSF");
}

QStringList safetyCopiesIn(const QString& folder)
{
    const QRegularExpression re(kNamePattern);
    QStringList found;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.BSF")}, QDir::Files, QDir::Name))
        if (re.match(name).hasMatch())
            found << name;
    return found;
}

bool writeSafetyCopy(const SettingsStore& store, const QString& folder, const QString& action, QString* path,
                     QString* error, const QDateTime& when)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // The new copy sorts after every copy there, also when two come in the
    // same millisecond or the clock was put back: the oldest go, never it.
    QDateTime at = when.toUTC();
    const QStringList before = safetyCopiesIn(folder);
    if (!before.isEmpty()) {
        // The last name is the newest, since entryList sorts by name.
        QDateTime newest = QDateTime::fromString(before.last().left(kTimeText.size()), kTimeText);
        // The parsed wall-clock value is taken as UTC without being shifted.
        newest.setTimeZone(QTimeZone::utc());
        if (newest.isValid() && at <= newest)
            at = newest.addMSecs(1);
    }
    const QString target = QDir(folder).filePath(safetyCopyName(at, action));
    if (!writeSettingsFile(store, target, error))
        return false;
    if (path)
        *path = target;
    const QStringList copies = safetyCopiesIn(folder);
    // The list now includes the new file, which sorts last. With 23 copies, indices 0 to 2 are
    // removed.
    for (int i = 0; i + kSafetyCopiesKept < copies.size(); ++i)
        QFile::remove(QDir(folder).filePath(copies[i]));
    return true;
}

} // namespace mx
