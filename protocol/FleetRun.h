#pragma once
// Looking after several boxes at once: every box of a list gets the engine's
// own steps (connect, read-out, then a backup into a folder or a firmware
// transfer, then the tidy-up), a bounded number of boxes at a time, all in
// this process. Each running box has a thread of its own, so one box's
// bounded waits (the tidy-up before letting it go) never hold another box
// up. Each box reports what runs, and how it ended, through signals (on the
// runner's thread); no widgets, so the command-line tool and the window
// share it.
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace mx {

// One box of a list.
struct FleetTarget {
    QString host;
    quint16 port = 8;
    QString label() const
    {
        if (port == 8)
            return host;
        const QString shown = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
        return QStringLiteral("%1:%2").arg(shown).arg(port);
    }
};

// The backup file of a box in a folder: "box07_192.168.0.100.BSF" (the port
// added when it is not 8). Only letters, digits, dots and dashes come from
// the address, so no name leaves the folder.
QString backupFileName(int boxId, const FleetTarget& box);
// The part of that name the address decides ("_192.168.0.100.BSF").
QString backupFileSuffix(const FleetTarget& box);
// The backup files of a box's address in a folder (any box ID), by name.
QStringList backupFilesOf(const QDir& dir, const FleetTarget& box);

// How one box's run ended.
struct FleetOutcome {
    enum class State { Waiting, Running, Done, Failed, Stopped };
    State state = State::Waiting;
    QString file;    // the backup written (backup only)
    QString reason;  // why it failed or was not run
    int boxId = -1;  // as the box gave it, -1 when not known
    bool ok() const { return state == State::Done; }
};

class FleetRunner : public QObject {
    Q_OBJECT
public:
    enum class Work { Backup, Firmware };

    explicit FleetRunner(QObject* parent = nullptr);
    ~FleetRunner() override;

    // Backs every box up into `folder` (created when missing), or transfers
    // the firmware image `path` into every box, at most `jobs` boxes at a
    // time. A box that fails is reported with its reason and not tried
    // again. False (with the reason) when the work cannot start at all:
    // nothing is then touched.
    bool start(Work work, const QList<FleetTarget>& boxes, const QString& path, int jobs, QString* error);
    // Boxes not yet started are not started; a running backup is abandoned
    // (its box is let go, nothing half-written stays). A firmware transfer
    // that runs is never cut: its box would be left without a whole image.
    void stop();
    // Ends every box's thread now, each box let go without its tidy-up
    // (what a box writes is written whole or not at all), waiting at most
    // about kJoinMs for the threads; for a program that is about to end.
    void abort();
    static constexpr int kJoinMs = 1500;
    // Every box's packets in hex into the program's log, and boxPacket().
    void setTrace(bool on) { m_trace = on; }
    bool running() const;
    // Boxes whose run has started and not ended yet.
    int runningCount() const { return m_active; }
    Work work() const { return m_work; }
    const QList<FleetTarget>& boxes() const { return m_boxes; }
    const FleetOutcome& outcome(int index) const { return m_outcomes[size_t(index)]; }
    int failedCount() const;   // boxes that failed (a box Stop kept from starting has not)
    int stoppedCount() const;  // boxes let go or never started because of Stop

signals:
    // What runs on a box now ("connecting", "reading the box", "firmware 40 %").
    void boxStatus(int index, const QString& what);
    // A box ended: outcome(index) tells how.
    void boxFinished(int index);
    // With setTrace: a packet sent to (sent) or received from a box.
    void boxPacket(int index, bool sent, const QByteArray& packet);
    void finished();

private:
    class BoxRun;
    void launch();
    void boxEnded(int index, const FleetOutcome& outcome);
    void endThreads();

    Work m_work = Work::Backup;
    QList<FleetTarget> m_boxes;
    QString m_path;
    int m_jobs = 4;
    int m_next = 0;
    int m_active = 0;
    bool m_stopping = false;
    bool m_trace = false;
    std::vector<FleetOutcome> m_outcomes;
    std::vector<QThread*> m_threads;  // of the boxes running now
    // Set by stop(); each running box looks at it on its own thread.
    std::shared_ptr<std::atomic_bool> m_stop;
};

} // namespace mx
