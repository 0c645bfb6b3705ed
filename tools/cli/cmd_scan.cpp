// scan [RANGE ...]: the boxes that answer on a network, found by their identity.
#include "protocol/BoxScan.h"
#include "tools/cli/CliRunner.h"
#include "tools/cli/SettingsPrint.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace mx::cli {

namespace {

// The per-address timeout used when no --timeout was given; otherwise o.timeoutMs applies.
constexpr int kScanDefaultTimeoutMs = 300;

// The firmware word is printed as a plain decimal number.
QString firmwareText(uint32_t v) { return QString::number(v); }

} // namespace

int cmdScan(const Options& o, QTextStream& out, QTextStream& err)
{
    QList<ScanRange> ranges;
    // Each word must parse as a range. The first bad word stops the command as a usage error
    // before anything is scanned.
    for (const QString& word : o.words) {
        ScanRange r;
        QString why;
        if (!parseScanRange(word, &r, &why)) {
            fail(err, why);
            return kUsage;
        }
        ranges << r;
    }
    // Overlapping ranges only produce a note; the scan still runs.
    if (const QString note = scanOverlapNote(ranges); !note.isEmpty()) {
        err << "note: " << note << '\n';
        err.flush();
    }
    // With no RANGE given, the ranges come from this machine's interfaces. If there are none, the
    // command still exits 0, and in JSON mode it prints an empty result with zero scanned.
    if (ranges.isEmpty()) {
        QStringList notes;
        ranges = localScanRanges(systemInterfaceAddresses(), &notes);
        if (ranges.isEmpty()) {
            err << "note: this machine has no IPv4 network that is up (loopback aside); give a RANGE\n";
            err.flush();
            if (o.json)
                printJson(out, QJsonObject{{QStringLiteral("boxes"), QJsonArray()}, {QStringLiteral("scanned"), 0}});
            return kOk;
        }
        for (const QString& n : notes)
            err << "scanning " << n << '\n';
        err.flush();
    }

    ScanSettings settings;
    settings.port = quint16(o.port);
    settings.timeoutMs = o.timeoutGiven ? o.timeoutMs : kScanDefaultTimeoutMs;
    settings.jobs = o.jobs;
    BoxScanner scanner(settings);
    QList<ScanResult> boxes;
    // One slot per result state, indexed by int(state), so every state must map to 0 through 4.
    int counts[5] = {};
    QEventLoop loop;
    QObject::connect(&scanner, &BoxScanner::result, &loop, [&](const ScanResult& r) {
        ++counts[int(r.state)];
        if (r.state == ScanResult::State::Box)
            boxes << r;
        // The progress line is redrawn in place: "\r" returns to the line start and "\x1b[K"
        // erases what the previous, longer line left behind.
        if (o.progress) {
            err << "\rscan: " << scanner.done() << " of " << scanner.total() << " addresses, " << boxes.size()
                << " boxes\x1b[K";
            err.flush();
        }
    });
    // The connection is queued so that quit reaches the loop only once it is running. A finished
    // signal emitted synchronously from start would otherwise call quit before exec, and
    // QEventLoop::exec clears that request, leaving the loop waiting forever.
    QObject::connect(&scanner, &BoxScanner::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    scanner.start(ranges);
    loop.exec();
    if (o.progress) {
        err << "\r\x1b[K";
        err.flush();
    }
    // The connections close cleanly: give the last FINs their moment.
    QEventLoop drain;
    // A 50 ms event loop lets the closing connections finish before the results are printed.
    QTimer::singleShot(50, &drain, &QEventLoop::quit);
    drain.exec();

    std::sort(boxes.begin(), boxes.end(), [](const ScanResult& a, const ScanResult& b) {
        return a.address.toIPv4Address() < b.address.toIPv4Address();
    });
    using S = ScanResult::State;
    const int silent = counts[int(S::Silent)], refusing = counts[int(S::Refusing)];
    const int declined = counts[int(S::Declined)], junk = counts[int(S::Junk)];
    if (o.json) {
        QJsonArray list;
        for (const ScanResult& r : boxes)
            list.append(QJsonObject{{QStringLiteral("address"), r.address.toString()},
                                    {QStringLiteral("port"), r.port},
                                    {QStringLiteral("model_code"), r.modelCode},
                                    {QStringLiteral("model_flags"), flagsText(r.modelFlags)},
                                    {QStringLiteral("window_count"), r.windows()},
                                    {QStringLiteral("box_id"), r.boxId},
                                    {QStringLiteral("firmware"), qint64(r.firmware)},
                                    {QStringLiteral("kind"), r.kind()}});
        // "scanned" is every address tried; "found" counts only the results in the Box state.
        printJson(out, QJsonObject{{QStringLiteral("boxes"), list},
                                   {QStringLiteral("scanned"), scanner.total()},
                                   {QStringLiteral("found"), int(boxes.size())},
                                   {QStringLiteral("silent"), silent},
                                   {QStringLiteral("refusing"), refusing},
                                   {QStringLiteral("declined"), declined},
                                   {QStringLiteral("not_a_box"), junk}});
    } else {
        for (const ScanResult& r : boxes)
            out << QStringLiteral("%1  %2  flags %3 (%4 windows)  box ID %5  firmware %6  kind %7%8\n")
                       .arg(QStringLiteral("%1:%2").arg(r.address.toString()).arg(r.port).leftJustified(21),
                            r.modelCode.isEmpty() ? QStringLiteral("-") : r.modelCode, flagsText(r.modelFlags))
                       .arg(r.windows())
                       .arg(r.boxId)
                       .arg(firmwareText(r.firmware))
                       .arg(r.kind())
                       .arg(r.k306 ? QStringLiteral(" (K306)") : QString());
        out.flush();
    }
    // The summary goes to standard error in both modes, so the JSON on standard output stays
    // parseable. "box" is singular only for exactly one.
    err << "scan: " << scanner.total() << " addresses, " << boxes.size() << (boxes.size() == 1 ? " box" : " boxes")
        << " found; " << silent << " silent, " << refusing << " refusing";
    // The refused and not-a-box counts appear only when they are non-zero.
    if (declined)
        err << ", " << declined << " refused the connection";
    if (junk)
        err << ", " << junk << " answered but not as a box";
    err << '\n';
    err.flush();
    // The exit status is 0 even when no box was found.
    return kOk;
}

} // namespace mx::cli
