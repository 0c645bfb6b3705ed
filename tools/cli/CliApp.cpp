// The command line: options, the table of commands and their arguments.
// Each command lives in its own unit (cmd_*.cpp); the exit statuses are
// defined once, in CliRunner.h.
#include "tools/cli/CliApp.h"

#include "link/HostAddress.h"
#include "protocol/SettingRules.h"
#include "protocol/SettingTable.h"
#include "protocol/SettingWords.h"
#include "protocol/Tunables.h"
#include "tools/cli/CliRunner.h"

#include <QRegularExpression>

#include <unistd.h>

namespace mx {

using namespace cli;

namespace {

// Reads a whole number in decimal, or in hexadecimal after a "0x" or "0X" prefix. For example,
// "0X1F" gives 31, while "1F" is refused. *v is written only when the text parses, so on failure
// the caller's value stays as it was.
bool parseInt(const QString& s, int* v)
{
    bool ok = false;
    // The hex branch drops the two prefix characters and parses the rest in base 16. Any other
    // text, including a sign, goes to the decimal parse.
    const int x = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok, 10);
    if (ok)
        *v = x;
    return ok;
}

// One row per command of the table. runCommandLine calls run through a Runner when it is set, and
// offline with the bare options and streams when it is not. Each row in kCommands sets exactly one
// of the two.
struct Command {
    const char* name;
    int arguments;        // -1: the command checks its own words
    int (*run)(Runner&);  // null: runs without a box (offline)
    // Called only when run is null, with the parsed options and the output and error streams. It
    // returns the exit status itself.
    int (*offline)(const Options&, QTextStream&, QTextStream&);
    // Used in three places: the general usage, the command's own usage line, and the message for a
    // wrong argument count.
    const char* synopsis;
    const char* summary;  // one line of the general usage
    // Printed under the command's usage line by commandHelp. It ends in a newline so that more
    // text can follow.
    const char* help;
};

// The order of the rows is the order cliUsage lists the commands in, and the order commandNames
// offers for close matches. The names are unique, so findCommand's first hit is the only one.
const Command kCommands[] = {
    {"set", 2, cmdSet, nullptr, "set MNEMONIC VALUE [--window N]", "send one setting (e.g. set BRI 80 --window 2)",
     "Sends one setting as the window's control would (e.g. set BRI 80 --window 2).\n"
     "Only the mnemonics the window sends are taken, each within the values the\n"
     "window can produce; --window applies to settings of a window, not of the box.\n"
     "VALUE is a number, or for a choice the word info prints for it (set INP HDMI-2,\n"
     "set OPM \"UHD 60\"): any letter case, spaces and dashes left out where that fits\n"
     "one word only. The words are those of the box's model and window; a word the\n"
     "box does not have is refused (exit 2) with the close ones, and nothing is sent.\n"
     "A number the window's control could not produce (between the steps of its bar,\n"
     "beyond this model's range, or while the window offers no value, as the gains\n"
     "outside the colour mode Custom) is refused the same way, with the nearest\n"
     "values the window allows.\n"},
    {"get", 1, cmdGet, nullptr, "get MNEMONIC [--window N] [--json]", "read one setting from the box (e.g. get INP)",
     "Reads the box as info does and prints one setting: the word info prints for it\n"
     "and the number set takes for it (\"HDMI-2 (1)\"; a plain number once). Without\n"
     "--window the window the box has selected. --json prints one object: mnemonic,\n"
     "field, window (null for a setting of the whole box), value and number.\n"},
    {"info", 0, cmdInfo, nullptr, "info [--json] | info --hosts FILE [--jobs N] [--json]",
     "model, windows, firmware, network and settings of the box, or of a list of boxes",
     "Model, box ID, windows, firmware and network of the box, and every window's\n"
     "settings as the window shows them.\n"
     "With --hosts, one line per box of the list (FILE as for backup), N boxes at a\n"
     "time (default 4): address, model, box ID, firmware and windows, or why the box\n"
     "could not be reached; exits 1 when any box failed. --json prints one object as\n"
     "backup does, each box with \"model_code\", \"model_flags\", \"firmware\" and\n"
     "\"window_count\" added. info --json prints the header fields and \"windows\"\n"
     "(one object per window, its settings under snake_case keys such as\n"
     "\"output_timing\") and \"box\".\n"},
    {"save", 1, cmdSave, nullptr, "save FILE.BSF", "read the box's settings into a file", "Reads the box's settings into a file (written whole or not at all).\n"},
    {"load", 1, cmdLoad, nullptr, "load FILE.BSF [--dry-run [--json]]", "write a settings file into the box",
     "Writes a settings file into the box, then reads everything back.\n"
     "--dry-run lists what the file would change in the box and writes nothing;\n"
     "with --json as {\"differences\": [{window, field, box, file, box_raw, file_raw}]}:\n"
     "the values in words as the window shows them and as the box stores them.\n"},
    {"inspect", 1, nullptr, cmdInspect, "inspect FILE.BSF [--json]", "check a settings file offline and show it",
     "Checks a settings file offline and shows its settings as the window shows them.\n"},
    {"diff", 2, nullptr, cmdDiff, "diff A.BSF B.BSF [--json]", "differences of two settings files",
     "Lists the differences between two settings files, per window and field;\n"
     "with --json as {\"differences\": [{window, field, a, b, a_raw, b_raw}]}.\n"
     "Exits 0 when the files hold the same settings, 1 when they differ (2 on a\n"
     "usage error, 3 when a file cannot be read).\n"},
    {"backup", 1, nullptr, cmdBackup, "backup --hosts FILE DIR [--jobs N] [--json]", "save every box of a list into DIR",
     "Saves every box of a list into DIR, N boxes at a time (default 4), one file per\n"
     "box named by box ID and address (a new backup replaces the older file of its\n"
     "address). DIR must exist: a missing DIR is exit 3, and nothing is created.\n"
     "FILE holds one address (ADDR or ADDR:PORT) a line; blank lines and lines\n"
     "starting with # are skipped. Prints a summary and exits 1 when any box\n"
     "failed. --json prints the summary as one object: \"boxes\" (address, host,\n"
     "port, box_id, file, status ok or failed, reason) and the counts \"total\",\n"
     "\"ok\" and \"failed\".\n"},
    {"restore", 1, nullptr, cmdRestore, "restore --hosts FILE DIR [--jobs N] [--dry-run] [--json]",
     "load every box of a list from DIR",
     "Loads into every box of the list the file that backup wrote for its address in\n"
     "DIR; a file made for another model is refused. Exits 1 when any box failed.\n"
     "--json prints the summary as backup does; with --dry-run each box also lists\n"
     "its \"changes\" as load --dry-run --json does.\n"},
    {"scan", -1, nullptr, cmdScan, "scan [RANGE ...] [--port N] [--timeout MS] [--jobs N] [--json]",
     "find the boxes on a network",
     "Asks every address of the ranges who it is and lists the boxes that answer:\n"
     "address, port, model code, model flags and windows, box ID, firmware and kind\n"
     "(0, or 3 for a K306). RANGE is an address, A.B.C.D/NN (at most a /16) or\n"
     "A.B.C.D-E. Without RANGE the IPv4 networks of the machine's interfaces that are\n"
     "up are scanned (loopback left out, each at most a /22 around the machine's own\n"
     "address; they are named on standard error).\n"
     "Each address gets a TCP connect bounded by --timeout (default 300), then only\n"
     "the identity request and the identity read-out, each reply bounded by --timeout;\n"
     "nothing else is sent and the connection is closed right after, so a scan never\n"
     "changes a box. N addresses are asked at the same time (1..256, default 64), so\n"
     "a /24 where nothing answers takes about --timeout x 256 / N. Silent addresses,\n"
     "refused connections and hosts that answer but not as a box are counted on\n"
     "standard error, not listed. --json prints {\"boxes\": [...], \"scanned\",\n"
     "\"found\", \"silent\", \"refusing\", \"declined\", \"not_a_box\"}.\n"
     "Exits 0 when the scan ran, also when no box was found.\n"},
    {"diag", 0, cmdDiag, nullptr, "diag", "the diagnostic report",
     "Tries to reach the box, then prints the diagnostic report: versions, the USB boxes\n"
     "the system sees and whether they may be opened, link statistics and the last 50\n"
     "packets in hex. The report is printed even when the box does not answer (exit 1).\n"},
    {"usb", 0, nullptr, cmdUsb, "usb [--json]", "the boxes plugged in over USB",
     "Lists the boxes plugged in over USB, numbered as --usb N takes them: device node,\n"
     "product ID and kind (box, loader, K306), the box's identity (model, flags, box ID,\n"
     "firmware) where it may be opened, whether this user may open it (and how to allow\n"
     "it when not) and whether another program (a window, a morvex-cli run) drives it;\n"
     "a box another program drives is not asked. Asking is bounded by --timeout (default\n"
     "1000 here) and changes nothing in a box. --json prints {\"boxes\": [{number, node,\n"
     "product_id, product, kind (a number, as scan prints it), kind_name, identity,\n"
     "identity_not_read, may_open, permission_hint, held}], \"found\"}. Exits 0, also\n"
     "when no box is plugged in.\n"},
    {"profile", 2, cmdProfile, nullptr, "profile load N | profile save N", "load or save the box's profile N (1..10)", "Loads or saves the box's profile N (1..10).\n"},
    {"network", -1, cmdNetwork, nullptr, "network dhcp | network static IP MASK GATEWAY", "the box's address by DHCP or a fixed one",
     "Gives the box its address by DHCP, or a fixed one (from its next start), e.g.\n"
     "network static 192.168.0.100 255.255.255.0 192.168.0.1\n"},
    {"firmware", -1, cmdFirmware, nullptr, "firmware [--check] FILE.BIN | firmware --hosts FILE IMAGE.BIN [--jobs N] [--json]",
     "transfer a firmware image, or check one offline",
     "Transfers a firmware image in the form the window would choose, with progress on\n"
     "standard error; the box reboots afterwards. Exits 0 only when the box confirmed\n"
     "the checksum, 3 when the file is refused. A box that answers no read-out but\n"
     "keeps the link (a box in its loader) gets the image all the same, after --timeout.\n"
     "--check prints the form, date, size and byte sum of the image without connecting.\n"
     "With --hosts, every box of the list (FILE as for backup) gets the image, N boxes\n"
     "at a time (default 4); on a terminal each box's steps are shown as they change.\n"
     "A box that fails is named with its reason and not tried again; the summary is\n"
     "printed as backup prints it (also --json) and the exit status is 1 when any box\n"
     "failed.\n"},
};

// Linear search over the table with an exact, case-sensitive comparison, so "Set" is not found.
// Returns null for an unknown name. Both the help path and runCli's search for a hint use it.
const Command* findCommand(const QString& name)
{
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Builds one command's help: its usage line and help text, and for set only, every mnemonic with
// its range plus the words of the choices. The table rows and the word lists come from the
// protocol tables, so the help follows them without edits here.
QString commandHelp(const Command& c)
{
    QString text = QStringLiteral("usage: morvex-cli [options] %1\n\n%2").arg(QLatin1String(c.synopsis), QLatin1String(c.help));
    if (QLatin1String(c.name) == QLatin1String("set")) {
        text += QStringLiteral("\nmnemonics (values; w = per window, b = whole box):\n");
        for (const SettingInfo& i : settingTable()) {
            // Settings that name another setting to use instead are left out, as checkSetArguments
            // refuses them anyway.
            if (!i.useInstead.isEmpty())
                continue;
            const int step = allowedValues(i).step;
            // The minimum is right-aligned in 5 columns and the maximum left-aligned in 5 (the
            // negative width pads on the right). A range 0..100 prints as "    0..100  ". The last
            // arg call fills both %5 and %6, adding " (multiples of N)" only when the step exceeds
            // 1.
            text += QStringLiteral("  %1  %2..%3 %4  %5%6\n")
                        .arg(QString::fromLatin1(i.mnemonic))
                        .arg(i.minimum, 5)
                        .arg(i.maximum, -5)
                        .arg(i.scope == SettingScope::Box ? QLatin1Char('b') : QLatin1Char('w'))
                        .arg(i.what, step > 1 ? QStringLiteral(" (multiples of %1)").arg(step) : QString());
        }
        text += QStringLiteral("\nwords of the choices (each model and window has its own share of them):\n");
        for (const QByteArray& m : mnemonicsWithWords()) {
            // Wrapped at 79 columns, the words separated by ", " (some hold blanks).
            QString line = QStringLiteral("  %1  ").arg(QString::fromLatin1(m));
            const QStringList words = anyModelsWords(m);
            // Every word except the last gets a trailing comma. A new line starts when the line, a
            // blank and the next item would pass 79 characters. For a three-letter mnemonic the
            // header "  INP  " is 7 wide, so the 7 blanks of a continuation line align the words
            // under the first one.
            for (int k = 0; k < words.size(); ++k) {
                const QString item = words[k] + (k + 1 < words.size() ? QStringLiteral(",") : QString());
                // A line that still ends in two blanks holds no word yet (a fresh header or
                // continuation line), so it is never broken. A word too long for any line then
                // stays on it alone. For example, a line of 75 characters and the item "HDMI-2,"
                // (7) give 83, so the line is written and the item starts a new one.
                if (line.size() + 1 + item.size() > 79 && !line.endsWith(QLatin1String("  "))) {
                    text += line + QLatin1Char('\n');
                    line = QStringLiteral("       ");
                }
                // The header and the continuation line both end in a blank, so their first item
                // gets no separator. Later items get one blank after the previous comma.
                line += (line.endsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" ")) + item;
            }
            text += line + QLatin1Char('\n');
        }
    }
    // Every command's help ends with this pointer to the general usage.
    return text + QStringLiteral("\nmorvex-cli --help lists the options and the exit statuses.\n");
}

// A wrong command line gets its one line; runCli adds where to read more.
int usageError(QTextStream& err, const QString& text)
{
    // Returns kUsage so that runCli recognises the status and adds its "try ... --help" line.
    fail(err, text);
    return kUsage;
}

// Builds the suffix for "unknown ..." messages. An empty list adds nothing, and {"set", "get"}
// gives "; did you mean set, get?".
QString didYouMean(const QStringList& close)
{
    return close.isEmpty() ? QString() : QStringLiteral("; did you mean ") + close.join(QLatin1String(", ")) + QLatin1Char('?');
}

// The names in table order, the candidates closeMatches picks from for a mistyped command.
QStringList commandNames()
{
    QStringList names;
    for (const Command& c : kCommands)
        names << QLatin1String(c.name);
    return names;
}

// The mnemonic of set and get, known to the table and fit for --window;
// null (its one line printed) when it is not.
const SettingInfo* knownSetting(const QString& word, int window, QTextStream& err)
{
    // Upper-casing first lets "bri" pass as BRI. The regular expression is compiled once, then
    // kept for every later call.
    const QString mn = word.toUpper();
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{3}$"));
    if (!re.match(mn).hasMatch()) {
        fail(err, QStringLiteral("a mnemonic is three letters or digits, e.g. BRI"));
        return nullptr;
    }
    // Looked up by its Latin-1 bytes. An unknown mnemonic is named with the close ones
    // closeSettings offers.
    const SettingInfo* info = findSetting(mn.toLatin1());
    if (!info) {
        fail(err, QStringLiteral("unknown setting %1%2 (morvex-cli set --help lists them all)")
                      .arg(mn, didYouMean(closeSettings(mn.toLatin1()))));
        return nullptr;
    }
    // A window of 0 or more means --window was given (stored 0-based). A setting of the whole box
    // then has nothing to apply it to.
    if (window >= 0 && info->scope == SettingScope::Box) {
        fail(err, QStringLiteral("%1 (%2) acts on the whole box; --window does not apply").arg(mn, info->what));
        return nullptr;
    }
    return info;
}

// Expects exactly one word, which the argument count guarantees for get. On success it replaces
// the word with the canonical upper-case mnemonic, so "inp" becomes {"INP"}.
bool checkGetArguments(QStringList& words, int window, QTextStream& err)
{
    const SettingInfo* info = knownSetting(words[0], window, err);
    if (!info)
        return false;
    const QString mn = QString::fromLatin1(info->mnemonic);
    // Settings the get command cannot read are refused, with the full list of those it can read.
    if (!readableSetting(info->mnemonic)) {
        fail(err, QStringLiteral("%1 (%2) is not one of the settings get reads: %3")
                      .arg(mn, info->what, readableSettings().join(QLatin1Char(' '))));
        return false;
    }
    words = {mn};
    return true;
}

// Checks the arguments of `set` against the table of what the window sends,
// before anything is sent; normalises them.
bool checkSetArguments(QStringList& words, int window, QTextStream& err)
{
    // words holds exactly two entries here, as set takes 2 arguments and the count is checked
    // first.
    const SettingInfo* info = knownSetting(words[0], window, err);
    if (!info)
        return false;
    const QString mn = QString::fromLatin1(info->mnemonic);
    // Matches the help, which leaves these mnemonics out of its list.
    if (!info->useInstead.isEmpty()) {
        fail(err, QStringLiteral("%1 (%2) is not sent on its own; use %3").arg(mn, info->what, info->useInstead));
        return false;
    }
    int v = 0;
    // Anything that is not a number, including a single-dash word such as "-x", takes the word
    // path. "-5" parses and goes on to the range check.
    if (!parseInt(words[1], &v)) {
        // A word is looked up once the box has said which model it is.
        const bool takesWords = !settingWords(mn.toLatin1(), 0, 0).isEmpty();
        // A blank word is refused even for a setting with words. Any other word is kept exactly as
        // typed, untrimmed, for the later lookup: set inp "HDMI-2" leaves {"INP", "HDMI-2"}.
        if (takesWords && !words[1].trimmed().isEmpty()) {
            words = {mn, words[1]};
            return true;
        }
        fail(err, QStringLiteral("%1 (%2) takes %3%4")
                      .arg(mn, info->what, allowedValues(*info).described(),
                           takesWords ? QStringLiteral(" or the word info prints for it") : QString()));
        return false;
    }
    // What the window's control could never produce is refused before the box is asked.
    const AllowedValues allowed = allowedValues(*info);
    // A number outside what the window's control allows is refused, together with the values
    // nearest() returns, joined with " or ".
    if (!allowed.contains(v)) {
        QStringList near;
        for (const int n : allowed.nearest(v))
            near << QString::number(n);
        fail(err, QStringLiteral("%1 (%2) takes %3; the nearest: %4")
                      .arg(mn, info->what, allowed.described(), near.join(QLatin1String(" or "))));
        return false;
    }
    // The value goes on in decimal whatever form it was typed in, so "set BRI 0x50" leaves {"BRI",
    // "80"}.
    words = {mn, QString::number(v)};
    return true;
}

// Decides whether the word after a bare --usb is its argument: a device path starting with '/', or
// anything toInt parses. "--usb 2 info" takes 2, while "--usb info" leaves info as the command.
bool looksLikeUsbChoice(const QString& word)
{
    if (word.startsWith(QLatin1Char('/')))
        return true;
    bool number = false;
    word.toInt(&number);
    return number;
}

// The box --usb drives, chosen among those plugged in; false (its line and
// the list printed) when the choice names none or several boxes leave it open.
// With no box at all the run goes on and fails as a link does (exit 1).
bool chooseUsbOption(Options& o, QTextStream& err)
{
    // The boxes plugged in at this moment.
    const QList<UsbBox> boxes = usbBoxes();
    if (boxes.isEmpty())
        return true;
    QString error;
    // usbChoice may be empty. chooseUsbBox judges that case and reports a negative index with its
    // message when the choice fits no box.
    const int i = chooseUsbBox(boxes, o.usbChoice, &error);
    if (i < 0) {
        fail(err, error);
        err << "boxes on USB (morvex-cli usb tells more):\n";
        // Numbered from 1, the same numbers the usb command prints and --usb N takes.
        for (int n = 0; n < boxes.size(); ++n)
            err << "  " << usbBoxLine(n + 1, boxes[n]) << '\n';
        err.flush();
        return false;
    }
    // The chosen box's device path and product ID go into the options the Runner is built from.
    o.usbPath = boxes[i].path;
    o.usbPid = boxes[i].productId;
    return true;
}

} // namespace

