/*
 * Runs one command against a list of boxes and prints one result per box, as text or JSON.
 * readHostsFile turns the hosts file into FleetBox entries. runFleet starts this program again
 * once per box as a child process, at most --jobs at a time, and a caller's done callback turns
 * each child's exit code and output into a FleetResult; runFleetHere does backup or firmware work
 * in this process through a FleetRunner. Both keep results by box index and hand them to
 * printFleetSummary, whose status is 1 when any box failed.
 */
#include "tools/cli/Fleet.h"

#include "link/HostAddress.h"
#include "model/BoundedFile.h"
#include "model/LogFile.h"
#include "tools/cli/SettingsPrint.h"
#include "tools/cli/StopSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace mx::cli {

// Prefers the last "error: " line, then the last "note: " line, then the last non-empty line, and
// "failed" for no output; e.g. "warning: a\nerror: b\nnote: c" gives "b".
QString failureReason(const QString& errText)
{
    const QStringList lines = errText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QLatin1String tag : {QLatin1String("error: "), QLatin1String("note: ")})
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (it->startsWith(tag))
                return it->mid(tag.size()).trimmed();
    return lines.isEmpty() ? QStringLiteral("failed") : lines.last().trimmed();
}

int readHostsFile(const QString& path, QList<FleetBox>* boxes, QTextStream& err)
{
    // A list of addresses is small; anything large, or no regular file, is not one.
    const BoundedRead file = readBoundedFile(path, 1024 * 1024, 1024 * 1024);
    if (!file.ok()) {
        fail(err, QStringLiteral("Cannot read the hosts file %1%2")
                      .arg(path, file.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(file.reason)));
        return kFileError;
    }
    // Lines are numbered from 1 in the messages; blank lines and lines starting with # are skipped
    // but still counted.
    const QStringList lines = QString::fromUtf8(file.data).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Read as the window and --host read an address: "127.8" or
        // "127.0.0.010" never reach some other box.
        const ConnectTarget t = parseConnectTarget(line, 8);
        // The first bad line ends the read with kFileError; boxes already appended stay in *boxes.
        if (!t.ok()) {
            fail(err, QStringLiteral("%1 line %2: %3 (ADDR or ADDR:PORT)").arg(path).arg(i + 1).arg(t.error));
            return kFileError;
        }
        FleetBox b;
        b.host = t.host;
        b.port = t.port;
        b.line = i + 1;
        // The same host, compared case-insensitively, with the same port is refused, naming both
        // lines.
        for (const FleetBox& other : *boxes)
            if (other.host.compare(b.host, Qt::CaseInsensitive) == 0 && other.port == b.port) {
                fail(err, QStringLiteral("%1 line %2: %3 is listed twice (line %4)").arg(path).arg(i + 1).arg(b.label()).arg(other.line));
                return kFileError;
            }
        *boxes << b;
    }
    // A file with only comments or blank lines is an error too.
    if (boxes->isEmpty()) {
        fail(err, QStringLiteral("%1 lists no box").arg(path));
        return kFileError;
    }
    return kOk;
}

// Reads the settings file with its messages discarded; -1 stands for a file that could not be
// read, otherwise the box id of window 0.
int boxIdOfFile(const QString& path)
{
    auto store = std::make_unique<SettingsStore>();
    SettingsFileHeader h;
    QByteArray data;
    QString discard;
    QTextStream quiet(&discard);
    if (readSettingsStoreForCli(path, store.get(), &h, &data, quiet) != kOk)
        return -1;
    return store->window[0].boxId;
}

