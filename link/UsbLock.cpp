#include "link/UsbLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mx {

UsbLock::~UsbLock()
{
    release();
}

QString UsbLock::lockPath(const QString& name)
{
    QString safe;
    for (const QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'.' || c == u'_' || c == u'-';
        safe += ok ? c : u'_';
    }
    if (safe.isEmpty() || safe.startsWith(u'.'))
        safe.prepend(u'_');
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(safe + QStringLiteral(".lock"));
    // The temporary folder is shared by all users: keep one file per user.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.lock").arg(safe).arg(::getuid()));
}

QString UsbLock::boxLockName(const QString& name, const QString& devnode)
{
    const QString node = QFileInfo(devnode).fileName();
    return node.isEmpty() ? name : name + QLatin1Char('-') + node;
}

bool UsbLock::heldElsewhere(const QString& name)
{
    // No file: nobody has ever locked it, so nobody holds it.
    const int fd = ::open(QFile::encodeName(lockPath(name)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r < 0 && errno == EINTR);
    const bool held = r < 0 && errno == EWOULDBLOCK;
    ::close(fd);  // lets go of the lock just taken, if it was
    return held;
}

bool UsbLock::tryAcquire(const QString& name)
{
    const QString path = lockPath(name);
    if (held() && path == m_path)
        return true;
    release();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void UsbLock::release()
{
    // The file stays: removing it would let a later instance lock a new file
    // while an earlier one still holds the old.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
}

} // namespace mx
