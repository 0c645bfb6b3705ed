/*
 * Implements the log as a queue with one writer. append stamps lines and pushes them, under the
 * shared mutex, into a queue bounded in bytes. A detached thread running run swaps the whole queue
 * out, writes it through Shared::write with the lock released, and wakes waiters on drained.
 * Everything that thread touches sits in Shared, held by shared_ptr so it outlives the LogFile.
 * The first failed write calls stop, which clears the queue and makes every later append a no-op.
 */
#include "model/LogFile.h"

#include "model/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mx {

namespace {

LogFile* g_programLog = nullptr;

// What may wait for the disk before new lines are dropped (and counted).
constexpr qint64 kQueueBound = 4 * 1024 * 1024;
// How long closing waits for the disk to take the last lines.
constexpr int kCloseWaitMs = 1000;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Compares the device and inode of the open descriptor with what the path names now, through lstat
// so a link there is not followed; false when either call fails.
bool sameFile(int fd, const QByteArray& path)
{
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

struct LogFile::Shared {
    QString dir, current, previous;
    qint64 bound = 0;
    bool reportOnStderr = false;
    std::mutex ownerMutex;
    LogFile* owner = nullptr;  // null once the object is gone

    std::mutex mutex;
    std::condition_variable wake, drained;
    std::deque<QByteArray> queue;
    qint64 queuedBytes = 0;
    qint64 dropped = 0;
    bool writing = false;
    bool quit = false;
    bool stopped = false;
    QString failure;
    int fd = -1;  // the writing thread's alone

    bool openCurrent(QString* error);
    bool write(const QByteArray& bytes, QString* error);
    void stop(const QString& reason);
};

LogFile::LogFile(const QString& dir, const QString& program, qint64 bound, QObject* parent)
    : QObject(parent),
      m_dir(dir),
      m_prefix(QStringLiteral(" %1[%2] ").arg(program).arg(qint64(::getpid())).toUtf8()),
      m_shared(std::make_shared<Shared>())
{
    // Shared holds its own copies of the paths and the bound, so the thread never reads this
    // object. The thread starts at once and sleeps on wake.
    m_shared->dir = dir;
    m_shared->current = currentPath();
    m_shared->previous = previousPath();
    m_shared->bound = bound;
    m_shared->owner = this;
    std::thread(run, m_shared).detach();
}

LogFile::~LogFile()
{
    // After quit, this waits at most kCloseWaitMs for the queue to empty or logging to stop; on
    // timeout the thread goes on alone, keeping Shared alive. Clearing owner under ownerMutex
    // waits out a stop() that is emitting failed.
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->quit = true;
    m_shared->wake.notify_all();
    m_shared->drained.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                               [this] { return m_shared->stopped || (m_shared->queue.empty() && !m_shared->writing); });
    lock.unlock();
    std::lock_guard<std::mutex> ownerLock(m_shared->ownerMutex);
    m_shared->owner = nullptr;
}

void LogFile::setReportOnStderr(bool on)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->reportOnStderr = on;
}

QString LogFile::defaultFolder()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/morvex-control-tool");
}

QString LogFile::currentPath() const
{
    return m_dir + QStringLiteral("/morvex.log");
}

QString LogFile::previousPath() const
{
    return m_dir + QStringLiteral("/morvex.log.1");
}

QString LogFile::failure() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->failure;
}

void LogFile::append(const QString& text)
{
    const QByteArray stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ")).toLatin1();
    QByteArray lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines += stamp + m_prefix + line.toUtf8() + '\n';
    Shared& sh = *m_shared;
    {
        std::lock_guard<std::mutex> lock(sh.mutex);
        if (sh.stopped)
            return;
        // A text that would push the queued bytes past kQueueBound is refused whole and counts
        // once in dropped. The next text accepted is preceded by a line giving that count.
        if (sh.queuedBytes + lines.size() > kQueueBound) {
            ++sh.dropped;
            return;
        }
        if (sh.dropped) {
            sh.queue.push_back(stamp + m_prefix + QByteArray::number(sh.dropped) +
                               " lines dropped: the disk did not keep up\n");
            sh.dropped = 0;
        }
        sh.queuedBytes += lines.size();
        sh.queue.push_back(lines);
    }
    sh.wake.notify_one();
}

bool LogFile::flush(int timeoutMs)
{
    Shared& sh = *m_shared;
    std::unique_lock<std::mutex> lock(sh.mutex);
    // Also true once logging has stopped, since stopped satisfies the wait; false only on timeout.
    return sh.drained.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&sh] { return sh.stopped || (sh.queue.empty() && !sh.writing); });
}

void LogFile::run(std::shared_ptr<Shared> shared)
{
    Shared& sh = *shared;
    std::unique_lock<std::mutex> lock(sh.mutex);
    for (;;) {
        sh.wake.wait(lock, [&sh] { return sh.quit || !sh.queue.empty(); });
        // Leaves only on quit, with nothing to write or logging stopped. A queue still holding
        // lines when quit arrives is written first.
        if (sh.queue.empty() || sh.stopped) {
            if (sh.quit)
                break;
            continue;
        }
        // Taking the whole queue lets append fill a new one during the write. writing stays true
        // until the batch is done, so flush and the destructor do not see an empty queue too
        // early.
        std::deque<QByteArray> batch;
        batch.swap(sh.queue);
        sh.queuedBytes = 0;
        sh.writing = true;
        lock.unlock();
        QString error;
        for (const QByteArray& lines : batch)
            if (!sh.write(lines, &error)) {
                sh.stop(error);
                break;
            }
        lock.lock();
        sh.writing = false;
        sh.drained.notify_all();
    }
    if (sh.fd >= 0)
        ::close(sh.fd);
    sh.drained.notify_all();
}

