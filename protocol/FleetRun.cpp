#include "protocol/FleetRun.h"

#include "model/FirmwareFile.h"
#include "model/LogFile.h"
#include "protocol/Firmware.h"
#include "protocol/FirmwareUi.h"
#include "protocol/Session.h"
#include "protocol/SessionLog.h"
#include "protocol/SessionUi.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

namespace mx {

QString backupFileSuffix(const FleetTarget& box)
{
    QString host = box.host;
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")), QStringLiteral("_"));
    return QStringLiteral("_%1%2.BSF").arg(host, box.port == 8 ? QString() : QStringLiteral("_%1").arg(box.port));
}

QStringList backupFilesOf(const QDir& dir, const FleetTarget& box)
{
    const QRegularExpression re(QStringLiteral("^box\\d+") + QRegularExpression::escape(backupFileSuffix(box)) +
                                QLatin1Char('$'));
    QStringList found;
    for (const QString& name : dir.entryList({QStringLiteral("box*") + backupFileSuffix(box)}, QDir::Files, QDir::Name))
        if (re.match(name).hasMatch())
            found << name;
    return found;
}

QString backupFileName(int boxId, const FleetTarget& box)
{
    return QStringLiteral("box%1").arg(boxId, 2, 10, QLatin1Char('0')) + backupFileSuffix(box);
}

// One box: its own session on its own thread, driven by the session's
// signals. Whatever it tells the runner goes there queued.
class FleetRunner::BoxRun : public QObject, public SessionUi, public FirmwareUi {
public:
    BoxRun(FleetRunner& runner, int index)
        : m_runner(&runner), m_index(index), m_box(runner.m_boxes[index]), m_work(runner.m_work), m_path(runner.m_path),
          m_stop(runner.m_stop)
    {
        m_s.setUi(this);
        // Each box's connect, chains, messages, firmware progress and end in
        // the program's log, every line with the box's address.
        if (LogFile* file = programLog()) {
            m_log = std::make_unique<SessionLog>(*file, m_s);
            m_log->setPrefix(m_box.label() + QStringLiteral(": "));
            m_log->setTrace(runner.m_trace);
        }
        if (runner.m_trace) {
            auto tell = [this](bool sent) {
                return [this, sent](const QByteArray& p) {
                    QMetaObject::invokeMethod(m_runner, [r = m_runner, i = m_index, sent, p] {
                        if (r)
                            emit r->boxPacket(i, sent, p);
                    }, Qt::QueuedConnection);
                };
            };
            connect(&m_s, &Session::packetSent, this, tell(true));
            connect(&m_s, &Session::packetArrived, this, tell(false));
        }
        // Stop is asked from the runner's thread.
        m_stopWatch.setInterval(50);
        connect(&m_stopWatch, &QTimer::timeout, this, [this] {
            if (*m_stop)
                abandon();
        });
        m_stopWatch.start();
        auto look = [this] { lookSoon(); };
        connect(&m_s, &Session::stateChanged, this, look);
        connect(&m_s, &Session::replyHandled, this, look);
        connect(&m_s, &Session::linkClosed, this, look);
        connect(&m_s, &Session::connected, this, [this] {
            m_phase = Phase::ReadOut;
            status(QStringLiteral("reading the box"));
            lookSoon();
        });
        connect(&m_s, &Session::connectFailed, this, [this](const QString&, QString reason) {
            while (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            fail(QStringLiteral("Can't link to %1, port %2: %3.").arg(m_box.host).arg(m_box.port).arg(reason));
        });
    }

    void begin()
    {
        status(QStringLiteral("connecting"));
        m_s.connectTcp(m_box.host, m_box.port);
    }

    // Stop: a backup is let go at once; a firmware transfer runs to its end.
    void abandon()
    {
        if (m_phase == Phase::Firmware || m_phase == Phase::Ended)
            return;
        m_out.state = FleetOutcome::State::Stopped;
        m_out.reason = QStringLiteral("stopped");
        end();
    }

    // SessionUi
    void showMessage(MsgKind kind, const QString& text) override
    {
        if (m_log)
            m_log->message(kind, text);
        if (m_phase == Phase::Ended || m_out.state == FleetOutcome::State::Done)
            return;  // a failed tidy-up after the work does not undo it
        // The engine's plain messages during a transfer are refusals of the file.
        const bool error = kind == MsgKind::Error || (kind == MsgKind::Plain && m_phase == Phase::Firmware);
        if (error)
            ++m_errors;
        if ((error || kind == MsgKind::Warning) && m_held.isEmpty())
            m_held = text;
    }
    FirmwareUi* firmwareUi() override { return this; }

    // FirmwareUi
    void showProgress(int minimum, int maximum, int position, const QString&) override
    {
        const qint64 span = qint64(maximum) - minimum;
        const int percent = span <= 0 ? 100 : int(qBound(qint64(0), (qint64(position) - minimum) * 100 / span, qint64(100)));
        if (percent / 5 == m_percent / 5)
            return;
        m_percent = percent;
        status(QStringLiteral("firmware %1 %").arg(percent));
    }

private:
    enum class Phase { Connecting, ReadOut, Firmware, Ended };

    void status(const QString& what)
    {
        QMetaObject::invokeMethod(m_runner, [r = m_runner, i = m_index, what] {
            if (r)
                emit r->boxStatus(i, what);
        }, Qt::QueuedConnection);
    }

    // The session's signals come from inside its own steps: act after them.
    void lookSoon()
    {
        if (m_lookQueued || m_phase == Phase::Ended)
            return;
        m_lookQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_lookQueued = false;
            look();
        });
    }