// The general usage: the option line, every command in table order (its synopsis, then its summary
// indented by 6), then the fixed text on options, environment and exit statuses.
QString cliUsage()
{
    QString text = QStringLiteral("usage: morvex-cli [--host ADDR] [--port N] [--usb [DEV]] [--timeout MS] [--apply-timeout MS]\n"
                                  "                  [--flash-timeout MS] [--trace] COMMAND\n"
                                  "commands (morvex-cli COMMAND --help for more):\n");
    for (const Command& c : kCommands)
        text += QStringLiteral("  %1\n      %2\n").arg(QLatin1String(c.synopsis), QLatin1String(c.summary));
    text += QStringLiteral(
        "options:\n"
        "  --host ADDR    box address, ADDR:PORT or [IPv6]:PORT as in the window's address\n"
        "                 field (default: $MORVEX_HOST, else 192.168.0.100)\n"
        "  --port N       TCP port (default: $MORVEX_PORT, else 8)\n"
        "  --usb [DEV]    use the USB link instead of Ethernet: the box on the device node DEV\n"
        "                 (/dev/hidrawN) or number DEV of the list `usb` prints; DEV may be left\n"
        "                 out while only one box is plugged in. One program at a time on a box:\n"
        "                 refused while a window or another run uses that box\n"
        "  --timeout MS   give up when the box does not answer within MS (default 10000);\n"
        "                 it bounds every reply except the two slow steps below\n"
        "  --apply-timeout MS  how long the box may take to apply a loaded file or profile\n"
        "                 (load, restore, profile load; default 60000)\n"
        "  --flash-timeout MS  how long the box may take to check or program a whole firmware\n"
        "                 image (the end and verify steps of firmware; default 120000)\n"
        "  --trace        print every packet in hex on stderr (and into the log)\n"
        "  --json         print for scripts (info, get, inspect, diff, load --dry-run, backup, restore,\n"
        "                 scan, usb, firmware --hosts): one JSON object with \"format\": 2 and snake_case keys\n"
        "  --dry-run      show what load or restore would change, write nothing\n"
        "  --hosts FILE   the boxes of backup, restore, info and firmware, one address a line\n"
        "  --jobs N       boxes handled at the same time by backup, restore, info and firmware\n"
        "                 --hosts (1..64, default 4); addresses asked at the same time by scan\n"
        "                 (1..256, default 64)\n"
        "  --version      print the version and exit\n"
        "environment: MORVEX_HOST and MORVEX_PORT give the box address and port when\n"
        "  --host and --port are not given\n"
        "exit status: 0 the box took the change (its echo or answer arrived; a failed tidy-up\n"
        "               afterwards is a warning); diff: the files hold the same settings\n"
        "             1 the box or the link failed before that; diff: the files differ\n"
        "             2 usage error (one line, then where to read more)\n"
        "             3 a file or folder is missing, unreadable, malformed or not writable\n"
        "  Every failure prints one message. A box that falls silent costs at most\n"
        "  --timeout plus about 2 s (a slow step: its own bound plus about 2 s; firmware to\n"
        "  a box that does not answer the read-out, taken to be in its loader: twice --timeout).\n");
    return text;
}