bool LogFile::Shared::openCurrent(QString* error)
{
    // The old descriptor is closed first, so fd is -1 on every failure below.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create the log folder %1").arg(dir);
        return false;
    }
    // A link planted as the log is not followed (it could point anywhere
    // the user may write), and a FIFO or device never holds the writer up:
    // only a regular file is taken.
    fd = ::open(QFile::encodeName(current).constData(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        const int code = errno;
        *error = code == ELOOP ? QStringLiteral("cannot write the log %1: it is a symbolic link").arg(current)
               : code == ENXIO ? QStringLiteral("cannot write the log %1: it is not a regular file").arg(current)
                               : QStringLiteral("cannot write the log %1: %2").arg(current, systemError(code));
        return false;
    }
    struct stat st;
    // Whatever did open (a FIFO with a reader, a device) is still refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        *error = QStringLiteral("cannot write the log %1: it is not a regular file").arg(current);
        return false;
    }
    return true;
}

bool LogFile::Shared::write(const QByteArray& bytes, QString* error)
{
    const QByteArray path = QFile::encodeName(current);
    // Another program of the tool may have rotated the file meanwhile.
    if ((fd < 0 || !sameFile(fd, path)) && !openCurrent(error))
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *error = QStringLiteral("cannot write the log %1: %2").arg(current, systemError(errno));
        return false;
    }
    // Rotates only a non-empty file that this write would carry past bound, so a batch larger than
    // bound still goes into a fresh file. Example: bound 1,048,576, file 1,048,000 bytes, batch
    // 1,000 bytes: 1,049,000 passes the bound, and the file becomes morvex.log.1.
    if (st.st_size > 0 && st.st_size + bytes.size() > bound) {
        // One program rotates at a time; whoever comes second finds the
        // file already new and only reopens it.
        ::flock(fd, LOCK_EX);
        // After the lock, sameFile shows whether another program already renamed this file; if so,
        // only the reopen below runs.
        if (sameFile(fd, path) && ::rename(path.constData(), QFile::encodeName(previous).constData()) != 0) {
            const int code = errno;
            ::flock(fd, LOCK_UN);
            *error = QStringLiteral("cannot rotate the log %1: %2").arg(current, systemError(code));
            return false;
        }
        ::flock(fd, LOCK_UN);
        if (!openCurrent(error))
            return false;
    }
    // Whole lines or none: a write that fails part way (a full disk) is
    // cut back to where it began, and logging stops.
    struct stat before;
    // The size before writing, or -1 when unknown, in which case a part-written batch cannot be
    // cut back.
    const off_t start = ::fstat(fd, &before) == 0 ? before.st_size : -1;
    qint64 done = 0;
    if (writeFully(fd, bytes, &done))
        return true;
    const int code = errno;
    if (done > 0 && (start < 0 || ::ftruncate(fd, start) != 0))
        *error = QStringLiteral("cannot write the log %1: %2 (its last line is cut short)").arg(current, systemError(code));
    else
        *error = QStringLiteral("cannot write the log %1: %2").arg(current, systemError(code));
    return false;
}

// Runs on the writing thread: marks the log stopped, keeps the reason for failure() and empties
// the queue, so waiting callers see the stop.
void LogFile::Shared::stop(const QString& reason)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    bool toStderr = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        toStderr = reportOnStderr;
    }
    // Said before the stop is seen: a program that ends at once (closing
    // waits only until logging has stopped) still prints it.
    if (toStderr)
        std::fprintf(stderr, "warning: %s; logging stopped\n", qPrintable(reason));
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        failure = reason;
        queue.clear();
        queuedBytes = 0;
    }
    // The object cannot go away meanwhile. Receivers in another thread get
    // the signal queued.
    std::lock_guard<std::mutex> ownerLock(ownerMutex);
    if (owner)
        emit owner->failed(reason);
}

QStringList LogFile::tail(int count) const
{
    return tailOf(m_dir, count);
}

QStringList LogFile::tailOf(const QString& dir, int count)
{
    // Reads a file whole and drops the empty piece after its last newline; a file that cannot be
    // opened gives no lines.
    auto linesOf = [](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    };
    QStringList lines = linesOf(dir + QStringLiteral("/morvex.log"));
    // Example: count 5, current file 2 lines, previous file 10: the twelve are joined, previous
    // first, and the last five returned.
    if (lines.size() < count)
        lines = linesOf(dir + QStringLiteral("/morvex.log.1")) + lines;
    return lines.mid(qMax(0, int(lines.size()) - count));
}

LogFile* programLog()
{
    return g_programLog;
}

void setProgramLog(LogFile* log)
{
    g_programLog = log;
}

} // namespace mx