    void look()
    {
        switch (m_phase) {
        case Phase::Connecting:
        case Phase::Ended:
            return;
        case Phase::ReadOut:
            if (!m_s.linkUp())
                return fail(QStringLiteral("The link to the box went down."));
            if (!m_s.settled())
                return;
            if (m_errors) {
                // A box in its loader answers nothing but the firmware
                // commands: the link is up, the read-out went unanswered. It
                // is updated as a single box is.
                if (m_work == Work::Firmware && m_s.linkUp() && m_s.boxSilent() && m_readOutSilence.isEmpty()) {
                    m_readOutSilence = m_held.isEmpty() ? QStringLiteral("The box answered no read-out.") : m_held;
                    m_held.clear();
                    m_errors = 0;
                    status(QStringLiteral("no read-out: a box in its loader?"));
                    return firmware();
                }
                return fail(QString());
            }
            return m_work == Work::Backup ? backup() : firmware();
        case Phase::Firmware: {
            FirmwareTransfer& fw = m_s.firmware();
            if (fw.running())
                return;
            if (fw.outcome() != FirmwareTransfer::Outcome::Done)
                return fail(QStringLiteral("The box did not confirm the image."));
            status(QStringLiteral("firmware done, tidying up"));
            m_out.state = FleetOutcome::State::Done;
            return end();
        }
        }
    }

    void backup()
    {
        // A file restore would refuse is not written.
        if (m_s.deviceKind == 3)
            return fail(QStringLiteral("A K306 keeps no settings file; nothing was written."));
        m_out.boxId = m_s.store.window[0].boxId;
        const QDir dir(m_path);
        const QString name = backupFileName(m_out.boxId, m_box);
        const QString path = dir.filePath(name);
        status(QStringLiteral("saving %1").arg(name));
        QString error;
        bool written = false;
        if (!m_s.saveSettingsFile(path, &error, &written) || !written)
            return fail(error.isEmpty() ? QStringLiteral("Cannot write %1").arg(path) : error);
        // The address keeps one backup: one made under an earlier box ID goes.
        for (const QString& older : backupFilesOf(dir, m_box))
            if (older != name)
                QFile::remove(dir.filePath(older));
        m_out.state = FleetOutcome::State::Done;
        m_out.file = path;
        end();
    }

