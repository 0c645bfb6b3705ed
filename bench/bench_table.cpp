// The benchmark table of the README: every figure measured in one run on
// this machine, each next to its floor or reference measured in the same
// run, printed as one markdown table with the machine it ran on.
//
// The simulated box runs as a program of its own (morvex-boxsim, no packet
// log), as a real box would; the engine parts run in this process through
// the real TcpLink; the window and the bare reference window are started as
// programs, offscreen, with MORVEX_REPORT_READY telling when they are shown.
#include "bench/BenchProcess.h"
#include "bench/BenchSockets.h"
#include "protocol/Firmware.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tests/support/FirmwareImages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>

#include <sys/sysinfo.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

using namespace mx;
using namespace mx::bench;
using Clock = std::chrono::steady_clock;

namespace {

#ifndef MORVEX_CONTROL_PATH
#error "the build names the programs the table starts"
#endif

bool g_verbose = false;

void progress(const char* what)
{
    std::fprintf(stderr, "measuring: %s\n", what);
}

class QuietUi : public SessionUi {
public:
    void showMessage(MsgKind kind, const QString& text) override
    {
        if (kind != MsgKind::Info)
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

// ------------------------------------------------------------ the simulated box

// morvex-boxsim on a free port of 127.0.0.1.
struct Box {
    Child proc;
    uint16_t port = 0;

    bool start(const QList<QByteArray>& args)
    {
        if (!proc.start(MORVEX_BOXSIM_PATH, QList<QByteArray>{"--port", "0"} + args, {}, g_verbose))
            return false;
        const QByteArray line = proc.waitForLine("morvex-boxsim listening on", 10000);
        port = uint16_t(line.mid(line.lastIndexOf(':') + 1).toUInt());
        return port != 0;
    }
};

// The box of most rows: four windows of the warp and blend class, every
// record filled with a pattern; latencyMs holds every reply that long.
bool startBox(Box& box, int latencyMs, const QByteArray& flags = "0x14")
{
    QList<QByteArray> args{"--model-flags", flags, "--pattern"};
    if (latencyMs > 0)
        args << "--delay-ms" << QByteArray::number(latencyMs);
    if (!box.start(args)) {
        std::fprintf(stderr, "cannot start %s\n", MORVEX_BOXSIM_PATH);
        return false;
    }
    return true;
}

// The raw round trip to the box: n identity reads on a plain socket.
std::vector<double> rawTrips(const Box& box, int n)
{
    const int fd = connectLoopback(box.port);
    if (fd < 0)
        return {};
    std::vector<double> t = pingPong(fd, n, cmd::ReadIdentity);
    ::close(fd);
    return t;
}

// CPU time of the calling thread, in ms.
double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// ------------------------------------------------------------ the engine

// The engine with a silent front end, counting the packets it sends and
// keeping the time between one packet and the next (one exchange each).
struct Engine {
    Session s;
    QuietUi ui;
    int sent = 0;
    std::vector<double> gaps;
    Clock::time_point lastSent;
    Engine()
    {
        s.setUi(&ui);
        s.resetAllWindows();
        QObject::connect(&s, &Session::packetSent, [this] {
            if (sent++ > 0)
                gaps.push_back(msSince(lastSent));
            lastSent = Clock::now();
        });
    }
    // Counting starts again with the next packet.
    void restartCount() { sent = 0; }
    ~Engine()
    {
        if (s.linkUp())
            s.disconnectLink();
    }
    // Connects and waits until the read-out has ended.
    bool connectAndRead(uint16_t port)
    {
        s.connectTcp(QStringLiteral("127.0.0.1"), port);
        return s.waitUntil([this] { return s.linkUp(); }, 5000) && s.waitIdle(60000);
    }
};

// One exchange through the whole engine: the command goes out through the
// link, the reply is read when the event loop sees it and handed to the
// step, which times it and sends the next.
std::vector<double> engineTrips(Engine& e, int n)
{
    constexpr uint32_t kTimedStep = 0xBE0C;
    std::vector<double> t;
    t.reserve(size_t(n));
    Clock::time_point t0;
    Session& s = e.s;
    auto sendOne = [&] {
        s.buf.clearTx();
        s.buf.setCode(cmd::ReadIdentity);
        t0 = Clock::now();
        s.sendThenStep(kTimedStep);
    };
    int warm = n / 10;
    s.registerStep(kTimedStep, [&] {
        if (warm > 0)
            --warm;
        else
            t.push_back(msSince(t0));
        if (int(t.size()) < n)
            sendOne();
        else
            s.setStep(0);
    });
    sendOne();
    s.waitUntil([&] { return int(t.size()) >= n || !s.linkUp(); }, 60000);
    s.registerStep(kTimedStep, [] {});
    return int(t.size()) >= n ? t : std::vector<double>{};
}

struct SequenceFigures {
    double measured = 0, floor = 0, ratio = 0, rtt = 0;
    double exchangeMedian = 0, rawMedian = 0;  // one exchange, without the stalls
    int trips = 0, runs = 0;
    double pauses = 0;  // protocol pauses inside the floor
};

// The raw replay of a sequence: n identity reads in a row on a plain socket
// to the same box, timed as a whole (with the TCP connect when withConnect),
// the time of each exchange added to each. -1 when the box did not answer.
double rawReplayMs(const Box& box, int n, bool withConnect, std::vector<double>& each)
{
    auto t0 = Clock::now();
    const int fd = connectLoopback(box.port);
    if (fd < 0)
        return -1;
    if (!withConnect)
        t0 = Clock::now();
    const std::vector<double> t = pingPong(fd, n, cmd::ReadIdentity, false);
    const double ms = msSince(t0);
    ::close(fd);
    if (int(t.size()) < n)
        return -1;
    each.insert(each.end(), t.begin(), t.end());
    return ms;
}

// Runs of a sequence, each through the tool and then replayed raw right
// after it, so that both see the same load of a shared machine.
struct SequenceRuns {
    std::vector<double> tool, raw, ratios, gaps, rawEach;
    int trips = 0;
    double pauses = 0;

    // One run: the tool's time, the exchanges it took (counted on the wire)
    // and the gaps between its packets; then the raw replay.
    bool add(double toolMs, int exchanges, const std::vector<double>& toolGaps, const Box& box, bool withConnect)
    {
        const double rawMs = rawReplayMs(box, exchanges, withConnect, rawEach);
        if (rawMs <= 0)
            return false;
        trips = exchanges;
        tool.push_back(toolMs);
        raw.push_back(rawMs);
        ratios.push_back(toolMs / (rawMs + pauses));
        gaps.insert(gaps.end(), toolGaps.begin(), toolGaps.end());
        return true;
    }

    SequenceFigures figures() const
    {
        SequenceFigures f;
        f.runs = int(tool.size());
        f.trips = trips;
        f.pauses = pauses;
        f.measured = median(tool);
        f.floor = median(raw) + pauses;
        f.ratio = median(ratios);
        f.rtt = trips ? median(raw) / trips : 0;
        f.exchangeMedian = median(gaps);
        f.rawMedian = median(rawEach);
        return f;
    }
};

// Connect and read-out of the box of most rows.
std::optional<SequenceFigures> measureReadOut(int latencyMs, int runs)
{
    Box box;
    if (!startBox(box, latencyMs))
        return std::nullopt;
    SequenceRuns r;
    for (int i = 0; i < runs; ++i) {
        Engine e;
        const auto t0 = Clock::now();
        if (!e.connectAndRead(box.port))
            return std::nullopt;
        const double ms = msSince(t0);
        const int sent = e.sent;
        const std::vector<double> gaps = e.gaps;
        e.s.disconnectLink();  // its tidy-up is not part of the read-out
        e.s.waitUntil([&e] { return !e.s.linkUp(); }, 5000);
        if (!r.add(ms, sent, gaps, box, true))
            return std::nullopt;
    }
    return r.figures();
}

// Upload of the whole store (4 windows: warp, grid, blend and the rest,
// then the apply, the re-identify and the read-back). paced: with the
// pauses the box needs (20 ms after every warp piece and before every
// further commit, 300 ms per read-back reply), which then join the floor.
std::optional<SequenceFigures> measureUpload(int latencyMs, int runs, bool paced)
{
    Box box;
    if (!startBox(box, latencyMs))
        return std::nullopt;
    const Tunables saved = tunables();
    if (!paced) {
        tunables().uploadPaceMs = 0;
        tunables().readoutPaceMs = 0;
    }
    SequenceRuns r;
    for (int i = 0; i < runs; ++i) {
        Engine e;
        if (!e.connectAndRead(box.port))
            break;
        if (paced) {
            const int windows = e.s.store.windows();
            // Every warp piece but the first is followed by a pause, every
            // commit but the first preceded by one; every reply of the
            // read-back (as many as the read-out at connect) waits its pace.
            const int warpPauses = windows * 13 - 1;
            const int commitPauses = e.s.store.paired() ? windows / 2 - 1 : windows - 1;
            r.pauses = (warpPauses + commitPauses) * tunables().uploadPaceMs + e.sent * tunables().readoutPaceMs;
        }
        e.restartCount();
        e.gaps.clear();
        const auto t0 = Clock::now();
        if (!e.s.startUpload() || !e.s.waitIdle(120000))
            break;
        const double ms = msSince(t0);
        const int sent = e.sent;
        const std::vector<double> gaps = paced ? std::vector<double>{} : e.gaps;
        e.s.disconnectLink();
        e.s.waitUntil([&e] { return !e.s.linkUp(); }, 5000);
        if (!r.add(ms, sent, gaps, box, false))
            break;
    }
    tunables() = saved;
    if (int(r.tool.size()) < runs)
        return std::nullopt;
    return r.figures();
}

// Firmware of 0x60000 bytes (the large, multi-channel form) into a box of
// the class without blending (little to read at connect): the exchanges
// until the box confirmed the sums.
std::optional<SequenceFigures> measureFirmware(int latencyMs, int runs, const QString& image)
{
    Box box;
    if (!startBox(box, latencyMs, "0x41"))
        return std::nullopt;
    SequenceRuns r;
    for (int run = 0; run < runs; ++run) {
        Engine e;
        if (!e.connectAndRead(box.port))
            return std::nullopt;
        FirmwareTransfer& fw = e.s.firmware();
        double ms = 0;
        Clock::time_point t0;
        QObject::connect(&fw, &FirmwareTransfer::finished, [&] { ms = msSince(t0); });
        e.restartCount();
        e.gaps.clear();
        t0 = Clock::now();
        if (fw.start(image) != FirmwareTransfer::StartResult::Started ||
            !e.s.waitUntil([&fw] { return !fw.running(); }, 180000) ||
            fw.outcome() != FirmwareTransfer::Outcome::Done) {
            std::fprintf(stderr, "the firmware transfer failed\n");
            return std::nullopt;
        }
        e.s.waitUntil([&e] { return !e.s.linkUp(); }, 5000);  // the box reboots
        // Every packet but the reboot command, which the box does not answer.
        if (!r.add(ms, e.sent - 1, e.gaps, box, false))
            return std::nullopt;
    }
    return r.figures();
}

struct BurstFigures {
    double measured = 0, floor = 0, ratio = 0;
    int settings = 0, runs = 0;
};

// A drag on a bar that sends on every step (the warp page's grid spacing):
// the window's setting path, one setting per pass of the event loop as the
// mouse moves come, none waiting for the box. Timed until the box's answer
// to the last one has arrived and been handled. The floor writes the same
// packets back to back on a plain socket to the same box while reading the
// answers, right after each run.
std::optional<BurstFigures> measureSettingBurst(int settings, int runs)
{
    Box box;
    if (!startBox(box, 0))
        return std::nullopt;
    std::vector<double> tool, raw, ratios;
    for (int run = 0; run < runs; ++run) {
        Engine e;
        if (!e.connectAndRead(box.port))
            return std::nullopt;
        Session& s = e.s;
        std::vector<std::array<char, kPacket>> packets;
        int answered = 0, sent = 0;
        QObject::connect(&s, &Session::packetArrived, [&answered](const QByteArray& p) {
            answered += p.size() >= 8 && uint8_t(p[4]) == uint8_t(cmd::Setting) && uint8_t(p[5]) == uint8_t(cmd::Setting >> 8);
        });
        const auto record = QObject::connect(&s, &Session::packetSent, [&packets](const QByteArray& p) {
            packets.emplace_back();
            std::memcpy(packets.back().data(), p.constData(), kPacket);
        });
        QTimer drag;
        drag.setInterval(0);
        QObject::connect(&drag, &QTimer::timeout, [&] {
            s.sendSetting("GRD", 4 + sent % 60);
            if (++sent >= settings)
                drag.stop();
        });
        const auto t0 = Clock::now();
        drag.start();
        if (!s.waitUntil([&] { return answered >= settings || !s.linkUp(); }, 60000) || !s.linkUp())
            return std::nullopt;
        const double ms = msSince(t0);
        QObject::disconnect(record);  // the tidy-up of the disconnect is not part of it
        s.disconnectLink();
        s.waitUntil([&s] { return !s.linkUp(); }, 5000);
        const int fd = connectLoopback(box.port);
        const double rawMs = fd < 0 ? -1 : burst(fd, packets);
        if (fd >= 0)
            ::close(fd);
        if (rawMs <= 0 || int(packets.size()) != settings)
            return std::nullopt;
        tool.push_back(ms);
        raw.push_back(rawMs);
        ratios.push_back(ms / rawMs);
    }
    return BurstFigures{median(tool), median(raw), median(ratios), settings, runs};
}

// ------------------------------------------------------------ the programs

QList<QByteArray> windowEnv(const QString& configDir, const char* mode)
{
    // Offscreen, and a configuration folder of our own: the window remembers
    // its address and position there, not in the user's.
    return {"QT_QPA_PLATFORM=offscreen", "MORVEX_REPORT_READY=" + QByteArray(mode),
            "XDG_CONFIG_HOME=" + QFile::encodeName(configDir)};
}

struct StartFigures {
    double shownMs = 0;
    long peakKiB = 0;
};

// One start of program until its window is shown and painted, then it quits.
std::optional<StartFigures> startOnce(const QByteArray& program, const QString& configDir)
{
    Child c;
    if (!c.start(program, {}, windowEnv(configDir, "quit"), g_verbose))
        return std::nullopt;
    if (c.waitForLine("ready: window shown", 30000).isEmpty())
        return std::nullopt;
    StartFigures f;
    f.shownMs = c.sinceStartMs();
    f.peakKiB = c.stop(10000);
    if (!c.exitedByItself())
        return std::nullopt;
    return f;
}

struct StartPair {
    double ms = 0, bareMs = 0;
    double peakMiB = 0, barePeakMiB = 0;
    int runs = 0;
};

// The window and the bare window started in turns, after one start of each
// that is not counted (it fills the page cache).
std::optional<StartPair> measureStart(int runs, const QString& configDir)
{
    std::vector<double> ms, bareMs, peak, barePeak;
    for (int i = -1; i < runs; ++i) {
        const auto bare = startOnce(BARE_WINDOW_PATH, configDir);
        const auto tool = startOnce(MORVEX_CONTROL_PATH, configDir);
        if (!bare || !tool) {
            std::fprintf(stderr, "a window did not report itself shown\n");
            return std::nullopt;
        }
        if (i < 0)
            continue;
        ms.push_back(tool->shownMs);
        bareMs.push_back(bare->shownMs);
        peak.push_back(tool->peakKiB / 1024.0);
        barePeak.push_back(bare->peakKiB / 1024.0);
    }
    return StartPair{median(ms), median(bareMs), median(peak), median(barePeak), runs};
}

struct IdleFigures {
    double cpuPercent = 0, statCpuPercent = 0, boxCpuPercent = 0, bareCpuPercent = 0, seconds = 0, readMs = 0;
    double peakMiB = 0;
};

// The window connected to a box, after its read-out: CPU time over wall time
// (the poll every 3 s runs meanwhile), then its peak memory so far. The bare
// window idles beside it over the same seconds.
std::optional<IdleFigures> measureIdle(double seconds, const QString& configDir)
{
    Box box;
    if (!startBox(box, 0))
        return std::nullopt;
    Child w;
    const QList<QByteArray> args{"--connect", "127.0.0.1", "--port", QByteArray::number(box.port)};
    if (!w.start(MORVEX_CONTROL_PATH, args, windowEnv(configDir, "1"), g_verbose))
        return std::nullopt;
    IdleFigures f;
    if (w.waitForLine("ready: settings read", 30000).isEmpty()) {
        std::fprintf(stderr, "the window did not report the read-out\n");
        return std::nullopt;
    }
    f.readMs = w.sinceStartMs();
    Child bare;
    if (!bare.start(BARE_WINDOW_PATH, {}, windowEnv(configDir, "1"), g_verbose) ||
        bare.waitForLine("ready: window shown", 30000).isEmpty()) {
        std::fprintf(stderr, "the bare window did not report itself shown\n");
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // what the read-out set off settles
    const CpuTimes a = cpuTimes(w.pid()), boxA = cpuTimes(box.proc.pid()), bareA = cpuTimes(bare.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
    const CpuTimes b = cpuTimes(w.pid()), boxB = cpuTimes(box.proc.pid()), bareB = cpuTimes(bare.pid());
    f.seconds = msSince(t0) / 1000;
    f.cpuPercent = 100 * (b.schedSeconds - a.schedSeconds) / f.seconds;
    f.statCpuPercent = 100 * (b.statSeconds - a.statSeconds) / f.seconds;
    f.boxCpuPercent = 100 * (boxB.schedSeconds - boxA.schedSeconds) / f.seconds;
    f.bareCpuPercent = 100 * (bareB.schedSeconds - bareA.schedSeconds) / f.seconds;
    f.peakMiB = procStatusKiB(w.pid(), "VmHWM") / 1024.0;
    w.stop(0);
    return f;
}

// ------------------------------------------------------------ many boxes

// Simulated boxes alike in one program, on consecutive addresses of
// 127.0.0.0/8 from `first`, all on one port.
struct BoxFleet {
    Child proc;
    uint16_t port = 0;

    bool start(const QByteArray& first, int count, int latencyMs)
    {
        QList<QByteArray> args{"--bind", first, "--boxes", QByteArray::number(count), "--port", "0"};
        if (latencyMs > 0)
            args << "--delay-ms" << QByteArray::number(latencyMs);
        if (!proc.start(MORVEX_BOXSIM_PATH, args, {}, g_verbose))
            return false;
        for (int i = 0; i < count; ++i) {
            const QByteArray line = proc.waitForLine("morvex-boxsim listening on", 10000);
            if (line.isEmpty())
                return false;
            port = uint16_t(line.mid(line.lastIndexOf(':') + 1).toUInt());
        }
        return port != 0;
    }
};

// One run of morvex-cli from exec to exit: wall time, peak memory, the
// lines it printed that start with `counted`, and its last line.
struct CliFigures {
    double ms = 0;
    double peakMiB = 0;
    int counted = 0;
    QByteArray last;
    bool ok = false;
};

CliFigures runCli(const QList<QByteArray>& args, const QByteArray& counted)
{
    CliFigures f;
    Child c;
    const auto t0 = Clock::now();
    if (!c.start(MORVEX_CLI_PATH, args, {}, g_verbose))
        return f;
    for (;;) {
        const QByteArray line = c.readLine(120000);
        if (line.isEmpty())
            break;
        if (line.startsWith(counted))
            ++f.counted;
        f.last = line.trimmed();
    }
    f.peakMiB = c.stop(120000) / 1024.0;
    f.ms = msSince(t0);
    f.ok = c.exitedByItself();
    return f;
}

struct FleetFigures {
    double measured = 0, one = 0, floor = 0, peakMiB = 0;
    int runs = 0, found = 0;
    QByteArray summary;
};

// A command over `n` boxes at `jobs` at a time against its floor: the same
// command over one box, times ceil(n / jobs) (medians of the runs).
std::optional<FleetFigures> measureFleet(const std::function<QList<QByteArray>(bool one)>& args, int n, int jobs,
                                         const QByteArray& counted, int runs)
{
    std::vector<double> all, single;
    FleetFigures f;
    for (int run = 0; run < runs; ++run) {
        const CliFigures one = runCli(args(true), counted);
        const CliFigures many = runCli(args(false), counted);
        if (!one.ok || !many.ok) {
            std::fprintf(stderr, "morvex-cli %s failed\n", qPrintable(QString::fromLocal8Bit(args(false).join(' '))));
            return std::nullopt;
        }
        single.push_back(one.ms);
        all.push_back(many.ms);
        f.peakMiB = std::max(f.peakMiB, many.peakMiB);
        f.found = many.counted;
        f.summary = many.last;
    }
    f.runs = runs;
    f.measured = median(all);
    f.one = median(single);
    f.floor = f.one * ((n + jobs - 1) / jobs);
    return f;
}

// ------------------------------------------------------------ the table

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown CPU");
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> v = f.readAll().split(' ');
    return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(v.value(0)), QString::fromLatin1(v.value(1)),
                                          QString::fromLatin1(v.value(2)));
}

struct Row {
    QString what, measured, reference, ratio, goal, met;
};

QString num(double v, int decimals) { return QString::number(v, 'f', decimals); }
QString ratioText(double r) { return num(r, 2); }
QString metText(bool met) { return met ? QStringLiteral("yes") : QStringLiteral("**no**"); }

void printTable(const QList<Row>& rows)
{
    std::printf("| what | measured | floor / reference | ratio | goal | met |\n|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(r.what), qPrintable(r.measured),
                    qPrintable(r.reference), qPrintable(r.ratio), qPrintable(r.goal.isEmpty() ? QStringLiteral("–") : r.goal),
                    qPrintable(r.met.isEmpty() ? QStringLiteral("–") : r.met));
}

Row sequenceRow(const QString& what, const SequenceFigures& f, const QString& floorText, const QString& goal = {},
                double goalRatio = 0)
{
    QString measured = num(f.measured, 1) + QStringLiteral(" ms");
    QString floor = num(f.floor, 1) + QStringLiteral(" ms (") + floorText + ')';
    if (f.exchangeMedian > 0) {
        measured += QStringLiteral("; one exchange %1 ms median").arg(num(f.exchangeMedian, 3));
        floor += QStringLiteral("; raw %1 ms median").arg(num(f.rawMedian, 3));
    }
    Row r{what, measured, floor, ratioText(f.ratio), goal, QString()};
    if (goalRatio > 0)
        r.met = metText(f.ratio <= goalRatio);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList groups{QStringLiteral("trips"),    QStringLiteral("readout"), QStringLiteral("upload"),
                             QStringLiteral("settings"), QStringLiteral("firmware"), QStringLiteral("start"),
                             QStringLiteral("idle"),     QStringLiteral("scan"),     QStringLiteral("fleet")};
    QStringList only = groups;
    double idleSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        bool ok = true;
        if (a == "--verbose") {
            g_verbose = true;
        } else if (a == "--idle-seconds" && i + 1 < argc) {
            idleSeconds = QByteArray(argv[++i]).toDouble(&ok);
            ok = ok && idleSeconds >= 1 && idleSeconds <= 600;
        } else if (a == "--only" && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
            for (const QString& g : only)
                ok = ok && groups.contains(g);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr,
                         "usage: bench_table [--only GROUP,...] [--idle-seconds S] [--verbose]\n"
                         "Measures the figures of the README's benchmark table and prints it (markdown) on\n"
                         "standard output; progress goes to standard error. About a minute.\n"
                         "Groups: %s (default: all). --idle-seconds: 1..600 (default 10).\n"
                         "--verbose keeps the standard error of the programs it starts.\n",
                         qPrintable(groups.join(QLatin1Char(','))));
            return 2;
        }
    }
    tunables().statusIntervalMs = 600000;  // no polls in the middle of a measurement
    const QString loadBefore = loadAverage();
    const auto started = Clock::now();
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    auto fail = [](const char* what) {
        std::fprintf(stderr, "bench_table: %s failed\n", what);
        return 1;
    };
    QList<Row> rows;
    QStringList notes;
    auto trips = [](const SequenceFigures& f) {
        return QStringLiteral("%1 exchanges replayed raw, %2 ms each").arg(f.trips).arg(num(f.rtt, 3));
    };
    auto withConnect = [](const SequenceFigures& f) {
        return QStringLiteral("connect + %1 exchanges replayed raw").arg(f.trips);
    };

