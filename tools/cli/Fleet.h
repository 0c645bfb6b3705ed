#pragma once
// What backup and restore share: the list of boxes, the file name of a
// box's backup, and running one morvex-cli per box, a bounded number at a
// time, with a summary at the end.
#include "protocol/FleetRun.h"
#include "tools/cli/CliRunner.h"

#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace mx::cli {

// A box of a hosts file.
struct FleetBox : FleetTarget {
    int line = 0;  // in the hosts file
};

// Reads the hosts file: one ADDR or ADDR:PORT a line, blank lines and
// lines starting with # skipped. On failure prints one message and
// returns kFileError.
int readHostsFile(const QString& path, QList<FleetBox>* boxes, QTextStream& err);

struct FleetResult {
    bool ok = false;
    QString file;    // the box's backup file (empty when there is none)
    QString reason;  // why it failed
    int boxId = -1;  // the box ID of the file, -1 when not known
    QString output;  // printed under the box's summary line (a dry run's changes)
    QString detail;     // shown instead of the file on the box's summary line
    QJsonObject extra;  // added to the box's object with --json

    static FleetResult success(const QString& file, int boxId, const QString& output = QString())
    {
        return FleetResult{true, file, QString(), boxId, output, QString(), QJsonObject()};
    }
    static FleetResult failure(const QString& reason, const QString& file = QString(), int boxId = -1)
    {
        return FleetResult{false, file, reason, boxId, QString(), QString(), QJsonObject()};
    }
};

// The box ID a settings file holds; -1 when it cannot be read.
int boxIdOfFile(const QString& path);

// Why a box's run failed: its last "error:" line (or its last line).
QString failureReason(const QString& errText);

// Runs morvex-cli once per box (arguments from `argsFor`, the connection
// options added), at most o.jobs at a time; `done` turns a finished run
// into the box's result. The runs end with the tool, however it ends: on
// SIGTERM, SIGINT or SIGHUP they are stopped, `abandon` tidies up after
// them and the tool ends by that signal; a tool killed outright takes them
// along (the system sends them SIGTERM). Prints a summary line per box (with --json one
// object: "boxes" with address, host, port, box_id, file, status ok/failed
// and reason each, a dry run's "changes", and the counts "total", "ok" and
// "failed") and returns kOk when every box succeeded, else kBoxError.
// Runs the engine's own steps for every box in this process (backup into
// `path`, or the firmware image `path`), at most o.jobs boxes at a time, and
// prints the summary as runFleet does. On a terminal each box's steps show
// as they change (firmware) or a count of the boxes done (backup). SIGTERM,
// SIGINT and SIGHUP end a backup by that signal at once (a backup file is
// written whole or not at all, so nothing half-written stays); during a
// firmware update no further box starts, the running transfers go on to
// their end (a line says so, again at each further signal), and the tool
// ends by the signal after the summary.
int runFleetHere(const Options& o, const QList<FleetBox>& boxes, FleetRunner::Work work, const QString& path,
                 QTextStream& out, QTextStream& err);

// The summary of a fleet command: a line per box, then the counts (with
// --json one object, as runFleet describes it). Returns kOk when every box
// succeeded, else kBoxError.
int printFleetSummary(const Options& o, const QList<FleetBox>& boxes, const QString& verb,
                      const std::vector<FleetResult>& results, QTextStream& out);

int runFleet(const Options& o, const QList<FleetBox>& boxes, const QString& verb,
             const std::function<QStringList(int index, const FleetBox&, QString* error)>& argsFor,
             const std::function<FleetResult(int index, const FleetBox&, int exitCode, const QString& outText,
                                              const QString& errText)>& done,
             QTextStream& out, QTextStream& err, const std::function<void()>& abandon = {});

} // namespace mx::cli