    void firmware()
    {
        m_out.boxId = m_s.store.window[0].boxId;
        m_phase = Phase::Firmware;
        status(QStringLiteral("firmware 0 %"));
        m_percent = 0;
        const FirmwareTransfer::StartResult started = m_s.firmware().start(m_path);
        if (started != FirmwareTransfer::StartResult::Started)
            return fail(QStringLiteral("The transfer did not start."));
        lookSoon();
    }

    void fail(const QString& meaning)
    {
        if (m_phase == Phase::Ended)
            return;
        // The box's own message says what went wrong; the general meaning
        // only when there is none (two messages glued together read as one
        // muddled sentence).
        const QString line = !m_held.isEmpty() ? m_held : !m_readOutSilence.isEmpty() ? m_readOutSilence : meaning;
        m_out.state = FleetOutcome::State::Failed;
        m_out.reason = line.isEmpty() ? QStringLiteral("The box failed.") : line;
        end();
    }

    // Lets the box go (the engine's bounded tidy-up) once the current
    // signal has returned, reports the outcome and ends the box's thread
    // (which deletes this run).
    void end()
    {
        m_phase = Phase::Ended;
        m_stopWatch.stop();
        if (m_log)
            m_log->note(m_out.state == FleetOutcome::State::Done
                            ? (m_work == Work::Backup ? QStringLiteral("backup done: %1").arg(m_out.file)
                                                      : QStringLiteral("firmware done: the box confirmed the image"))
                            : QStringLiteral("%1 %2: %3")
                                  .arg(m_work == Work::Backup ? QStringLiteral("backup") : QStringLiteral("firmware"),
                                       m_out.state == FleetOutcome::State::Stopped ? QStringLiteral("stopped")
                                                                                   : QStringLiteral("failed"),
                                       m_out.reason));
        QTimer::singleShot(0, this, [this] {
            if (m_s.linkUp() || m_s.link())
                m_s.disconnectLink();
            QMetaObject::invokeMethod(m_runner, [r = m_runner, i = m_index, out = m_out] {
                if (r)
                    r->boxEnded(i, out);
            }, Qt::QueuedConnection);
            thread()->quit();
        });
    }

    QPointer<FleetRunner> m_runner;
    const int m_index;
    const FleetTarget m_box;
    const Work m_work;
    const QString m_path;
    const std::shared_ptr<std::atomic_bool> m_stop;
    QTimer m_stopWatch;
    Session m_s;
    std::unique_ptr<SessionLog> m_log;  // let go before the session
    Phase m_phase = Phase::Connecting;
    FleetOutcome m_out{FleetOutcome::State::Running, {}, {}, -1};
    QString m_held;
    QString m_readOutSilence;  // why the read-out went unanswered (a box taken to be in its loader)
    int m_errors = 0;
    int m_percent = -1;
    bool m_lookQueued = false;
};

FleetRunner::FleetRunner(QObject* parent) : QObject(parent) {}

FleetRunner::~FleetRunner() { endThreads(); }

void FleetRunner::endThreads()
{
    // Each box's thread ends (its waits give up with it); its session closes
    // its link as it goes. The whole is bounded: a thread that does not end
    // in time is left to the end of the program rather than waited for.
    for (QThread* t : m_threads)
        if (t)
            t->quit();
    const QDeadlineTimer deadline(kJoinMs);
    for (QThread*& t : m_threads)
        if (t) {
            if (t->wait(deadline))
                delete t;  // one still ending is not deleted under its own feet
            t = nullptr;
        }
}

bool FleetRunner::running() const { return m_active > 0 || (!m_stopping && m_next < m_boxes.size()); }

int FleetRunner::failedCount() const
{
    int n = 0;
    for (const FleetOutcome& o : m_outcomes)
        n += o.state == FleetOutcome::State::Failed ? 1 : 0;
    return n;
}

int FleetRunner::stoppedCount() const
{
    int n = 0;
    for (const FleetOutcome& o : m_outcomes)
        n += o.state == FleetOutcome::State::Stopped ? 1 : 0;
    return n;
}

