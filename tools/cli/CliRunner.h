#pragma once
// What every command of the command-line tool shares: the options, the exit
// statuses, the front end that prints the engine's messages, and the runner
// that connects, waits for the box and disconnects.
//
// The exit-status contract (scripts rely on it):
//   0  the command's work succeeded: the box's echo or answer to the change
//      arrived (diff: the two files hold the same settings). A tidy-up that fails after that prints one "warning:" line
//      and still exits 0.
//   1  the box or the link failed before the work was done (diff: the files
//      differ).
//   2  the command line is wrong: one "error:" line, then a line that says
//      where to read more.
//   3  a file or folder is missing, unreadable, malformed or cannot be written.
// Every failure prints exactly one "error:" line: the engine's own words for
// what went wrong, then what that means for the command. A silent box costs
// at most --timeout plus a short, bounded disconnect, except on the steps the
// box needs long for (kSlowSteps below), which keep their own bounds.
#include "link/UsbLock.h"
#include "model/SettingsFile.h"
#include "protocol/Session.h"
#include "protocol/SessionLog.h"
#include "protocol/SessionUi.h"
#include "protocol/UsbBoxes.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

namespace mx::cli {

enum Exit { kOk = 0, kBoxError = 1, kUsage = 2, kFileError = 3, kDiffer = 1 /* diff: the files differ */ };

// The default bounds of the steps the box needs long for; --apply-timeout
// and --flash-timeout change them, and they are never shorter than --timeout.
constexpr int kApplyBoundMs = 60000;   // the box applies a loaded file or profile
constexpr int kFlashBoundMs = 120000;  // the box checks or programs a whole firmware image

// The highest value a setting command carries: the box reads "9xxx" as negative.
constexpr int kSettingMin = -1999;
constexpr int kSettingMax = 8999;

struct Options {
    QString host = QStringLiteral("192.168.0.100");
    int port = 8;
    bool usb = false;
    QString usbChoice;    // --usb DEV: a device node or the number `usb` lists
    QString usbPath;      // the box chosen on USB (empty: none is there)
    uint16_t usbPid = 0;
    int timeoutMs = 10000;
    bool timeoutGiven = false;  // --timeout was given (scan has a default of its own)
    int applyTimeoutMs = -1;  // -1: kApplyBoundMs (at least timeoutMs)
    int flashTimeoutMs = -1;  // -1: kFlashBoundMs (at least timeoutMs)
    bool trace = false;
    int window = -1;
    bool json = false;    // info, inspect, diff: print for scripts
    bool dryRun = false;  // load, restore: show the changes, write nothing
    QString hosts;        // backup, restore, info: the list of boxes
    int jobs = 4;         // backup, restore, info --hosts: boxes at the same time; scan: addresses
    bool progress = false;  // standard error is a terminal: show progress lines
    QStringList words;  // the command's own arguments (the command word removed)
};

// Prints the engine's messages. An error before the work is done is held,
// not printed: the command reports its failure once, in one line that
// starts with the first such error (Runner::fail). Errors after the work
// is done, and warnings, are "warning:" lines; once a failure has been
// reported nothing more is printed.
class CliUi : public SessionUi {
public:
    explicit CliUi(QTextStream& err) : m_err(err) {}
    void showMessage(MsgKind kind, const QString& text) override;
    SessionLog* log = nullptr;  // every message is logged too
    int errors = 0;      // errors before the work was done
    int notes = 0;
    bool workDone = false;
    QString held;        // the first error before the work was done
    bool reported = false;  // the failure's line has been printed

private:
    QTextStream& m_err;
};

class Runner {
    // Declared first, so it is let go only after the session has closed the
    // link: while this program uses a box on USB no window or other run may.
    UsbLock m_usbLock;

public:
    Runner(const Options& o, QTextStream& out, QTextStream& err);

    // Connects and waits for the read-out; false (reason held) when that failed.
    bool open();
    // Waits until the engine is idle again; false (reason held) when the box failed.
    bool settle();
    // Waits, bounded by --timeout, for the box's answer to the command just
    // sent (a valid reply carrying its code) and counts the work as done the
    // moment it arrives. False (reason held) when the link went or none came.
    bool awaitAnswer(uint32_t code);
    // Ends a command: disconnects and returns the exit status. After the work
    // is done, what goes wrong while disconnecting is only a warning. A
    // failure that has not been reported yet is reported now.
    int finish(int status);
    // Ends a failed command with its one line: the reason the engine gave
    // (if any), then `meaning` (what it means for this command).
    int fail(int status, const QString& meaning = QString());
    // Prints the failure's one line now (the command goes on to tidy up).
    void report(const QString& meaning);
    // The work is done but something after it failed: one "warning:" line,
    // the engine's reason (if any) and `meaning`.
    void warn(const QString& meaning);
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
    void printOnce(const char* tag, const QString& meaning);
    QString m_progress;
    int m_replies = 0;
    qint64 m_shownAt = 0;
    QMetaObject::Connection m_progressWatch;
};

// Follows a settings upload and the apply path of a load or a profile:
// how far the box got, so a failure can say what the box now holds.
class ApplyWatch {
public:
    explicit ApplyWatch(Session& s);
    ~ApplyWatch();
    ApplyWatch(const ApplyWatch&) = delete;
    ApplyWatch& operator=(const ApplyWatch&) = delete;
    bool writing() const { return m_highest >= 2001; }   // the first block went out
    bool written() const { return m_highest >= 2011; }   // every block sent and committed
    bool applied() const { return m_applied; }           // the box confirmed applying it

private:
    QMetaObject::Connection m_watch;
    uint32_t m_highest = 0;
    bool m_applied = false;
};

// One message line on err, the way every failure is reported (and logged).
void fail(QTextStream& err, const QString& text);
// The text on one line: control characters (a newline from the environment,
// say) shown as escapes, so that one message stays one line.
QString printableText(const QString& text);
// A message of the engine as the command line prints it: on one line, and the
// box's checksum after "Process Error!!" apart from the text.
QString messageLine(const QString& text);

// The commands, one unit each. Runner-less commands take the streams.
int cmdSet(Runner& r);
int cmdGet(Runner& r);      // get MNEMONIC: one setting, read as info reads the box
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
int cmdInfoHosts(const Options& o, QTextStream& out, QTextStream& err); // info --hosts FILE
int cmdScan(const Options& o, QTextStream& out, QTextStream& err);     // scan [RANGE ...]
int cmdFirmwareHosts(const Options& o, QTextStream& out, QTextStream& err); // firmware --hosts FILE IMAGE.BIN
int cmdUsb(const Options& o, QTextStream& out, QTextStream& err);      // usb: the boxes on USB

// One box of the USB list, as `usb` prints it and a wrong --usb lists them.
QString usbBoxLine(int number, const UsbBox& box);

// The mnemonics get reads (in the order of the table), and whether it reads one.
QStringList readableSettings();
bool readableSetting(const QByteArray& mnemonic);

// The store a settings file describes, as `inspect` shows it; on failure
// prints the one message and returns kFileError.
int readSettingsStoreForCli(const QString& path, SettingsStore* store, SettingsFileHeader* header, QByteArray* data,
                            QTextStream& err);

// Reads a settings file as the loader does; on failure prints the one
// message and returns kFileError.
int readSettingsFileForCli(const QString& path, QByteArray* data, SettingsFileHeader* header,
                           QTextStream& err);

} // namespace mx::cli
