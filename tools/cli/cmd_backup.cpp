// backup --hosts FILE DIR: every box of a list saved into DIR, one file per
// box named by its box ID and address.
#include "tools/cli/Fleet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace mx::cli {

int cmdBackup(const Options& o, QTextStream& out, QTextStream& err)
{
    QList<FleetBox> boxes;
    if (const int rc = readHostsFile(o.hosts, &boxes, err))
        return rc;
    const QString dirPath = o.words[0];
    QDir dir(dirPath);
    if (!QDir().mkpath(dirPath) || !dir.exists()) {
        fail(err, QStringLiteral("Cannot create the folder %1").arg(dirPath));
        return kFileError;
    }
    // Each box is saved under a name of its own in the folder, then given its
    // final name once its box ID is known: a backup is whole or not there.
    // (The process ID keeps two backups into one folder apart.)
    const qint64 pid = QCoreApplication::applicationPid();
    auto partial = [&dir, pid](int i) { return dir.filePath(QStringLiteral(".partial-%1-%2.BSF").arg(pid).arg(i)); };
    return runFleet(
        o, boxes, QStringLiteral("backup"),
        [&](int i, const FleetBox&, QString*) { return QStringList{QStringLiteral("save"), partial(i)}; },
        [&](int i, const FleetBox& box, int code, const QString&, const QString& text) -> FleetResult {
            const QString tmp = partial(i);
            if (code != kOk) {
                QFile::remove(tmp);
                return FleetResult::failure(failureReason(text));
            }
            const int boxId = boxIdOfFile(tmp);
            if (boxId < 0) {
                QFile::remove(tmp);
                return FleetResult::failure(QStringLiteral("the saved file could not be read back"));
            }
            const QString path = dir.filePath(backupFileName(boxId, box));
            // Replaces an older backup of the same box in one step.
            if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
                QFile::remove(tmp);
                return FleetResult::failure(QStringLiteral("Cannot write %1").arg(path), QString(), boxId);
            }
            return FleetResult::success(path, boxId);
        },
        out, err);
}

} // namespace mx::cli