int runFleet(const Options& o, const QList<FleetBox>& boxes, const QString& verb,
             const std::function<QStringList(int, const FleetBox&, QString*)>& argsFor,
             const std::function<FleetResult(int, const FleetBox&, int, const QString&, const QString&)>& done, QTextStream& out,
             QTextStream& err, const std::function<void()>& abandon)
{
    // results and running are indexed like boxes, so results come out in the list's order whatever
    // order the runs end in.
    std::vector<FleetResult> results(size_t(boxes.size()));
    std::vector<std::unique_ptr<QProcess>> running(size_t(boxes.size()));
    // next is the next box to start, active the runs in progress, finished the boxes with a
    // result, including those that never started.
    int next = 0, active = 0, finished = 0;
    QEventLoop loop;
    // A supervisor's SIGTERM, Ctrl+C or a closed terminal: the runs stop,
    // their leftovers go, and the tool ends as that signal asks.
    StopSignals stop([&](int sig) {
        // Every run is asked to terminate first, so they stop side by side; disconnect keeps the
        // finished handlers from running during this teardown. Each run left after 2 s is killed.
        for (auto& p : running)
            if (p && p->state() != QProcess::NotRunning) {
                p->disconnect();
                p->terminate();
            }
        for (auto& p : running)
            if (p && p->state() != QProcess::NotRunning && !p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(1000);
            }
        if (abandon)
            abandon();
        err.flush();
        out.flush();
        StopSignals::endBy(sig);
    });
    // One line rewritten in place with \r and cleared to its end with \x1b[K, e.g. "backup: 3 of
    // 10 boxes done" when the verb is backup.
    auto progress = [&] {
        if (!o.progress)
            return;
        err << '\r' << verb << ": " << finished << " of " << boxes.size() << " boxes done\x1b[K";
        err.flush();
    };
    // A std::function so each run's finished handler can call it again to start the next box in
    // the slot that freed.
    std::function<void()> launch = [&] {
        while (active < o.jobs && next < boxes.size()) {
            const int i = next++;
            const FleetBox& box = boxes[i];
            QString why;
            const QStringList args = argsFor(i, box, &why);
            // An empty argument list means this box cannot run; it gets the failure why and takes
            // no slot.
            if (args.isEmpty()) {
                results[size_t(i)] = FleetResult::failure(why);
                ++finished;
                continue;
            }
            auto p = std::make_unique<QProcess>();
            QProcess* raw = p.get();
            QObject::connect(raw, &QProcess::finished, &loop, [&, i, raw](int code, QProcess::ExitStatus status) {
                const QString text = QString::fromLocal8Bit(raw->readAllStandardError());
                const QString output = QString::fromLocal8Bit(raw->readAllStandardOutput());
                // The run's packets, each line with its box's address.
                if (o.trace) {
                    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                        if (line.startsWith(QLatin1String("> ")) || line.startsWith(QLatin1String("< ")))
                            err << boxes[i].label() << ' ' << line << '\n';
                    err.flush();
                }
                // A run that crashed is not handed to done; only a normal exit passes its exit
                // code and output.
                results[size_t(i)] = status == QProcess::NormalExit
                                         ? done(i, boxes[i], code, output, text)
                                         : FleetResult::failure(QStringLiteral("the run for this box crashed"));
                --active;
                ++finished;
                progress();
                // Starting more boxes before checking the count keeps the loop running while any
                // remain.
                launch();
                if (finished == boxes.size())
                    loop.quit();
            });
            QObject::connect(raw, &QProcess::errorOccurred, &loop, [&, i, raw](QProcess::ProcessError e) {
                // A process that failed to start never emits finished, so its slot and result are
                // settled here instead.
                if (e != QProcess::FailedToStart)
                    return;
                results[size_t(i)] = FleetResult::failure(QStringLiteral("could not start %1").arg(raw->program()));
                --active;
                ++finished;
                launch();
                if (finished == boxes.size())
                    loop.quit();
            });
            // Each run gets the box's address and the tool's --timeout; --trace and
            // --apply-timeout follow only when given here.
            QStringList common = {QStringLiteral("--host"), box.host, QStringLiteral("--port"), QString::number(box.port),
                                        QStringLiteral("--timeout"), QString::number(o.timeoutMs)};
            if (o.trace)
                common << QStringLiteral("--trace");
            if (o.applyTimeoutMs > 0)
                common << QStringLiteral("--apply-timeout") << QString::number(o.applyTimeoutMs);
            ++active;
            // A run ends with the tool, also when the tool is killed outright.
            raw->setChildProcessModifier([parent = ::getpid()] {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                // The parent-death signal is set after fork, so a tool that ended in between would
                // go unnoticed; comparing the parent's pid catches that.
                if (::getppid() != parent)
                    ::_exit(1);  // the tool is gone already
            });
            raw->start(QCoreApplication::applicationFilePath(), common + args);
            running[size_t(i)] = std::move(p);
        }
    };
    progress();
    launch();
    // When every box failed in argsFor no run was started, and exec would wait for a quit that
    // never comes.
    if (finished < boxes.size())
        loop.exec();
    if (o.progress) {
        err << "\r\x1b[K";
        err.flush();
    }
    return printFleetSummary(o, boxes, verb, results, out);
}

