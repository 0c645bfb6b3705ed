// The command line: options, the table of commands and their arguments.
// Each command lives in its own unit (cmd_*.cpp); the exit statuses are
// defined once, in CliRunner.h.
#include "tools/cli/CliApp.h"

#include "protocol/Tunables.h"
#include "tools/cli/CliRunner.h"

#include <QRegularExpression>

namespace mx {

using namespace cli;

namespace {

bool parseInt(const QString& s, int* v)
{
    bool ok = false;
    const int x = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok, 10);
    if (ok)
        *v = x;
    return ok;
}

struct Command {
    const char* name;
    int arguments;        // -1: the command checks its own words
    int (*run)(Runner&);  // null: runs without a box
};

const Command kCommands[] = {
    {"set", 2, cmdSet},
    {"info", 0, cmdInfo},
    {"save", 1, cmdSave},
    {"load", 1, cmdLoad},
    {"inspect", 1, nullptr},
    {"profile", 2, cmdProfile},
    {"network", -1, cmdNetwork},
    {"firmware", -1, cmdFirmware},
};

int usageError(QTextStream& err, const QString& text)
{
    fail(err, text);
    err << cliUsage();
    return kUsage;
}

// Checks the arguments of `set` before anything is sent; normalises them.
bool checkSetArguments(QStringList& words, QTextStream& err)
{
    const QString mn = words[0].toUpper();
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{3}$"));
    if (!re.match(mn).hasMatch()) {
        fail(err, QStringLiteral("a mnemonic is three letters or digits, e.g. BRI"));
        return false;
    }
    int v = 0;
    if (!parseInt(words[1], &v) || v < kSettingMin || v > kSettingMax) {
        fail(err, QStringLiteral("the value must be a whole number from %1 to %2").arg(kSettingMin).arg(kSettingMax));
        return false;
    }
    words = {mn, QString::number(v)};
    return true;
}

} // namespace

QString cliUsage()
{
    return QStringLiteral(
        "usage: morvex-cli [--host ADDR] [--port N] [--usb] [--timeout MS] [--trace] COMMAND\n"
        "commands:\n"
        "  set MNEMONIC VALUE [--window N]   send one setting (e.g. set BRI 80 --window 2)\n"
        "  info                              model, windows, firmware and network of the box\n"
        "  save FILE.BSF                     read the box's settings into a file\n"
        "  load FILE.BSF                     write a settings file into the box\n"
        "  inspect FILE.BSF                  check a settings file offline\n"
        "  profile load N | profile save N   load or save the box's profile N (1..10)\n"
        "  network dhcp                      let the box take its address by DHCP (from its next start)\n"
        "  network static IP MASK GATEWAY    give the box a fixed address, e.g.\n"
        "                                    network static 192.168.0.100 255.255.255.0 192.168.0.1\n"
        "  firmware FILE.BIN                 transfer a firmware image (the box reboots; exit 3: file refused)\n"
        "  firmware --check FILE.BIN         form, date, size and byte sum of an image, offline\n"
        "options:\n"
        "  --host ADDR    box address (default 192.168.0.100)\n"
        "  --port N       TCP port (default 8)\n"
        "  --usb          use the USB link instead of Ethernet\n"
        "  --timeout MS   give up when the box does not answer within MS (default 10000)\n"
        "  --trace        print every packet in hex on stderr\n"
        "exit status: 0 success (a failed tidy-up afterwards is a warning), 1 box or link error,\n"
        "             2 usage error, 3 file missing, unreadable or malformed\n");
}

int runCli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](int* v) {
            if (i + 1 >= args.size() || !parseInt(args[i + 1], v))
                return false;
            ++i;
            return true;
        };
        if (a == QLatin1String("--host")) {
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
                return usageError(err, QStringLiteral("--host needs the address of the box"));
            o.host = args[++i].trimmed();
        } else if (a == QLatin1String("--port")) {
            if (!value(&o.port) || o.port <= 0 || o.port > 65535)
                return usageError(err, QStringLiteral("--port needs a number from 1 to 65535"));
        } else if (a == QLatin1String("--timeout")) {
            if (!value(&o.timeoutMs) || o.timeoutMs <= 0)
                return usageError(err, QStringLiteral("--timeout needs a positive number of milliseconds"));
        } else if (a == QLatin1String("--window")) {
            if (!value(&o.window) || o.window < 1 || o.window > 4)
                return usageError(err, QStringLiteral("--window needs a number from 1 to 4"));
            o.window -= 1;
        } else if (a == QLatin1String("--usb")) {
            o.usb = true;
        } else if (a == QLatin1String("--trace")) {
            o.trace = true;
        } else if (a == QLatin1String("--check")) {
            o.words << a;  // an argument of the firmware command
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << cliUsage();
            return kOk;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(err, QStringLiteral("unknown option ") + a);
        } else {
            o.words << a;
        }
    }
    if (o.words.isEmpty())
        return usageError(err, QStringLiteral("no command given"));
    const QString name = o.words.takeFirst();
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            command = &c;
    if (!command)
        return usageError(err, QStringLiteral("unknown command ") + name);
    if (command->arguments >= 0 && o.words.size() != command->arguments)
        return usageError(err, QStringLiteral("%1 takes %2 argument(s)").arg(name).arg(command->arguments));
    if (name == QLatin1String("set") && !checkSetArguments(o.words, err))
        return kUsage;
    if (!command->run)
        return cmdInspect(o, out, err);

    tunables().replyBoundMs = o.timeoutMs;
    tunables().applyBoundMs = qMax(o.timeoutMs, tunables().applyBoundMs);
    tunables().connectTimeoutMs = qMin(o.timeoutMs, 3000);
    Runner r(o, out, err);
    return command->run(r);
}

} // namespace mx
