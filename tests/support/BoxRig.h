#pragma once
// The real window connected over TCP to a simulated box on a thread of its
// own, with what reached the box at hand for checks of the bytes on the wire.
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"
#include "support/Wire.h"

#include <QtTest>

#include <functional>

namespace mx::test {

struct BoxRig {
    SimThread sim;
    GuiHarness h;
    int sent = 0;  // packets the window has sent since the last clear

    explicit BoxRig(const std::function<void(BoxSim&)>& setup, bool connect = true) : sim(setup)
    {
        QObject::connect(&h.session(), &Session::packetSent, &h.main(), [this] { ++sent; });
        if (connect)
            h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
    }
    explicit BoxRig(uint8_t flags) : BoxRig([flags](BoxSim& s) { s.setModelFlags(flags); }) {}

    Session& s() { return h.session(); }
    // Read out, no dialogue running and every packet sent has reached the box.
    bool settled()
    {
        return QTest::qWaitFor([this] { return s().linkUp() && s().store.firmwareVersion != 0; }, 10000) &&
               s().waitIdle(10000) && QTest::qWaitFor([this] { return sim.receivedCount() == sent; }, 10000);
    }
    bool clear()
    {
        const bool ok = settled();
        sim.clearLog();
        sent = 0;
        return ok;
    }
    // Settled, page `index` shown, its entry answered, and the log cleared.
    bool onPage(int index)
    {
        if (!settled())
            return false;
        h.showPage(index);
        return clear();
    }
    // The setting commands the box has received, as their twelve characters.
    QList<QByteArray> settings() const
    {
        QList<QByteArray> out;
        for (const QByteArray& p : sim.receivedWithCode(cmd::Setting))
            out << p.mid(8, 12);
        return out;
    }
    // The codes of what the box received, status requests left out.
    QList<uint32_t> codes() const
    {
        QList<uint32_t> out;
        for (const QByteArray& p : sim.received())
            if (codeOf(p) != cmd::StatusPoll)
                out << codeOf(p);
        return out;
    }
};

} // namespace mx::test