    if (only.contains(QStringLiteral("trips"))) {
        progress("round trips (raw socket pair, raw to the box, through the engine)");
        const Spread pair = spread(socketPairTrips(5000));
        // Raw and through the engine in turns, ten blocks each, so that both
        // see the same load of a shared machine; with the CPU time of this
        // thread per exchange (warm-ups included on both sides).
        std::vector<double> rawAll, linkAll;
        double rawCpu = 0, linkCpu = 0;
        int rawCount = 0, linkCount = 0;
        {
            Box box;
            if (!startBox(box, 0))
                return fail("starting the simulated box");
            for (int block = 0; block < 10; ++block) {
                double c0 = threadCpuMs();
                const std::vector<double> r = rawTrips(box, 300);
                rawCpu += threadCpuMs() - c0;
                rawCount += 330;
                Engine e;
                if (!e.connectAndRead(box.port))
                    return fail("connecting to the simulated box");
                c0 = threadCpuMs();
                const std::vector<double> l = engineTrips(e, 300);
                linkCpu += threadCpuMs() - c0;
                linkCount += 330;
                if (r.empty() || l.empty())
                    return fail("the round trips");
                rawAll.insert(rawAll.end(), r.begin(), r.end());
                linkAll.insert(linkAll.end(), l.begin(), l.end());
            }
        }
        const Spread raw = spread(rawAll), link = spread(linkAll);
        if (pair.median <= 0 || raw.median <= 0 || link.median <= 0)
            return fail("the round trips");
        auto ms3 = [](const Spread& s) {
            return num(s.median, 3) + QStringLiteral(" / ") + num(s.p95, 3) + QStringLiteral(" ms");
        };
        auto cpu = [](double ms, int n) { return QStringLiteral("; CPU %1 ms each").arg(num(ms / n, 4)); };
        rows << Row{QStringLiteral("link round trip, TcpLink + engine to the box (median / p95 of 3000)"),
                    ms3(link) + cpu(linkCpu, linkCount),
                    ms3(raw) + QStringLiteral(" raw to the same box") + cpu(rawCpu, rawCount),
                    ratioText(link.median / raw.median), QStringLiteral("≤ 1.15"),
                    metText(link.median <= 1.15 * raw.median)};
        rows << Row{QStringLiteral("raw round trip to the box, plain socket (median / p95 of 3000)"), ms3(raw),
                    ms3(pair) + QStringLiteral(" raw socket pair"), ratioText(raw.median / pair.median), {}, {}};
    }

