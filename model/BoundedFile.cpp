#include "model/BoundedFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mx {

BoundedRead readBoundedFile(const QString& path, qint64 sizeLimit, qint64 readLimit)
{
    BoundedRead r;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is
    // checked on the open descriptor, so nothing can be swapped in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        r.status = err == ENOENT || err == ENOTDIR ? BoundedRead::Missing : BoundedRead::Unreadable;
        r.reason = QString::fromLocal8Bit(std::strerror(err));
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.status = BoundedRead::NotRegular;
        return r;
    }
    r.size = st.st_size;
    if (r.size > sizeLimit) {
        ::close(fd);
        r.status = BoundedRead::TooLarge;
        return r;
    }
    const qint64 want = qMin(r.size, readLimit);
    r.data.resize(int(want));
    qint64 got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, r.data.data() + got, size_t(want - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.status = BoundedRead::Unreadable;
            r.reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            r.data.clear();
            return r;
        }
        if (n == 0)
            break;  // the file shrank meanwhile: what is there is all there is
        got += n;
    }
    ::close(fd);
    r.data.truncate(int(got));
    r.status = BoundedRead::Ok;
    return r;
}

} // namespace mx
