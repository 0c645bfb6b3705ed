// morvex-boxsim: a simulated box on a loopback address for exploring the tool
// without hardware and for end-to-end tests.
#include "model/Version.h"
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/HidGadgetPort.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Decimal, or hexadecimal with a 0x prefix.
bool parseNumber(const QString& text, qint64 lo, qint64 hi, qint64* out)
{
    // Trims spaces and reads the rest as hexadecimal after a case-insensitive 0x, otherwise as
    // decimal; " 0x14 " gives 20, and a bound check is inclusive at both ends.
    bool ok = false;
    const QString t = text.trimmed();
    const qint64 v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                              : t.toLongLong(&ok, 10);
    // A text toLongLong cannot read, such as "12a" or an empty one, fails like a value out of
    // range, and *out is then left as it was.
    if (!ok || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object comes first, since app.arguments() and the sockets and notifiers made
    // later need it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvex-boxsim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "A simulated video processing box for the Morvex Control Tool. It listens on a\n"
        "loopback address only (127.0.0.1 unless --bind names another of 127.0.0.0/8),\n"
        "serves one client at a time and answers every 512-byte command with one\n"
        "512-byte reply. With --hid-gadget it is a USB box instead: one output report\n"
        "in, one input report out. Numbers may be given in decimal or as 0x hexadecimal."));
    // Kept to test with isSet after parse(), which unlike process() neither prints help nor exits
    // on its own.
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the version and exit."));
    p.addOption(version);
    // Port 0 lets the system choose; the port actually taken is printed once listening.
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("TCP port to listen on (0 = any free port, printed at start)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption flags(QStringLiteral("model-flags"),
                                   QStringLiteral("Model bits: low nibble = window count, 0x10/0x20/0x40/0x80 = class "
                                                  "(default 0x14)."),
                                   QStringLiteral("F"), QStringLiteral("0x14"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("Firmware version as YYMMDD (default 231017)."),
                                      QStringLiteral("YYMMDD"), QStringLiteral("231017"));
    const QCommandLineOption modelCode(QStringLiteral("model-code"),
                                       QStringLiteral("Model text, up to 32 characters (default MVX-4S; a 4th "
                                                      "character L selects the reduced blend pages)."),
                                       QStringLiteral("TEXT"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Loopback address to listen on, in 127.0.0.0/8 (default 127.0.0.1); "
                                                 "several boxes on one machine each take their own."),
                                  QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption count(QStringLiteral("boxes"),
                                   QStringLiteral("Run N boxes alike in this one program, on --bind and the N-1 "
                                                  "addresses after it, all on one port (1..254, default 1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption k306(QStringLiteral("k306"), QStringLiteral("Act as the four-output K306 variant."));
    const QCommandLineOption pattern(QStringLiteral("pattern"),
                                     QStringLiteral("Fill every settings record with a position-dependent byte "
                                                    "pattern instead of the defaults."));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
                                      QStringLiteral("Reported input/output status: %1 (default: default).")
                                          .arg(mx::BoxSim::scenarioNames().join(QStringLiteral(", "))),
                                      QStringLiteral("NAME"), QStringLiteral("default"));
    const QCommandLineOption logFile(QStringLiteral("log"),
                                     QStringLiteral("Write every packet received and sent (hex, one line each) to FILE."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Also print the log lines on standard error."));
    const QCommandLineOption channelMask(QStringLiteral("channel-mask"),
                                         QStringLiteral("Channels that answer the firmware probe (default 0x0F)."),
                                         QStringLiteral("M"), QStringLiteral("0x0F"));
    const QCommandLineOption firmwareOnly(QStringLiteral("firmware-only"),
                                          QStringLiteral("Answer only the firmware commands, as a box in its loader."));
    const QCommandLineOption hidGadget(
        QStringLiteral("hid-gadget"),
        QStringLiteral("Speak over the USB HID gadget node PATH (e.g. /dev/hidg0) instead of TCP. The gadget's "
                       "report descriptor must match --report-length and --report-ids, and its report_length "
                       "must hold a whole report (one more byte with --report-ids)."),
        QStringLiteral("PATH"));
    const QCommandLineOption reportLength(
        QStringLiteral("report-length"),
        QStringLiteral("With --hid-gadget: bytes of each report without its ID (1..1024, default 512). A "
                       "shorter report carries the start of a packet, a longer one is padded with zeros."),
        QStringLiteral("N"), QStringLiteral("512"));
    const QCommandLineOption reportIds(
        QStringLiteral("report-ids"),
        QStringLiteral("With --hid-gadget: the device numbers its reports; every report starts with ID 1."));
    // The faults, from the simulator's own table.
    QHash<QString, QCommandLineOption> fault;
    // One option per entry of the fault table: an entry with a value name takes an argument, the
    // others are flags. They are kept by name because configure looks each one up, and every name
    // it looks up must be in the table, as find's result is used unchecked.
    for (const mx::BoxSim::FaultOption& o : mx::BoxSim::faultTable()) {
        const QString name = QLatin1String(o.name);
        const QString meaning = QStringLiteral("Fault: %1.").arg(QLatin1String(o.meaning));
        const QCommandLineOption opt = o.value ? QCommandLineOption(name, meaning, QLatin1String(o.value))
                                               : QCommandLineOption(name, meaning);
        fault.insert(name, opt);
        p.addOption(opt);
    }
    p.addOptions({port, bind, count, flags, firmware, modelCode, k306, pattern, scenario, logFile, verbose, channelMask,
                  firmwareOnly, hidGadget, reportLength, reportIds});
    // Prints the message and returns exit code 2, so a caller can write return fail(...).
    auto fail = [](const QString& msg) {
        std::fprintf(stderr, "morvex-boxsim: %s\n", qPrintable(msg));
        return 2;
    };
    // Every usage error exits 2, an unknown option too (the parser's own
    // handling would exit 1).
    if (!p.parse(app.arguments()))
        return fail(p.errorText() + QStringLiteral(" (see --help)"));
    if (p.isSet(help)) {
        // The program's name, not the path it was started by.
        QString text = p.helpText();
        // Replaces the word after "Usage: " up to the next space: "Usage: /usr/bin/morvex-boxsim
        // [options]" becomes "Usage: morvex-boxsim [options]".
        const qsizetype usage = text.indexOf(QLatin1String("Usage: "));
        if (usage >= 0) {
            const qsizetype from = usage + 7, to = text.indexOf(QLatin1Char(' '), from);
            text.replace(from, to - from, QStringLiteral("morvex-boxsim"));
        }
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (p.isSet(version)) {
        std::printf("%s\n", qPrintable(mx::versionLine(QStringLiteral("morvex-boxsim"))));
        return 0;
    }
    // The program takes options only; the first stray word is named in the error.
    if (!p.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(p.positionalArguments().first()));
    // Reports the option by its last name, e.g. --boxes: "x" is not a number in 1..254, and leaves
    // the exit code to the caller.
    auto number = [&](const QCommandLineOption& o, qint64 lo, qint64 hi, qint64* v) {
        if (parseNumber(p.value(o), lo, hi, v))
            return true;
        std::fprintf(stderr, "morvex-boxsim: --%s: \"%s\" is not a number in %lld..%lld\n",
                     qPrintable(o.names().last()), qPrintable(p.value(o)), lo, hi);
        return false;
    };

    // One scratch value shared by every numeric option, so each result is used before the next
    // number() call overwrites it.
    qint64 v = 0;
    if (!number(count, 1, 254, &v))
        return 2;
    const int boxes = int(v);
    // Several boxes cannot share one log file or one gadget node, so these are refused before
    // anything is opened.
    if (boxes > 1 && (p.isSet(logFile) || p.isSet(hidGadget)))
        return fail(QStringLiteral("--boxes takes neither --log nor --hid-gadget"));
    // Every box the same, each with its own settings.
    auto configure = [&](mx::BoxSim& s) -> int {
            // configure reads the same options again for every box, so all boxes get alike
            // settings; it returns 0 or the exit code to end with.
            if (!number(flags, 0, 0xFF, &v))
            return 2;
        s.setModelFlags(uint8_t(v));
        if (!number(firmware, 0, 0xFFFFFF, &v))
            return 2;
        s.setFirmwareVersion(uint32_t(v));
        // Without --model-code the box keeps its own model text; the 32-character limit is checked
        // after conversion to Latin-1.
        if (p.isSet(modelCode)) {
            const QByteArray text = p.value(modelCode).toLatin1();
            if (text.size() > 32)
                return fail(QStringLiteral("--model-code: at most 32 characters"));
            s.setModelCode(text);
        }
        // Only the low four channel bits are accepted, 0..0x0F.
        if (!number(channelMask, 0, 0x0F, &v))
            return 2;
        s.setChannelMask(uint8_t(v));
        s.setK306(p.isSet(k306));
        s.setFirmwareOnly(p.isSet(firmwareOnly));
        if (p.isSet(pattern))
            s.setPatternFill(true);
        if (!s.setScenario(p.value(scenario)))
            return fail(QStringLiteral("--scenario: unknown name \"%1\" (known: %2)")
                            .arg(p.value(scenario), mx::BoxSim::scenarioNames().join(QStringLiteral(", "))));

        // Fields of fault options that were not given keep the defaults of Faults.
        mx::BoxSim::Faults f;
        // An option that was given replaces the field; false when it is not a number in range.
        auto optional = [&](const char* name, qint64 lo, int* field) {
            const QCommandLineOption& o = fault.find(QLatin1String(name)).value();
            qint64 n = 0;
            if (!p.isSet(o))
                return true;
            if (!number(o, lo, 0x7FFFFFFF, &n))
                return false;
            *field = int(n);
            return true;
        };
        if (!optional("no-answer-after", 0, &f.noAnswerAfter) || !optional("delay-ms", 0, &f.delayMs) ||
            !optional("close-after", 0, &f.closeAfter) || !optional("garbage-every", 1, &f.garbageEvery) ||
            !optional("status-change-every", 1, &f.statusChangeEvery) || !optional("junk-every-ms", 1, &f.junkEveryMs) ||
            !optional("status-every-ms", 1, &f.statusEveryMs) || !optional("split-pause-ms", 0, &f.splitPauseMs) ||
            !optional("empty-probes", 0, &f.emptyProbes) || !optional("drop-after", 1, &f.dropAfter) ||
            !optional("reboot-after", 1, &f.rebootAfter) || !optional("reboot-ms", 0, &f.rebootMs) ||
            !optional("join-hold-ms", 0, &f.joinHoldMs) || !optional("fault-at", 1, &f.at) ||
            !optional("split-at", 1, &f.splitAt) || !optional("warp-limit", 0, &f.warpLimit))
            return 2;
        // Flag faults are on when given and off otherwise.
        auto isSet = [&](const char* name) { return p.isSet(fault.find(QLatin1String(name)).value()); };
        f.refuse = isSet("refuse");
        f.noCommitExtra = isSet("no-commit-extra");
        f.badChecksum = isSet("bad-checksum");
        f.join = isSet("join");
        s.setFaults(f);

        // Only one box can reach this with a log file, as --boxes above 1 refuses --log.
        if (p.isSet(logFile) && !s.setLogFile(p.value(logFile)))
            return fail(QStringLiteral("cannot write the log file %1: %2").arg(p.value(logFile), s.errorString()));
        s.setEcho(p.isSet(verbose));
        s.setRecording(false);
        return 0;
    };
    mx::BoxSim sim;
    // The first box is configured before any transport is opened, so a bad option ends the program
    // before a socket or node is in use.
    if (const int rc = configure(sim))
        return rc;

    if (p.isSet(hidGadget)) {
        // The gadget path takes neither a TCP port nor extra boxes; the bind address is not read
        // on this path.
        if (p.isSet(port))
            return fail(QStringLiteral("--port and --hid-gadget exclude each other"));
        if (!number(reportLength, 1, 1024, &v))
            return 2;
        // Parented to the box, so it is destroyed with it.
        auto* usb = new mx::HidGadgetPort(&sim);
        QObject::connect(usb, &mx::HidGadgetPort::rejected, &sim, [](const QString& why) {
            std::fprintf(stderr, "morvex-boxsim: ignored %s\n", qPrintable(why));
        });
        // With --report-ids every report carries ID 1; 0 tells the port the device does not number
        // its reports.
        if (!usb->openNode(p.value(hidGadget), int(v), p.isSet(reportIds) ? 1 : 0))
            return fail(QStringLiteral("cannot open %1: %2").arg(p.value(hidGadget), usb->errorString()));
        sim.serveUsb(usb);
        // The line is flushed at once, since stdout to a pipe is block-buffered and a process
        // waiting for this line would otherwise not see it.
        std::printf("morvex-boxsim serving USB on %s (reports of %d bytes%s)\n", qPrintable(p.value(hidGadget)),
                    int(v), p.isSet(reportIds) ? ", numbered" : "");
        std::fflush(stdout);
        return app.exec();
    }
    // These two options mean something only for a gadget, so giving them for TCP is a usage error.
    if (p.isSet(reportLength) || p.isSet(reportIds))
        return fail(QStringLiteral("--report-length and --report-ids need --hid-gadget"));
    if (!number(port, 0, 65535, &v))
        return 2;
    const QHostAddress address(p.value(bind).trimmed());
    if (address.isNull())
        return fail(QStringLiteral("--bind: \"%1\" is not an IPv4 address").arg(p.value(bind)));
    if (!sim.setBindAddress(address))
        return fail(QStringLiteral("--bind: %1 is not in 127.0.0.0/8; a simulated box listens only on this "
                                   "machine's loopback, never on a network")
                        .arg(address.toString()));
    // With port 0 the system picks the port, and sim.port() reports the one taken.
    if (!sim.listen(quint16(v)))
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(v).arg(sim.errorString()));
    std::printf("morvex-boxsim listening on %s:%u\n", qPrintable(address.toString()), unsigned(sim.port()));
    // The other boxes on the addresses after it, on the same port.
    std::vector<std::unique_ptr<mx::BoxSim>> more;
    for (int i = 1; i < boxes; ++i) {
        const QHostAddress next(address.toIPv4Address() + quint32(i));
        auto s = std::make_unique<mx::BoxSim>();
        if (const int rc = configure(*s))
            return rc;
        if (!s->setBindAddress(next))
            return fail(QStringLiteral("--boxes: %1 is not in 127.0.0.0/8").arg(next.toString()));
        // Listens on the port the first box actually took, so with --port 0 all boxes still share
        // one port.
        if (!s->listen(sim.port()))
            return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(next.toString()).arg(sim.port()).arg(s->errorString()));
        std::printf("morvex-boxsim listening on %s:%u\n", qPrintable(next.toString()), unsigned(s->port()));
        // Kept in the vector so every extra box lives until app.exec() returns.
        more.push_back(std::move(s));
    }
    std::fflush(stdout);
    return app.exec();
}