bool FleetRunner::start(Work work, const QList<FleetTarget>& boxes, const QString& path, int jobs, QString* error)
{
    if (running()) {
        *error = QStringLiteral("A run for several boxes is still going.");
        return false;
    }
    if (boxes.isEmpty()) {
        *error = QStringLiteral("No box chosen.");
        return false;
    }
    if (work == Work::Backup) {
        // A folder that takes no file is found out before any box is read for
        // nothing; a missing one is not made (a mistyped path would be).
        if (!QFileInfo(path).isDir()) {
            *error = QStringLiteral("Cannot write into the folder %1: %2")
                         .arg(path, QFileInfo::exists(path) ? QStringLiteral("not a folder") : QStringLiteral("no such folder"));
            return false;
        }
        QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".probe-XXXXXX")));
        if (!probe.open()) {
            *error = QStringLiteral("Cannot write into the folder %1: %2").arg(path, probe.errorString());
            return false;
        }
    } else {
        // A file the window would refuse is refused before any box is touched.
        QByteArray data;
        QDateTime modified;
        if (!hasFirmwareExtension(path)) {
            *error = QStringLiteral("%1 (%2: the name must end in .BIN)").arg(QLatin1String(fwtext::FormatError), path);
            return false;
        }
        const QString readError = readErrorText(readFirmwareFile(path, &data, &modified));
        if (!readError.isEmpty()) {
            *error = QStringLiteral("%1 (%2)").arg(readError, path);
            return false;
        }
        const FirmwarePlan plan = planFirmware(data, 0);
        if (!plan.error.isEmpty()) {
            *error = QStringLiteral("%1 (%2: not a firmware image of a known form)").arg(plan.error, path);
            return false;
        }
    }
    m_work = work;
    m_boxes = boxes;
    m_path = path;
    m_jobs = qMax(1, jobs);
    m_next = 0;
    m_active = 0;
    m_stopping = false;
    endThreads();
    m_threads.assign(size_t(boxes.size()), nullptr);
    m_stop = std::make_shared<std::atomic_bool>(false);
    m_outcomes.assign(size_t(boxes.size()), FleetOutcome());
    QTimer::singleShot(0, this, &FleetRunner::launch);
    return true;
}

void FleetRunner::launch()
{
    while (!m_stopping && m_active < m_jobs && m_next < m_boxes.size()) {
        const int i = m_next++;
        ++m_active;
        m_outcomes[size_t(i)].state = FleetOutcome::State::Running;
        auto* t = new QThread;
        m_threads[size_t(i)] = t;
        // The run is made on its thread (its session's timers and socket
        // belong there) and deleted there when the thread ends.
        auto* anchor = new QObject;
        anchor->moveToThread(t);
        connect(t, &QThread::finished, anchor, &QObject::deleteLater);
        QMetaObject::invokeMethod(anchor, [this, i, t] {
            auto* run = new BoxRun(*this, i);
            connect(t, &QThread::finished, run, &QObject::deleteLater);
            run->begin();
        }, Qt::QueuedConnection);
        t->start();
    }
    if (m_active == 0 && (m_stopping || m_next >= m_boxes.size()))
        emit finished();
}

void FleetRunner::boxEnded(int index, const FleetOutcome& outcome)
{
    m_outcomes[size_t(index)] = outcome;
    if (QThread* t = m_threads[size_t(index)]) {
        // It quits right after telling; a thread that does not end in time
        // is left running rather than waited for.
        if (t->wait(QDeadlineTimer(kJoinMs)))
            delete t;
        m_threads[size_t(index)] = nullptr;
    }
    --m_active;
    emit boxFinished(index);
    launch();
}

void FleetRunner::abort()
{
    if (m_stop)
        *m_stop = true;
    endThreads();
}

void FleetRunner::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    for (int i = m_next; i < m_boxes.size(); ++i) {
        m_outcomes[size_t(i)] = FleetOutcome{FleetOutcome::State::Stopped, {}, QStringLiteral("not started: stopped"), -1};
        emit boxFinished(i);
    }
    m_next = int(m_boxes.size());
    *m_stop = true;
    if (m_active == 0)
        emit finished();
}

} // namespace mx
