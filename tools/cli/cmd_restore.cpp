// restore --hosts FILE DIR [--dry-run]: into every box of a list, the file
// backup wrote for its address; a file for another model is refused by the
// load's own model check.
#include "tools/cli/Fleet.h"

#include <QDir>

namespace mx::cli {

int cmdRestore(const Options& o, QTextStream& out, QTextStream& err)
{
    QList<FleetBox> boxes;
    if (const int rc = readHostsFile(o.hosts, &boxes, err))
        return rc;
    const QDir dir(o.words[0]);
    if (!dir.exists()) {
        fail(err, QStringLiteral("Cannot read the folder %1").arg(o.words[0]));
        return kFileError;
    }
    QStringList files(boxes.size());
    return runFleet(
        o, boxes, QStringLiteral("restore"),
        [&](int i, const FleetBox& box, QString* why) {
            // The box ID may have changed since; the address decides.
            const QStringList found = backupFilesOf(dir, box);
            if (found.size() != 1) {
                *why = found.isEmpty() ? QStringLiteral("no backup for this address in %1").arg(dir.path())
                                       : QStringLiteral("more than one backup for this address: %1").arg(found.join(QLatin1String(", ")));
                return QStringList();
            }
            files[i] = dir.filePath(found.first());
            QStringList args{QStringLiteral("load"), files[i]};
            if (o.dryRun)
                args << QStringLiteral("--dry-run");
            // The changes of a dry run come back as JSON to go into the summary.
            if (o.dryRun && o.json)
                args << QStringLiteral("--json");
            return args;
        },
        [&](int i, const FleetBox&, int code, const QString& output, const QString& text) -> FleetResult {
            const int boxId = boxIdOfFile(files[i]);
            if (code != kOk)
                return FleetResult::failure(failureReason(text), files[i], boxId);
            return FleetResult::success(files[i], boxId, o.dryRun ? output : QString());
        },
        out, err);
}

} // namespace mx::cli