    if (only.contains(QStringLiteral("readout"))) {
        progress("read-out");
        const auto r0 = measureReadOut(0, 21);
        const auto r1 = measureReadOut(1, 11);
        if (!r0 || !r1)
            return fail("the read-out");
        rows << sequenceRow(QStringLiteral("read-out at connect, median of %1").arg(r0->runs), *r0, withConnect(*r0),
                            QStringLiteral("≤ 1.2"), 1.2);
        rows << sequenceRow(QStringLiteral("read-out at connect, box latency 1 ms, median of %1").arg(r1->runs), *r1,
                            withConnect(*r1));
    }

    if (only.contains(QStringLiteral("upload"))) {
        progress("upload");
        const auto u0 = measureUpload(0, 7, false);
        const auto u1 = measureUpload(1, 3, false);
        const auto paced = measureUpload(0, 1, true);
        if (!u0 || !u1 || !paced)
            return fail("the upload");
        rows << sequenceRow(QStringLiteral("upload of 4 windows without the box's pauses, median of %1").arg(u0->runs),
                            *u0, trips(*u0), QStringLiteral("≤ 1.2"), 1.2);
        rows << sequenceRow(QStringLiteral("upload, box latency 1 ms, without pauses, median of %1").arg(u1->runs), *u1,
                            trips(*u1));
        rows << sequenceRow(QStringLiteral("upload with the box's pauses (what an installer waits)"), *paced,
                            trips(*paced) + QStringLiteral(" + ") + num(paced->pauses, 0) + QStringLiteral(" ms pauses"));
    }

