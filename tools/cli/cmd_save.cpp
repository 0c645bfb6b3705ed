// save FILE.BSF: the box's settings into a file.
#include "tools/cli/CliRunner.h"

#include "model/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

namespace mx::cli {

int cmdSave(Runner& r)
{
    const QString path = r.o.words[0];
    if (!hasSettingsExtension(path)) {
        fail(r.err, QStringLiteral("File is not correct!! (%1: the name must end in .BSF)").arg(path));
        return kFileError;
    }
    // A folder that is not there is found out before the box is read for nothing.
    const QFileInfo target(path);
    if (!target.absoluteDir().exists() || target.isDir()) {
        fail(r.err, QStringLiteral("Cannot write %1: %2").arg(path, target.isDir() ? QStringLiteral("it is a folder")
                                                                                  : QStringLiteral("no such folder")));
        return kFileError;
    }
    if (!r.open())
        return r.finish(kBoxError);
    // A file restore would refuse is not written.
    if (r.s.deviceKind == 3)
        return r.fail(kUsage, QStringLiteral("A K306 keeps no settings file; nothing was written to %1.").arg(path));
    QString error;
    bool written = false;
    if (!r.s.saveSettingsFile(path, &error, &written) || !written)
        return r.fail(kFileError, error.isEmpty() ? QStringLiteral("Nothing was written.") : error);
    r.out << "saved " << path << '\n';
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
