#pragma once
// The tool's own log: lines appended to a size-bounded file under the user's
// state folder ($XDG_STATE_HOME/morvex-control-tool, by default
// ~/.local/state/morvex-control-tool). Two files: morvex.log (current) and
// morvex.log.1 (previous); when the current one would pass the bound it
// becomes the previous one and a new one starts. The window and the
// command-line tool write to the same files, each line stamped with the time
// (UTC), the program and its process ID.
//
// Writing happens on a thread of its own: append() only queues, so a slow or
// hanging disk never holds up the caller. When the folder or the file cannot
// be written (no permission, disk full), the failure is reported once and
// logging stops for the rest of the run.
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace mx {

class LogFile : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBound = 1024 * 1024;

    // dir: the folder of the two files (created when missing); program: the
    // name each line carries.
    LogFile(const QString& dir, const QString& program, qint64 bound = kDefaultBound, QObject* parent = nullptr);
    // Writes what is queued, waiting at most about a second for the disk; a
    // disk that hangs keeps the writing thread, not the program, waiting.
    ~LogFile() override;

    // $XDG_STATE_HOME/morvex-control-tool, or ~/.local/state/morvex-control-tool
    // when XDG_STATE_HOME is unset or not an absolute path.
    static QString defaultFolder();

    // Queues one line (a multi-line text is written as several lines). Never
    // waits for the disk; does nothing once logging has stopped.
    void append(const QString& text);
    // Waits until everything queued so far is written or logging stopped,
    // at most timeoutMs (for a report that shows the file, and for tests);
    // false when the disk did not finish in time.
    bool flush(int timeoutMs = 2000);

    QString folder() const { return m_dir; }
    QString currentPath() const;
    QString previousPath() const;
    // Not empty once logging stopped: what went wrong, in a sentence.
    QString failure() const;

    // The last `count` lines of the log (the previous file first when the
    // current one holds fewer); after a flush().
    QStringList tail(int count) const;
    static QStringList tailOf(const QString& dir, int count);

    // When set, a failure is also printed once on standard error (programs
    // without a window).
    void setReportOnStderr(bool on);

signals:
    // Emitted once, from the writing thread, when logging stops; a receiver
    // in the window's thread gets it queued.
    void failed(const QString& reason);

private:
    struct Shared;  // what the writing thread uses; it may outlive the object
    static void run(std::shared_ptr<Shared> shared);

    const QString m_dir;
    const QByteArray m_prefix;  // " program[pid] "
    std::shared_ptr<Shared> m_shared;
};

// The program's log, set by its main(); none (nullptr) where commands run
// inside another program, e.g. in tests.
LogFile* programLog();
void setProgramLog(LogFile* log);

} // namespace mx