    if (only.contains(QStringLiteral("settings"))) {
        progress("a burst of settings");
        const auto b = measureSettingBurst(1000, 7);
        if (!b)
            return fail("the burst of settings");
        rows << Row{QStringLiteral("burst of %1 settings, one per pass of the event loop as a drag sends them, median "
                                   "of %2")
                        .arg(b->settings)
                        .arg(b->runs),
                    num(b->measured, 1) + QStringLiteral(" ms"),
                    num(b->floor, 1) + QStringLiteral(" ms (the same packets written back to back raw, answers read "
                                                      "meanwhile)"),
                    ratioText(b->ratio), {}, {}};
    }

    if (only.contains(QStringLiteral("firmware"))) {
        progress("firmware");
        const QString image = dir.filePath(QStringLiteral("large.BIN"));
        if (!test::writeFile(image, test::firmwareBytes(0x60000)))
            return fail("writing the firmware image");
        const auto f0 = measureFirmware(0, 7, image);
        const auto f1 = measureFirmware(1, 1, image);
        if (!f0 || !f1)
            return fail("the firmware transfer");
        rows << sequenceRow(
            QStringLiteral("firmware 0x60000 bytes, median of %1 (ratio: median of each run against its own floor)")
                .arg(f0->runs),
            *f0, trips(*f0), QStringLiteral("≤ 1.2"), 1.2);
        rows << sequenceRow(QStringLiteral("firmware 0x60000 bytes, box latency 1 ms, 1 run"), *f1, trips(*f1));
    }