namespace {

// Checks in a fixed order, each failure returning kUsage: the environment, then every argument,
// then help, the command and its argument count, set and get, whether the options suit the
// command, the USB box, --jobs and the address. Only after all of them does it call started, write
// the shared tunables and hand over to the command.
int runCommandLine(const QStringList& args, QTextStream& out, QTextStream& err, const std::function<void()>& started)
{
    Options o;
    // Progress is shown only when standard error is a terminal.
    o.progress = ::isatty(STDERR_FILENO) == 1;
    o.jobs = -1;  // the command's own default, once the command is known
    // Scripts may name the box once for many runs; the options override it.
    QString hostFrom;  // where the address came from, for the message about it
    // hostFrom also marks that an address was named at all. Without it, no address parsing is done
    // below.
    if (qEnvironmentVariableIsSet("MORVEX_HOST")) {
        o.host = qEnvironmentVariable("MORVEX_HOST");
        hostFrom = QStringLiteral("MORVEX_HOST");
    }
    // Set but empty is a mistake as much as a wrong number is.
    if (qEnvironmentVariableIsSet("MORVEX_PORT")) {
        const QString envPort = qEnvironmentVariable("MORVEX_PORT").trimmed();
        // Checked before the arguments are read, so a malformed MORVEX_PORT is refused even when
        // --port is also given.
        if (!parseInt(envPort, &o.port) || o.port <= 0 || o.port > 65535)
            return usageError(err, QStringLiteral("MORVEX_PORT needs a number from 1 to 65535 (it is \"%1\")")
                                       .arg(printableText(envPort)));
    }
    bool portGiven = false;
    bool help = false;
    // A single pass. Options and other words may come in any order, and the words keep their
    // order, so the first becomes the command. A repeated option keeps its last value.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as a number only when it parses. i advances past it only then.
        auto value = [&](int* v) {
            if (i + 1 >= args.size() || !parseInt(args[i + 1], v))
                return false;
            ++i;
            return true;
        };
        if (a == QLatin1String("--host")) {
            // A missing or blank address is refused. The value is stored as typed and parsed once
            // the command is known.
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
                return usageError(err, QStringLiteral("--host needs the address of the box"));
            o.host = args[++i];
            hostFrom = QStringLiteral("--host");
        } else if (a == QLatin1String("--port")) {
            if (!value(&o.port) || o.port <= 0 || o.port > 65535)
                return usageError(err, QStringLiteral("--port needs a number from 1 to 65535"));
            portGiven = true;
        } else if (a == QLatin1String("--timeout")) {
            // timeoutGiven is kept beside the value, so a default can be told apart from an
            // explicit choice.
            if (!value(&o.timeoutMs) || o.timeoutMs <= 0)
                return usageError(err, QStringLiteral("--timeout needs a positive number of milliseconds"));
            o.timeoutGiven = true;
        } else if (a == QLatin1String("--apply-timeout") || a == QLatin1String("--flash-timeout")) {
            // Both slow-step bounds share one check, and the pointer picks the field.
            int* v = a == QLatin1String("--apply-timeout") ? &o.applyTimeoutMs : &o.flashTimeoutMs;
            if (!value(v) || *v <= 0)
                return usageError(err, a + QStringLiteral(" needs a positive number of milliseconds"));
        } else if (a == QLatin1String("--window")) {
            // Given as 1 to 4 and stored from 0, so "--window 2" becomes 1.
            if (!value(&o.window) || o.window < 1 || o.window > 4)
                return usageError(err, QStringLiteral("--window needs a number from 1 to 4"));
            o.window -= 1;
        } else if (a == QLatin1String("--usb") || a.startsWith(QLatin1String("--usb="))) {
            o.usb = true;
            // The box is optional: a device node or the number `usb` lists.
            if (a.size() > 5)
                o.usbChoice = a.mid(6);
            else if (i + 1 < args.size() && looksLikeUsbChoice(args[i + 1]))
                o.usbChoice = args[++i];
        } else if (a == QLatin1String("--trace")) {
            o.trace = true;
        } else if (a == QLatin1String("--jobs")) {
            // Only the lower bound is checked here. The upper bound (64, or 256 for scan) needs
            // the command.
            if (!value(&o.jobs) || o.jobs < 1)
                return usageError(err, QStringLiteral("--jobs needs a positive number"));
        } else if (a == QLatin1String("--hosts")) {
            // An empty file name is refused.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return usageError(err, QStringLiteral("--hosts needs a file with one box address a line"));
            o.hosts = args[++i];
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--dry-run")) {
            o.dryRun = true;
        } else if (a == QLatin1String("--check")) {
            // Lands among the command's words, where firmware reads it. With a fixed-count command
            // it counts as one of the arguments.
            o.words << a;  // an argument of the firmware command
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(err, QStringLiteral("unknown option ") + a);
        } else {
            o.words << a;
        }
    }
    // Help is answered only after the whole line is read, so --help may stand anywhere. Unknown
    // options and bad values still fail first, during the loop. The exit is kOk.
    if (help) {
        const Command* c = o.words.isEmpty() ? nullptr : findCommand(o.words.first());
        out << (c ? commandHelp(*c) : cliUsage());
        return kOk;
    }
    if (o.words.isEmpty())
        return usageError(err, QStringLiteral("no command given"));
    // Removes the command name, leaving exactly the command's arguments.
    const QString name = o.words.takeFirst();
    const Command* command = findCommand(name);
    if (!command)
        return usageError(err, QStringLiteral("unknown command %1%2").arg(name, didYouMean(closeMatches(name, commandNames(), 3))));
    // A count of -1 leaves the words to the command itself.
    if (command->arguments >= 0 && o.words.size() != command->arguments)
        return usageError(err, QStringLiteral("%1 takes %2 argument(s): %3")
                                   .arg(name)
                                   .arg(command->arguments)
                                   .arg(QLatin1String(command->synopsis)));
    // These checks print their own line. kUsage is returned as is, and runCli still adds the hint.
    if (name == QLatin1String("set") && !checkSetArguments(o.words, o.window, err))
        return kUsage;
    if (name == QLatin1String("get") && !checkGetArguments(o.words, o.window, err))
        return kUsage;
    // Commands that print JSON. firmware prints it only with --hosts, tested separately.
    static const QStringList kJson = {QStringLiteral("info"), QStringLiteral("get"), QStringLiteral("inspect"),
                                      QStringLiteral("diff"), QStringLiteral("load"), QStringLiteral("backup"),
                                      QStringLiteral("restore"), QStringLiteral("scan"), QStringLiteral("usb")};
    // The firmware exception mirrors the text of the message.
    if (o.json && !kJson.contains(name) && !(name == QLatin1String("firmware") && !o.hosts.isEmpty()))
        return usageError(err, QStringLiteral("--json is for info, get, inspect, diff, load --dry-run, backup, restore, scan, usb and firmware --hosts"));
    // A real load prints one line; only its preview has something to list.
    if (o.json && name == QLatin1String("load") && !o.dryRun)
        return usageError(err, QStringLiteral("--json is for load --dry-run"));
    // Only load and restore have a preview.
    if (o.dryRun && name != QLatin1String("load") && name != QLatin1String("restore"))
        return usageError(err, QStringLiteral("--dry-run is for load and restore"));
    // backup and restore always work on a list.
    const bool fleet = name == QLatin1String("backup") || name == QLatin1String("restore");
    if (o.hosts.isEmpty() && fleet)
        return usageError(err, QStringLiteral("%1 needs --hosts FILE").arg(name));
    // info and firmware take a list optionally. Every other command refuses one.
    if (!o.hosts.isEmpty() && !fleet && name != QLatin1String("info") && name != QLatin1String("firmware"))
        return usageError(err, QStringLiteral("--hosts is for backup, restore, info and firmware"));
    const bool scan = name == QLatin1String("scan");
    // A list of boxes and a scan reach boxes over the network: --usb must not
    // be dropped without a word.
    if (o.usb && (scan || !o.hosts.isEmpty()))
        return usageError(err, QStringLiteral("--usb is for the one box plugged in; %1 reaches boxes over the network")
                                   .arg(scan ? QStringLiteral("scan") : QStringLiteral("--hosts")));
    // Only commands that drive one box choose a USB box here. An offline command such as usb never
    // triggers the choice.
    if (o.usb && command->run && !chooseUsbOption(o, err))
        return kUsage;
    // With no --jobs, scan gets 64 and every other command 4. An explicit --jobs 100 passes for
    // scan but is refused for backup.
    if (o.jobs < 0) {
        o.jobs = scan ? 64 : 4;
    } else if (scan ? o.jobs > 256 : o.jobs > 64) {
        return usageError(err, QStringLiteral("--jobs needs a number from 1 to %1").arg(scan ? 256 : 64));
    }
    // The one box of the command, read as the window reads its address field.
    if (command->run && o.hosts.isEmpty() && !o.usb && !hostFrom.isEmpty()) {
        const ConnectTarget t = parseConnectTarget(o.host, quint16(o.port));
        if (!t.ok())
            return usageError(err, QStringLiteral("%1: %2").arg(hostFrom, printableText(t.error)));
        if (t.portGiven && portGiven)
            return usageError(err, QStringLiteral("%1 \"%2\" names a port and so does --port: give the port once")
                                       .arg(hostFrom, printableText(o.host.trimmed())));
        o.host = t.host;
        o.port = t.port;
    }
    // Called only once every check has passed and before any command runs. A usage error never
    // reaches it.
    if (started)
        started();
    // Dispatched before the tunables below are written. It works from the options it is handed.
    if (!o.hosts.isEmpty() && name == QLatin1String("info"))  // the list, not one box
        return cmdInfoHosts(o, out, err);