int runFleetHere(const Options& o, const QList<FleetBox>& boxes, FleetRunner::Work work, const QString& path,
                 QTextStream& out, QTextStream& err)
{
    const bool backup = work == FleetRunner::Work::Backup;
    const QString verb = backup ? QStringLiteral("backup") : QStringLiteral("firmware");
    FleetRunner runner;
    QList<FleetTarget> targets;
    for (const FleetBox& b : boxes)
        targets << b;
    // finished counts boxes with an outcome, for the backup progress line.
    int finished = 0;
    // On a terminal: each box's steps as they change for a firmware update
    // (a box that is slow or stuck is seen while the others go on), a count
    // for a backup (each box takes a moment).
    QObject::connect(&runner, &FleetRunner::boxStatus, [&](int i, const QString& what) {
        if (!o.progress || backup)
            return;
        err << boxes[i].label().leftJustified(22) << ' ' << what << '\n';
        err.flush();
    });
    QObject::connect(&runner, &FleetRunner::boxFinished, [&](int i) {
        ++finished;
        if (!o.progress)
            return;
        const FleetOutcome& r = runner.outcome(i);
        if (backup)
            err << '\r' << verb << ": " << finished << " of " << boxes.size() << " boxes done\x1b[K";
        else
            err << boxes[i].label().leftJustified(22) << ' ' << (r.ok() ? QStringLiteral("done") : QStringLiteral("FAILED: ") + r.reason)
                << '\n';
        err.flush();
    });
    runner.setTrace(o.trace);
    QObject::connect(&runner, &FleetRunner::boxPacket, [&](int i, bool sent, const QByteArray& p) {
        err << boxes[i].label() << (sent ? " > " : " < ") << QString::fromLatin1(p.toHex(' ')) << '\n';
        err.flush();
    });
    QEventLoop loop;
    QObject::connect(&runner, &FleetRunner::finished, &loop, &QEventLoop::quit);
    // A backup lets its boxes go at once (a file is written whole or not
    // at all). A firmware transfer that runs is never cut, since its box
    // would be left without whole firmware: no further box starts, the
    // running transfers go on to their end, and the tool ends by the signal
    // after its summary. Each further signal says so again.
    StopSignals stop([&](int sig) {
        if (backup) {
            runner.abort();
            if (LogFile* log = programLog())
                log->append(QStringLiteral("backup stopped by signal %1: the boxes were let go").arg(sig));
            err.flush();
            out.flush();
            StopSignals::endBy(sig);
        }
        // For a firmware update each signal asks again to stop; with no transfer running nothing
        // more is printed.
        runner.stop();
        const int going = runner.runningCount();
        if (going == 0)
            return;
        // Worded by count: one running gives "1 firmware transfer goes on to its end, since
        // cutting it would leave the box without whole firmware", three give "3 firmware transfers
        // go on to their end, since cutting one would leave its box ...".
        const QString line = QStringLiteral("note: stopping: no further box starts; %1 firmware transfer%2 %3 on to %4 "
                                            "end, since cutting %5 would leave %6 without whole firmware")
                                 .arg(going)
                                 .arg(going == 1 ? "" : "s")
                                 .arg(going == 1 ? "goes" : "go")
                                 .arg(going == 1 ? "its" : "their")
                                 .arg(going == 1 ? "it" : "one")
                                 .arg(going == 1 ? "the box" : "its box");
        err << line << '\n';
        err.flush();
        if (LogFile* log = programLog())
            log->append(line);
    });
    QString error;
    // A refused start is reported as a file error.
    if (!runner.start(work, targets, path, o.jobs, &error)) {
        fail(err, error);
        return kFileError;
    }
    loop.exec();
    if (o.progress && backup) {
        err << "\r\x1b[K";
        err.flush();
    }
    std::vector<FleetResult> results;
    for (int i = 0; i < boxes.size(); ++i) {
        const FleetOutcome& r = runner.outcome(i);
        // Failure reasons are put on one line by messageLine; a firmware success shows the
        // checksum confirmation in place of a file name.
        FleetResult res = r.ok() ? FleetResult::success(r.file, r.boxId) : FleetResult::failure(messageLine(r.reason), QString(), r.boxId);
        if (r.ok() && !backup)
            res.detail = QStringLiteral("the box confirmed the checksum");
        results.push_back(res);
    }
    const int rc = printFleetSummary(o, boxes, verb, results, out);
    // The summary is printed before the tool ends by a signal that arrived during the run.
    if (stop.received()) {
        err.flush();
        StopSignals::endBy(stop.received());
    }
    return rc;
}

