// Connect-and-read-out and upload of a 4-window warp/blend box over TCP on
// 127.0.0.1, each next to its floor measured in the same run: the number of
// round trips times the raw round trip, plus the pauses the protocol itself
// demands (20 ms upload pauses, 300 ms per paced read-out reply).
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "bench/BenchUtil.h"
#include "tests/support/SimThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

using namespace mx;
using mx::bench::median;
using mx::bench::rawRoundTripMs;

namespace {

class QuietUi : public SessionUi {
public:
    void showMessage(MsgKind, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

// Mean time to open a TCP connection to the box.
double rawConnectMs(quint16 port, int n)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        s.waitForConnected(3000);
        s.abort();
    }
    return double(t.nsecsElapsed()) / 1e6 / n;
}

// An engine with a silent front end that counts the packets it sends.
struct CountingSession {
    Session s;
    QuietUi ui;
    int sent = 0;
    CountingSession()
    {
        s.setUi(&ui);
        s.resetAllWindows();
        QObject::connect(&s, &Session::packetSent, [this] { ++sent; });
    }
    void connectAndRead(quint16 port)
    {
        s.connectTcp(QStringLiteral("127.0.0.1"), port);
        s.waitUntil([this] { return s.linkUp(); }, 5000);
        s.waitIdle(60000);
    }
};

struct ReadOutFigures {
    double rtt = 0, connect = 0, readOut = 0, floor = 0;
    int trips = 0;
};

// Median of 21 connect-and-read-outs against a box that holds every reply delayMs.
ReadOutFigures measureReadOut(int delayMs)
{
    SimThread sim([delayMs](BoxSim& b) {
        b.setModelFlags(0x14);
        b.setPatternFill(true);
        BoxSim::Faults f;
        f.delayMs = delayMs;
        b.setFaults(f);
    });
    ReadOutFigures f;
    f.rtt = rawRoundTripMs(sim.port(), delayMs ? 30 : 200);
    f.connect = rawConnectMs(sim.port(), 50);
    CountingSession c;
    QElapsedTimer t;
    QList<double> times;
    for (int i = 0; i < 21; ++i) {
        c.sent = 0;
        t.start();
        c.connectAndRead(sim.port());
        times << double(t.nsecsElapsed()) / 1e6;
        f.trips = c.sent;
        c.s.disconnectLink();
        QCoreApplication::processEvents();
    }
    f.readOut = median(times);
    f.floor = f.connect + f.trips * f.rtt;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tunables().statusIntervalMs = 600000;  // no polls in the middle of a measurement

    for (int delay : {0, 1}) {
        const ReadOutFigures f = measureReadOut(delay);
        std::printf("connect and read-out, box latency %d ms: %8.2f ms   floor %8.2f ms (connect %.3f + %d round "
                    "trips of %.3f ms)   ratio %.2f\n",
                    delay, f.readOut, f.floor, f.connect, f.trips, f.rtt, f.readOut / f.floor);
    }

    SimThread sim([](BoxSim& b) {
        b.setModelFlags(0x14);
        b.setPatternFill(true);
    });
    const double rtt = rawRoundTripMs(sim.port(), 200);
    CountingSession c;
    Session& s = c.s;
    c.connectAndRead(sim.port());

    // Upload: 4 windows of warp, grid, blend and the rest, then the apply,
    // the re-identify and the paced read-back.
    c.sent = 0;
    QElapsedTimer t;
    t.start();
    s.startUpload();
    s.waitIdle(120000);
    const double upload = double(t.nsecsElapsed()) / 1e6;
    const int uploadTrips = c.sent;
    const int warpPauses = 4 * 13;  // after every warp piece
    const int commitPauses = 3;     // before every commit but the first
    const int pacedReplies = 25;    // the read-back: identify and read-out, 300 ms each
    const double pauses = (warpPauses + commitPauses) * tunables().uploadPaceMs + pacedReplies * tunables().readoutPaceMs;
    const double uploadFloor = uploadTrips * rtt + pauses;
    std::printf("upload of 4 windows:   %8.1f ms   floor %8.1f ms (%d round trips of %.3f ms + %.0f ms pauses)   "
                "ratio %.2f\n",
                upload, uploadFloor, uploadTrips, rtt, pauses, upload / uploadFloor);
    s.disconnectLink();
    return 0;
}
