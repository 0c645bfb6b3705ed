// Firmware transfer of a 0x60000-byte (large, multi-channel) image over TCP
// on 127.0.0.1, next to its floor measured in the same run: the packets of
// the transfer (probe, begin, 1536 chunks, end) times the raw round trip.
// Target: at most 1.2 times the floor.
#include "bench/BenchUtil.h"
#include "protocol/Firmware.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tests/support/FirmwareImages.h"
#include "tests/support/SimThread.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace mx;

namespace {

class QuietUi : public SessionUi {
public:
    void showMessage(MsgKind kind, const QString& text) override
    {
        if (kind != MsgKind::Info)
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tunables().statusIntervalMs = 600000;  // no polls in the middle of a measurement

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.BIN"));
    const QByteArray image = test::firmwareBytes(0x60000);
    if (!test::writeFile(path, image))
        return 1;
    // A box of the class without blending, so connecting reads little.
    SimThread sim([](BoxSim& b) {
        b.setModelFlags(0x41);
        b.setRecording(false);
    });

    QList<double> transfers, floors, ratios, rtts;
    int trips = 0;
    for (int run = 0; run < 11; ++run) {
        Session s;
        QuietUi ui;
        s.setUi(&ui);
        int sent = 0;
        QObject::connect(&s, &Session::packetSent, [&sent] { ++sent; });
        // The raw round trip right before the transfer, on the same box.
        const double before = bench::rawRoundTripMs(sim.port(), 300);
        s.connectTcp(QStringLiteral("127.0.0.1"), sim.port());
        if (!s.waitUntil([&s] { return s.linkUp(); }, 5000) || !s.waitIdle(60000)) {
            std::fprintf(stderr, "cannot connect to the simulated box\n");
            return 1;
        }
        FirmwareTransfer& fw = s.firmware();
        double ms = 0;
        QElapsedTimer t;
        QObject::connect(&fw, &FirmwareTransfer::finished, [&] { ms = double(t.nsecsElapsed()) / 1e6; });
        sent = 0;
        t.start();
        if (fw.start(path) != FirmwareTransfer::StartResult::Started ||
            !s.waitUntil([&fw] { return !fw.running(); }, 120000) || fw.outcome() != FirmwareTransfer::Outcome::Done) {
            std::fprintf(stderr, "the transfer failed\n");
            return 1;
        }
        trips = sent - 1;  // every packet until the box confirmed the sums, but the unanswered reboot
        s.waitUntil([&s] { return !s.linkUp(); }, 5000);  // the box reboots
        // And right after it: the load of the machine changes while we run.
        const double rtt = (before + bench::rawRoundTripMs(sim.port(), 300)) / 2;
        transfers << ms;
        rtts << rtt;
        floors << trips * rtt;
        ratios << ms / (trips * rtt);
    }
    const double transfer = bench::median(transfers);
    std::printf("firmware transfer of 0x60000 bytes: %8.1f ms   floor %8.1f ms (%d round trips of %.3f ms)   "
                "ratio %.2f (median of %d runs, each against its own floor; target at most 1.20); "
                "%.1f us per chunk against %.1f us raw\n",
                transfer, bench::median(floors), trips, bench::median(rtts), bench::median(ratios), int(ratios.size()),
                transfer * 1000 / trips, bench::median(rtts) * 1000);
    return 0;
}
