#pragma once
// What every command of the command-line tool shares: the options, the exit
// statuses, the front end that prints the engine's messages, and the runner
// that connects, waits for the box and disconnects.
//
// The exit-status contract (scripts rely on it):
//   0  the command's work succeeded. A tidy-up that fails after the work is
//      done prints one "warning:" line and still exits 0.
//   1  the box or the link failed before the work was done.
//   2  the command line is wrong.
//   3  a file is missing, unreadable or malformed (or cannot be written).
// Every failure prints one message. A silent box costs at most --timeout
// (the apply step of a load keeps its own longer bound) plus a short,
// bounded disconnect.
#include "model/SettingsFile.h"
#include "protocol/Session.h"
#include "protocol/SessionLog.h"
#include "protocol/SessionUi.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

namespace mx::cli {

enum Exit { kOk = 0, kBoxError = 1, kUsage = 2, kFileError = 3 };

// The highest value a setting command carries: the box reads "9xxx" as negative.
constexpr int kSettingMin = -1999;
constexpr int kSettingMax = 8999;

struct Options {
    QString host = QStringLiteral("192.168.0.100");
    int port = 8;
    bool usb = false;
    int timeoutMs = 10000;
    bool trace = false;
    int window = -1;
    bool json = false;    // info, inspect, diff: print for scripts
    bool dryRun = false;  // load, restore: show the changes, write nothing
    QString hosts;        // backup, restore: the list of boxes
    int jobs = 4;         // backup, restore: boxes at the same time
    bool progress = false;  // standard error is a terminal: show progress lines
    QStringList words;  // the command's own arguments (the command word removed)
};

// Prints the engine's messages: "error:" before the work is done,
// "warning:" for everything after it and for warnings.
class CliUi : public SessionUi {
public:
    explicit CliUi(QTextStream& err) : m_err(err) {}
    void showMessage(MsgKind kind, const QString& text) override;
    SessionLog* log = nullptr;  // every message is logged too
    int errors = 0;      // errors before the work was done
    int notes = 0;
    bool workDone = false;

private:
    QTextStream& m_err;
};

class Runner {
public:
    Runner(const Options& o, QTextStream& out, QTextStream& err);

    // Connects and waits for the read-out; false (message printed) when that failed.
    bool open();
    // Waits until the engine is idle again; false (message printed) when the box failed.
    bool settle();
    // Ends a command: disconnects and returns the exit status. After the work
    // is done, what goes wrong while disconnecting is only a warning.
    int finish(int status);
    // A progress line ("reading the box: 42 replies") kept up to date on
    // standard error while it is a terminal; nothing otherwise.
    void startProgress(const QString& what);
    void endProgress();
    // From now on the command's work counts as done.
    void markDone() { ui.workDone = true; }

    Session s;
    std::unique_ptr<SessionLog> log;  // when the program has a log
    const Options& o;
    QTextStream& out;
    QTextStream& err;
    CliUi ui;

private:
    QString m_progress;
    int m_replies = 0;
    qint64 m_shownAt = 0;
    QMetaObject::Connection m_progressWatch;
};

// One message line on err, the way every failure is reported (and logged).
void fail(QTextStream& err, const QString& text);

// The commands, one unit each. Runner-less commands take the streams.
int cmdSet(Runner& r);
int cmdInfo(Runner& r);
int cmdSave(Runner& r);
int cmdLoad(Runner& r);
int cmdProfile(Runner& r);  // profile load N | profile save N (N 1..10)
int cmdNetwork(Runner& r);  // network dhcp | network static IP MASK GATEWAY
int cmdFirmware(Runner& r); // firmware [--check] FILE.BIN
int cmdDiag(Runner& r);     // the diagnostic report
int cmdInspect(const Options& o, QTextStream& out, QTextStream& err);
int cmdDiff(const Options& o, QTextStream& out, QTextStream& err);     // diff A.BSF B.BSF
int cmdBackup(const Options& o, QTextStream& out, QTextStream& err);   // backup --hosts FILE DIR
int cmdRestore(const Options& o, QTextStream& out, QTextStream& err);  // restore --hosts FILE DIR

// The store a settings file describes, as `inspect` shows it; on failure
// prints the one message and returns kFileError.
int readSettingsStoreForCli(const QString& path, SettingsStore* store, SettingsFileHeader* header, QByteArray* data,
                            QTextStream& err);

// Reads a settings file as the loader does; on failure prints the one
// message and returns kFileError.
int readSettingsFileForCli(const QString& path, QByteArray* data, SettingsFileHeader* header,
                           QTextStream& err);

} // namespace mx::cli
