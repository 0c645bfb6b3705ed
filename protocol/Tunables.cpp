/*
 * Keeps one process-wide set of timers, bounds and access codes, and fills its text fields from
 * the product's settings files. Before any file is read, each candidate file is checked with stat.
 * The search returns a reason as soon as one candidate exists but is not a regular file.
 * readProductSettings asks for that reason first and reads nothing when it is not empty.
 */
#include "protocol/Tunables.h"

#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

namespace mx {

Tunables& tunables()
{
    static Tunables t;
    // The comma expression passes t to useLinkTimes once, when the first call initialises this
    // static; later calls only return the same object.
    static const bool handedDown = (useLinkTimes(t), true);
    (void)handedDown;
    return t;
}

QString productSettingsRefusal()
{
    // The files the settings are read from (the user's, then the system's;
    // the application's and the organisation's each), found as the settings
    // reader finds them, without opening any.
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    // The variable holds a colon-separated list. SkipEmptyParts drops empty gaps, and an unset
    // variable adds no folder.
    const QString system = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_DIRS"));
    folders += system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // A folder may appear more than once in this list; a repeated folder is only checked again.
    folders << QStringLiteral("/etc/xdg") << QLibraryInfo::path(QLibraryInfo::SettingsPath);
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        for (const QString& name : {QStringLiteral("/Morvex/Control Tool.conf"), QStringLiteral("/Morvex.conf")}) {
            const QString path = folder + name;
            struct stat st;
            // stat follows symbolic links, so a link that points at a FIFO or a device is refused
            // as well.
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                continue;  // missing (or out of reach): nothing is read from it
            // The first non-regular file ends the whole search, and the returned sentence names
            // its path.
            if (!S_ISREG(st.st_mode))
                return QStringLiteral("the settings file %1 is not a regular file; it is not read (the settings "
                                      "keep their defaults, and nothing is remembered)")
                    .arg(path);
        }
    }
    // Empty means every candidate that exists is a regular file.
    return QString();
}

QString readProductSettings()
{
    const QString refusal = productSettingsRefusal();
    if (!refusal.isEmpty())
        return refusal;
    QSettings s(QStringLiteral("Morvex"), QStringLiteral("Control Tool"));
    Tunables& t = tunables();
    // A value is taken only when the key exists and its text is not empty, so a line such as
    // "keyword=" keeps the default.
    auto take = [&s](const char* key, QString& value) {
        const QString k = QLatin1String(key);
        if (s.contains(k)) {
            const QString v = s.value(k).toString();
            if (!v.isEmpty())
                value = v;
        }
    };
    take("keyword", t.keyword);
    take("statusCode", t.statusCode);
    take("debugCode", t.debugCode);
    take("usbLockName", t.usbLockName);
    take("waitDialogKeys", t.waitDialogKeys);
    // Success is reported as an empty reason, the same way productSettingsRefusal reports it.
    return QString();
}

} // namespace mx
