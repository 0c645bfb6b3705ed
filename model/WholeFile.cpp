/*
 * Replaces a file by writing the data to a uniquely named temporary file in the target's folder.
 * That file gets the old file's permissions, is written in full, synced and renamed over the
 * target, and then the folder is synced. Errors come back as text that names the path and the
 * system error.
 */
#include "model/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mx {

namespace {

QString failure(const QString& path, int code)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

bool writeFully(int fd, const QByteArray& bytes, qint64* done)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    if (done)
        *done = 0;
    while (left > 0) {
        // Interrupted writes are retried, and a write of 0 bytes is reported as ENOSPC; done
        // counts the bytes written even when a write fails.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
        if (done)
            *done += n;
    }
    return true;
}

QString partialFilePrefix(qint64 pid)
{
    return QStringLiteral(".partial-%1-").arg(pid);
}

bool writeFileWhole(const QString& path, const QByteArray& data, QString* error)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    QByteArray temp = QFile::encodeName(dir + QLatin1Char('/') + partialFilePrefix(::getpid()) + target.fileName() +
                                        QStringLiteral("-XXXXXX"));
    // The temporary file sits in the target's folder, so the rename stays within one file system.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = failure(path, errno);
        return false;
    }
    // The new file gets the old one's permissions, or the usual ones.
    struct stat old;
    const QByteArray finalName = QFile::encodeName(path);
    mode_t mode = 0666;
    if (::stat(finalName.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is restored at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    int code = 0;
    // The data is synced before the rename, so the target's name cannot point at content not yet
    // on disk.
    if (::fchmod(fd, mode) != 0 || !writeFully(fd, data) || ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temp.constData(), finalName.constData()) != 0)
        code = errno;
    // On a failure up to the rename, the temporary file is removed and the target is left
    // unchanged.
    if (code != 0) {
        ::unlink(temp.constData());
        if (error)
            *error = failure(path, code);
        return false;
    }
    // The new name itself is on disk only once the folder is.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // Some file systems cannot sync a folder (EINVAL): the rename is all they offer.
        if (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS)
            code = errno;
        ::close(dirFd);
    }
    if (code != 0) {
        if (error)
            *error = failure(path, code);
        return false;
    }
    return true;
}

} // namespace mx