int printFleetSummary(const Options& o, const QList<FleetBox>& boxes, const QString& verb,
                      const std::vector<FleetResult>& results, QTextStream& out)
{
    // Every box counts; the status is 1 (kBoxError) when any failed, for text and JSON alike.
    int failed = 0;
    for (const FleetResult& r : results)
        failed += r.ok ? 0 : 1;
    // Each box's line and the total go to the program log, when there is one, before anything is
    // printed.
    if (LogFile* log = programLog()) {
        for (int i = 0; i < boxes.size(); ++i) {
            const FleetResult& r = results[size_t(i)];
            log->append(QStringLiteral("%1 %2: %3").arg(verb, boxes[i].label(),
                                                        r.ok ? QStringLiteral("ok") + (r.file.isEmpty() ? QString() : QStringLiteral(", ") + r.file)
                                                             : QStringLiteral("failed: ") + r.reason));
        }
        log->append(QStringLiteral("%1: %2 of %3 boxes ok").arg(verb).arg(boxes.size() - failed).arg(boxes.size()));
    }
    if (o.json) {
        QJsonArray list;
        for (int i = 0; i < boxes.size(); ++i) {
            const FleetResult& r = results[size_t(i)];
            // Empty or absent values become JSON null: a negative box id, an empty file name, and
            // the reason of a box that succeeded.
            QJsonObject box{{QStringLiteral("address"), boxes[i].label()},
                            {QStringLiteral("host"), boxes[i].host},
                            {QStringLiteral("port"), boxes[i].port},
                            {QStringLiteral("box_id"), r.boxId < 0 ? QJsonValue() : QJsonValue(r.boxId)},
                            {QStringLiteral("file"), r.file.isEmpty() ? QJsonValue() : QJsonValue(r.file)},
                            {QStringLiteral("status"), r.ok ? QStringLiteral("ok") : QStringLiteral("failed")},
                            {QStringLiteral("reason"), r.ok ? QJsonValue() : QJsonValue(r.reason)}};
            // A run's output is read as JSON and only its "differences" member is kept, as
            // "changes".
            if (!r.output.isEmpty())
                box.insert(QStringLiteral("changes"), QJsonDocument::fromJson(r.output.toUtf8())[QLatin1String("differences")]);
            // extra keys are inserted last, so one with the same name replaces a standard field.
            for (auto it = r.extra.begin(); it != r.extra.end(); ++it)
                box.insert(it.key(), it.value());
            list.append(box);
        }
        printJson(out, QJsonObject{{QStringLiteral("command"), verb},
                                   {QStringLiteral("boxes"), list},
                                   {QStringLiteral("total"), int(boxes.size())},
                                   {QStringLiteral("ok"), int(boxes.size()) - failed},
                                   {QStringLiteral("failed"), failed}});
        return failed ? kBoxError : kOk;
    }
    for (int i = 0; i < boxes.size(); ++i) {
        const FleetResult& r = results[size_t(i)];
        // detail replaces the file name when set; a success shows it alone, a failure shows "name:
        // reason" or only the reason when there is no name, e.g. "a.BSF: timeout".
        const QString file = r.detail.isEmpty() ? r.file : r.detail;
        const QString detail = r.ok || file.isEmpty() ? (r.ok ? file : r.reason) : file + QStringLiteral(": ") + r.reason;
        out << (r.ok ? "ok      " : "FAILED  ") << boxes[i].label().leftJustified(22) << ' ' << detail << '\n';
        // Each line of the run's output is indented under its box.
        for (const QString& line : r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << "        " << line << '\n';
    }
    // e.g. 10 boxes with 2 failing end with "backup: 8 of 10 boxes ok, 2 failed" when the verb is
    // backup.
    out << verb << ": " << boxes.size() - failed << " of " << boxes.size() << " boxes ok";
    if (failed)
        out << ", " << failed << " failed";
    out << '\n';
    out.flush();
    return failed ? kBoxError : kOk;
}

} // namespace mx::cli