    // Every reply is bounded by --timeout, except the steps the box needs long for.
    tunables().replyBoundMs = o.timeoutMs;
    tunables().firmwareReplyBoundMs = o.timeoutMs;
    // --timeout 200000 with --apply-timeout 60000 gives 200000. --timeout 5000 without
    // --apply-timeout gives the larger of 5000 and kApplyBoundMs.
    tunables().applyBoundMs = qMax(o.timeoutMs, o.applyTimeoutMs > 0 ? o.applyTimeoutMs : kApplyBoundMs);
    tunables().firmwareBoundMs = qMax(o.timeoutMs, o.flashTimeoutMs > 0 ? o.flashTimeoutMs : kFlashBoundMs);
    // The connect bound is capped at 3 s: --timeout 10000 gives 3000, and --timeout 500 gives 500.
    tunables().connectTimeoutMs = qMin(o.timeoutMs, 3000);
    if (!o.hosts.isEmpty() && name == QLatin1String("firmware"))
        return cmdFirmwareHosts(o, out, err);
    // Offline commands get the options and streams, not a Runner.
    if (!command->run)
        return command->offline(o, out, err);
    // The Runner is built from the finished options (address, USB choice, window, words) and the
    // two streams. The command's run function works through it.
    Runner r(o, out, err);
    return command->run(r);
}

} // namespace

// Runs the command line, and after a usage error adds one line naming where to read more. Every
// other status passes through untouched, including the kOk of a help request.
int runCli(const QStringList& args, QTextStream& out, QTextStream& err, const std::function<void()>& started)
{
    const int rc = runCommandLine(args, out, err, started);
    if (rc == kUsage) {
        // One line said what is wrong; the help of the command says the rest.
        const Command* command = nullptr;
        // Searches the raw arguments, so the hint names the first argument equal to a command
        // name, wherever it stands. "set BRI 500" gives "try 'morvex-cli set --help'", and with no
        // command the general "--help" is named.
        for (const QString& a : args)
            if ((command = findCommand(a)))
                break;
        // Flushed so the hint appears right after the one-line error.
        err << "try 'morvex-cli " << (command ? QLatin1String(command->name) + QLatin1Char(' ') : QString()) << "--help'\n";
        err.flush();
    }
    return rc;
}

} // namespace mx