    if (only.contains(QStringLiteral("scan"))) {
        progress("scan of a /24 of 127.0.0.0/8 with 20 boxes among 254 addresses");
        BoxFleet boxes;
        if (!boxes.start("127.0.77.10", 20, 0))
            return fail("starting 20 simulated boxes");
        const QByteArray port = QByteArray::number(boxes.port);
        const auto f = measureFleet(
            [&](bool one) {
                return QList<QByteArray>{"scan", one ? QByteArray("127.0.77.10") : QByteArray("127.0.77.0/24"), "--port", port};
            },
            254, 64, "127.0.77.", 5);
        if (!f)
            return fail("the scan");
        rows << Row{QStringLiteral("scan of 127.0.77.0/24, 20 boxes among 254 addresses, 64 at a time (median of %1; "
                                   "%2 boxes listed)")
                        .arg(f->runs)
                        .arg(f->found),
                    num(f->measured, 0) + QStringLiteral(" ms"),
                    num(f->floor, 0) + QStringLiteral(" ms (scan of one box's address, %1 ms, × 4)").arg(num(f->one, 0)),
                    ratioText(f->measured / f->floor), QStringLiteral("≤ 1.3"),
                    metText(f->found == 20 && f->measured <= 1.3 * f->floor)};
    }

    if (only.contains(QStringLiteral("fleet"))) {
        progress("backup --hosts of 200 simulated boxes, 32 at a time");
        BoxFleet boxes;
        if (!boxes.start("127.0.78.1", 200, 5))
            return fail("starting 200 simulated boxes");
        QFile all(dir.filePath(QStringLiteral("hosts-200"))), one(dir.filePath(QStringLiteral("hosts-1")));
        if (!all.open(QIODevice::WriteOnly) || !one.open(QIODevice::WriteOnly))
            return fail("writing the hosts files");
        for (int i = 1; i <= 200; ++i)
            all.write(QStringLiteral("127.0.78.%1:%2\n").arg(i).arg(boxes.port).toUtf8());
        one.write(QStringLiteral("127.0.78.1:%1\n").arg(boxes.port).toUtf8());
        all.close();
        one.close();
        if (!QDir().mkpath(dir.filePath(QStringLiteral("backups"))))
            return fail("making the folder of the backups");
        const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("backups")));
        const auto f = measureFleet(
            [&](bool single) {
                return QList<QByteArray>{"--jobs", "32", "backup", "--hosts",
                                         QFile::encodeName(single ? one.fileName() : all.fileName()), out};
            },
            200, 32, "ok ", 3);
        if (!f)
            return fail("the backup of 200 boxes");
        rows << Row{QStringLiteral("backup --hosts of 200 boxes, --jobs 32, box latency 5 ms (median of %1; %2)")
                        .arg(f->runs)
                        .arg(QString::fromUtf8(f->summary)),
                    num(f->measured, 0) + QStringLiteral(" ms"),
                    num(f->floor, 0) + QStringLiteral(" ms (backup of one box, %1 ms, × 7)").arg(num(f->one, 0)),
                    ratioText(f->measured / f->floor), QStringLiteral("≤ 1.3"),
                    metText(f->found == 200 && f->measured <= 1.3 * f->floor)};
        rows << Row{QStringLiteral("peak memory of morvex-cli in that backup of 200 boxes (maxrss)"),
                    num(f->peakMiB, 1) + QStringLiteral(" MiB"), QStringLiteral("–"), QStringLiteral("–"),
                    QStringLiteral("≤ 100 MiB"), metText(f->peakMiB <= 100)};
    }

    std::optional<StartPair> start;
    if (only.contains(QStringLiteral("start")) || only.contains(QStringLiteral("idle"))) {
        // The idle row's memory is held against the bare window too.
        progress("start-up and peak memory (window and bare window, offscreen)");
        start = measureStart(only.contains(QStringLiteral("start")) ? 7 : 1, dir.filePath(QStringLiteral("config")));
        if (!start)
            return fail("the start-up");
    }
    if (only.contains(QStringLiteral("start"))) {
        rows << Row{QStringLiteral("start-up, exec to window shown and painted (offscreen, median of %1)").arg(start->runs),
                    num(start->ms, 0) + QStringLiteral(" ms"),
                    num(start->bareMs, 0) + QStringLiteral(" ms bare Qt window, 13 tabs"),
                    ratioText(start->ms / start->bareMs), QStringLiteral("≤ 2"), metText(start->ms <= 2 * start->bareMs)};
        rows << Row{QStringLiteral("peak memory at window shown (maxrss, median of %1)").arg(start->runs),
                    num(start->peakMiB, 1) + QStringLiteral(" MiB"),
                    num(start->barePeakMiB, 1) + QStringLiteral(" MiB bare Qt window, 13 tabs"),
                    ratioText(start->peakMiB / start->barePeakMiB), QStringLiteral("≤ 1.5"),
                    metText(start->peakMiB <= 1.5 * start->barePeakMiB)};
    }

    if (only.contains(QStringLiteral("idle"))) {
        progress("idle CPU while connected");
        const auto idle = measureIdle(idleSeconds, dir.filePath(QStringLiteral("config")));
        if (!idle)
            return fail("the idle measurement");
        rows << Row{QStringLiteral("idle CPU of the window connected, after read-out, over %1 s").arg(num(idle->seconds, 0)),
                    num(idle->cpuPercent, 3) + QStringLiteral(" % of a core"),
                        QStringLiteral("bare Qt window %1 %; the box %2 %; utime+stime of the window %3 %")
                        .arg(num(idle->bareCpuPercent, 3), num(idle->boxCpuPercent, 3), num(idle->statCpuPercent, 2)),
                    QStringLiteral("–"), QStringLiteral("< 0.5 %"), metText(idle->cpuPercent < 0.5)};
        rows << Row{QStringLiteral("peak memory connected, after read-out and idle (VmHWM)"),
                    num(idle->peakMiB, 1) + QStringLiteral(" MiB"),
                    num(start->barePeakMiB, 1) + QStringLiteral(" MiB bare Qt window, 13 tabs"),
                    ratioText(idle->peakMiB / start->barePeakMiB), QStringLiteral("≤ 1.5"),
                    metText(idle->peakMiB <= 1.5 * start->barePeakMiB)};
        notes << QStringLiteral("The window had read its settings %1 ms after exec in the idle run.").arg(num(idle->readMs, 0));
    }

    const double totalSeconds = msSince(started) / 1000;
    const QString loadAfter = loadAverage();
    printTable(rows);
    std::printf("\nFloors: the raw socket pair is two threads of one process sending 512-byte blocks back and forth "
                "over TCP on 127.0.0.1 (blocking sockets, Nagle off). The raw round trip is the same exchange from a "
                "plain socket to the simulated box (an identity read), so it holds the box's own answer time. A "
                "sequence's floor replays its exchanges (as many as the tool put on the wire) as identity reads on "
                "a plain socket to the same box right after each run through the tool, timed as a whole (with the "
                "TCP connect for the read-out; plus the pauses the protocol demands for the paced upload): median "
                "of the runs, and the ratio is the median of each run against its own replay, so both sides see "
                "the same load. Beside them the median of one exchange, through the tool and raw, which leaves out "
                "the stalls of a shared machine. The burst's floor writes the packets the tool sent back to back on a plain "
                "socket to the same box while another thread reads the answers. Latency rows: the box holds every "
                "reply 1 ms. %s\n",
                qPrintable(notes.join(QLatin1Char(' '))));

    struct sysinfo si {};
    ::sysinfo(&si);
    std::printf("\nMachine: %s, %d cores, %.1f GiB memory, %s, Qt %s (run time %s). Ran %s UTC in %.0f s; load "
                "average before %s, after %s.\n",
                qPrintable(cpuModel()), int(::sysconf(_SC_NPROCESSORS_ONLN)),
                double(si.totalram) * si.mem_unit / (1024.0 * 1024 * 1024), qPrintable(QSysInfo::prettyProductName()),
                QT_VERSION_STR, qVersion(),
                qPrintable(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm"))), totalSeconds,
                qPrintable(loadBefore), qPrintable(loadAfter));
    return 0;
}
