// backup --hosts FILE DIR: every box of a list saved into DIR, one file per
// box named by its box ID and address.
#include "tools/cli/Fleet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

namespace mx::cli {

namespace {

const QString kPartialPrefix = QStringLiteral(".partial-");

// The name a running morvex-cli has, to tell one of our runs from a
// process that took over a dead run's number.
QByteArray processName(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Temporaries of earlier runs killed outright (no chance to tidy up) are
// removed by the next run; those of runs still going are left alone.
void removeStaleTemporaries(const QDir& dir, qint64 ownPid)
{
    static const QRegularExpression re(QStringLiteral("^\\.partial-(\\d+)-"));
    const QByteArray ownName = processName(ownPid);
    for (const QString& name : dir.entryList({kPartialPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = re.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        const bool alive = pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM) &&
                           processName(pid) == ownName;
        if (pid != ownPid && !alive)
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

int cmdBackup(const Options& o, QTextStream& out, QTextStream& err)
{
    QList<FleetBox> boxes;
    if (const int rc = readHostsFile(o.hosts, &boxes, err))
        return rc;
    const QString dirPath = o.words[0];
    QDir dir(dirPath);
    // The folder is never made here: a mistyped path would otherwise leave a
    // stray folder (as root, anywhere) holding the backups nobody finds.
    const QFileInfo folder(dirPath);
    if (!folder.exists()) {
        fail(err, QStringLiteral("Cannot write into the folder %1: no such folder").arg(dirPath));
        return kFileError;
    }
    if (!folder.isDir()) {
        fail(err, QStringLiteral("Cannot write into the folder %1: not a folder").arg(dirPath));
        return kFileError;
    }
    // A folder that takes no file is found out before any box is read for nothing.
    const qint64 pid = QCoreApplication::applicationPid();
    {
        QTemporaryFile probe(dir.filePath(kPartialPrefix + QStringLiteral("%1-probe-XXXXXX").arg(pid)));
        if (!probe.open()) {
            fail(err, QStringLiteral("Cannot write into the folder %1: %2").arg(dirPath, probe.errorString()));
            return kFileError;
        }
    }
    removeStaleTemporaries(dir, pid);
    // Each box is read in this process and its file written whole in one
    // step once its box ID is known: a backup is whole or not there.
    return runFleetHere(o, boxes, FleetRunner::Work::Backup, dirPath, out, err);
}

} // namespace mx::cli
