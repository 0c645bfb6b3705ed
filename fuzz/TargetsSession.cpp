// The fuzz targets of the dialogue engine: a Session with a front end that
// shows nothing, on an in-memory link whose replies take the hand-over of
// the real links (queued in order, handed over when the event loop runs). The input
// chooses the box (kind, link, model), where the dialogue starts, and then a
// sequence of replies, expired bounds, polls and user actions.
#include "fuzz/Targets.h"

#include "link/ReaderLink.h"
#include "model/SettingsFile.h"
#include "protocol/BlendChains.h"
#include "protocol/Firmware.h"
#include "protocol/FirmwareUi.h"
#include "protocol/K306.h"
#include "protocol/Session.h"
#include "protocol/SystemChains.h"
#include "protocol/Tunables.h"
#include "protocol/WarpChains.h"
#include "tools/boxsim/BoxSim.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>

namespace mx::fuzz {

namespace {

// ------------------------------------------------------------------ input

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_p(data), m_n(size) {}
    bool empty() const { return m_i >= m_n; }
    size_t left() const { return m_n - m_i; }
    uint8_t byte() { return m_i < m_n ? m_p[m_i++] : 0; }
    uint16_t u16()
    {
        const uint16_t lo = byte();
        return uint16_t(lo | (byte() << 8));
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    // Up to n bytes into out (what is missing stays as it is); returns the count.
    size_t take(uint8_t* out, size_t n)
    {
        n = std::min(n, left());
        std::memcpy(out, m_p + m_i, n);
        m_i += n;
        return n;
    }
    QByteArray rest()
    {
        QByteArray r(reinterpret_cast<const char*>(m_p + m_i), int(left()));
        m_i = m_n;
        return r;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_i = 0;
};

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// ------------------------------------------------------------------ the link

// A link without a device: what is sent is kept (and, while the box is
// live, answered by the simulated box); replies are handed over exactly as
// the readers of the real links hand theirs, queued to the main thread.
class FuzzLink : public ReaderLink {
public:
    FuzzLink(Kind kind, int replySize) : m_kind(kind), m_replySize(replySize) { setUp(true); }
    ~FuzzLink() override { stopReader(); }

    Kind kind() const override { return m_kind; }
    bool send(const uint8_t* transmitBuffer) override
    {
        if (!isOpen())
            return false;
        std::memcpy(last, transmitBuffer + 1, sizeof last);
        ++sends;
        if (failSends > 0 && --failSends == 0) {
            postDown(session(), QStringLiteral("write failed"));
            return false;
        }
        if (box && live > 0) {
            --live;
            answer();
        }
        return true;
    }
    void close() override { stopReader(); }

    // The simulated box answers the last packet sent.
    void answer()
    {
        if (!box)
            return;
        const QList<QByteArray> replies =
            box->respond(QByteArray(reinterpret_cast<const char*>(last), int(sizeof last)));
        for (const QByteArray& r : replies)
            deliver(r);
    }
    void deliver(const QByteArray& reply)
    {
        postPacket(session(), m_replySize < reply.size() ? reply.left(m_replySize) : reply);
    }
    void drop() { postDown(session(), QStringLiteral("the box went away")); }
    int replySize() const { return m_replySize; }
    uint32_t lastCode() const { return get32(last + 4); }

    uint8_t last[kTcpPacketSize] = {};
    int sends = 0;
    int failSends = 0;  // the n-th send from now fails and takes the link down
    int live = 0;       // so many sends are answered at once by the box
    BoxSim* box = nullptr;

private:
    Kind m_kind;
    int m_replySize;
};

// ------------------------------------------------------------------ the front end

class Harness;

// Shows nothing; a message box may spin the event loop, as a modal box does,
// with the next reply of the input arriving behind it.
class FuzzUi : public SessionUi, public FirmwareUi, public K306Ui {
public:
    void showMessage(MsgKind, const QString& text) override;
    bool activePageHasShow() override { return pageShow; }
    void runActivePageShow() override;
    bool messageOpen() override { return depth > 0; }
    FirmwareUi* firmwareUi() override { return this; }
    bool diagnostics() override { return diag; }
    bool checkOnly() override { return checkOnlyTicked; }

    Harness* h = nullptr;
    bool modal = false;
    bool pageShow = false;
    bool diag = false;
    bool checkOnlyTicked = false;
    int depth = 0;
    int messages = 0;
};

// ------------------------------------------------------------------ set-up shared by all runs

// Time is driven by the input: no bound runs out and no poll happens by
// itself; pauses are zero so their continuations run at once.
void tuneOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Tunables& t = tunables();
    t.statusIntervalMs = 1000000;
    t.replyBoundMs = 1000000;
    t.applyBoundMs = 1000000;
    t.firmwareBoundMs = 1000000;
    t.readoutPaceMs = 0;
    t.uploadPaceMs = 0;
    t.holdShortMs = 0;
    t.holdLongMs = 0;
    t.disconnectWaitMs = 0;
    t.closeWaitMs = 0;
    t.exitBoundMs = 0;
    t.probeRetryMs = 0;
}

// Firmware files of every form, written once.
struct FirmwareFiles {
    QTemporaryDir dir;
    QStringList paths;
    FirmwareFiles()
    {
        auto bytes = [](int size, int seed) {
            QByteArray b(size, '\0');
            for (int i = 0; i < size; ++i)
                b[i] = char((i * 7 + i / 256 * 13 + seed) & 0xFF);
            return b;
        };
        auto write = [this](const QString& name, const QByteArray& data) {
            const QString path = dir.filePath(name);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(data);
            paths << path;
        };
        QByteArray loader = bytes(700, 1);
        std::memcpy(loader.data(), kLoaderHeader, 4);
        write(QStringLiteral("loader.bin"), loader);
        QByteArray combined = bytes(900, 2) + bytes(600, 3) + QByteArray(16, '\0');
        std::memcpy(combined.data() + combined.size() - 16, "TLX", 3);
        combined[combined.size() - 12] = char(600 & 0xFF);
        combined[combined.size() - 11] = char(600 >> 8);
        write(QStringLiteral("combined.BIN"), combined);
        write(QStringLiteral("short.bin"), bytes(100, 6));   // refused: no loader header
        write(QStringLiteral("image.txt"), bytes(100, 7));   // refused: not a .bin
        paths << dir.filePath(QStringLiteral("missing.bin"));
        write(QStringLiteral("standard.bin"), bytes(int(kStandardImageSize), 4));
        write(QStringLiteral("large.bin"), bytes(int(kLargeImageSize), 5));
    }

    // The full-size images cost a millisecond and more to read and sum:
    // one choice in eight, so that the cheap starts make most of the runs.
    const QString& pick(uint8_t arg) const
    {
        constexpr int kSmall = 5;
        if ((arg & 0xE0) == 0xE0)
            return paths[kSmall + (arg & 1)];
        return paths[arg % kSmall];
    }
};

FirmwareFiles& firmwareFiles()
{
    static FirmwareFiles f;
    return f;
}

// Steps that the kind-3 and kind-1 handlers run without a registered step.
bool handlerStep(uint32_t step)
{
    return step == 991 || step == k306::kStatusStep || step == k306::kPanelStep || (step >= 254 && step <= 257);
}

// Reply codes worth trying besides the echo of the last command.
constexpr uint32_t kReplyCodes[] = {
    reply::Status,        reply::Applied,        reply::CornerX,       reply::CornerY,      cmd::Identify,
    cmd::ReadIdentity,    cmd::ReadStatus,       cmd::ReadPicture,     cmd::ReadWall,       cmd::ReadPip,
    cmd::ReadEdid,        cmd::ReadBlendEdges,   cmd::ReadBlendColour, cmd::ReadBlendOffset, cmd::ReadBlendCorners,
    cmd::ReadEdgeMask,    cmd::ReadWarpHalf,     cmd::ReadWarpTypes,   cmd::PrepareWarpRead, cmd::ReadGridLevels,
    cmd::K306Read,        cmd::FwProbe,          cmd::FwMainEnd,       cmd::FwLoaderEnd,    cmd::FwLargeEnd,
    cmd::WarpPointX,      cmd::WarpPointY,       cmd::SelectWindow,    cmd::Setting,        cmd::BlockCommit,
};

// ------------------------------------------------------------------ one run

class Harness {
public:
    Harness(Input& in) : m_in(in) {}

    // Header: kind and link, model, front end, then the box and the start.
    void open(bool forLoad)
    {
        const uint8_t a = m_in.byte();
        static const int kinds[] = {0, 0, 1, 3};
        m_kind = kinds[a & 3];
        const bool usb = (a & 4) || m_kind == 1;  // kind 1 is a USB family
        static const int usbSizes[] = {64, 512, 1024, 33};
        const int replySize = usb ? usbSizes[(a >> 3) & 3] : kTcpPacketSize;
        ui.modal = a & 0x20;
        ui.pageShow = a & 0x40;
        ui.diag = a & 0x80;
        const uint8_t flags = m_in.byte();
        ui.checkOnlyTicked = flags & 1;
        ui.h = this;

        box = std::make_unique<BoxSim>();
        box->setRecording(false);
        box->setModelFlags(m_in.byte());
        if (m_kind == 3)
            box->setK306(true);
        if (m_kind == 1)
            box->setFirmwareOnly(true);
        box->setChannelMask(uint8_t(flags >> 4));

        session = std::make_unique<Session>();
        session->setUi(&ui);
        session->k306().setUi(&ui);
        m_usb = usb;
        m_replySize = replySize;
        connectLink((flags >> 1) & 7);  // the first few commands answered at once
        session->store.setModelFlags(box->modelFlags());
        drain();
        if (!forLoad)
            start();
        check();
    }

    // Where the dialogue starts.
    void start()
    {
        Session& s = *session;
        const uint8_t how = m_in.byte();
        const uint8_t arg = m_in.byte();
        static const std::vector<uint32_t> steps = s.registeredSteps();
        switch (how % 12) {
        case 0:  // the identity chain the connect started
            break;
        case 1:  // any registered step, waiting for its reply
            s.setStep(steps[arg % steps.size()]);
            break;
        case 2:  // any registered step, run at once
            s.setStep(steps[arg % steps.size()]);
            s.enterHandlerDirectly();
            break;
        case 3:
            s.setStep(0);
            s.startUpload();
            break;
        case 4:
            s.setStep(0);
            maintenance::loadProfile(s, arg % 11);
            break;
        case 5:
            s.setStep(0);
            if (arg & 1)
                maintenance::resetAll(s);
            else
                maintenance::factoryReset(s);
            break;
        case 6: {
            s.setStep(0);
            s.firmware().start(firmwareFiles().pick(arg));
            break;
        }
        case 7:
            s.setStep(arg & 0x80 ? k306::kStatusStep : 0);
            s.k306().sendPanelSetting("EDS", arg & 0x3F);
            break;
        case 8:
            s.setStep(0);
            s.store.activeWindow = arg & 7;
            if (arg & 0x10)
                s.warp().enterRawGrid();
            else if (arg & 0x20)
                s.warp().chooseMode(uint8_t(arg >> 6) + 1);
            else
                s.warp().startPageEntry();
            break;
        case 9:
            s.setStep(0);
            s.store.activeWindow = arg & 7;
            if (arg & 0x10)
                startBlend1Entry(s);
            else
                startBlendReset(s, BlendReset((arg >> 5) % 7));
            break;
        case 10:
            s.setStep(arg & 0x80 ? 2021 : 0);
            s.selectWindow(arg & 7);
            break;
        case 11:  // the kind-3 handler's own steps
            if (m_kind == 3)
                s.setStep(arg & 1 ? 991 : k306::kStatusStep);
            break;
        }
    }

    // One operation of the input.
    void step()
    {
        const uint8_t op = m_in.byte();
        const bool batch = op & 0x80;  // leave the reply queued behind the next ones
        FuzzLink* const l = link();
        if (!l && (op & 7) != 4 && (op & 7) != 6) {
            // Nothing to answer on a closed link: the user connects again.
            connectLink(0);
            drain();
            check();
            return;
        }
        switch (op & 7) {
        case 0: {  // the box answers the last command, maybe with one byte changed
            if (op & 0x08)
                m_flip = {m_in.u16(), m_in.byte()};
            else
                m_flip = {0, 0};
            answerLast();
            break;
        }
        case 1:
            l->deliver(build(l->lastCode()));
            break;
        case 2:
            l->deliver(build(kReplyCodes[m_in.byte() % std::size(kReplyCodes)]));
            break;
        case 3: {  // bytes as they come, of any length
            QByteArray r(1 + (op >> 3 & 0x0F) * 34, '\0');
            if (op & 0x40)
                r.resize(m_replySize);
            m_in.take(reinterpret_cast<uint8_t*>(r.data()), size_t(r.size()));
            l->deliver(r);
            break;
        }
        case 4:  // time passes; with bit 3 the bound on the wait runs out
            pass();
            if (op & 0x08)
                session->expireBoundNow();
            break;
        case 5:  // the poll timer
            QMetaObject::invokeMethod(&session->statusTimer(), "timeout");
            break;
        case 6:
            userAction(op >> 3);
            break;
        case 7:  // the box answers the next commands at once
            l->live = m_in.byte() & 0x3F;
            break;
        }
        if (!batch)
            drain();
        check();
    }

    void run()
    {
        int ops = 0;
        while (!m_in.empty() && ops++ < 4000)
            step();
        pass();
        check();
    }

    // Handles what was handed over (the queued hand-over of the links).
    void drain() { QCoreApplication::sendPostedEvents(); }

    // Time passes: the hand-overs, then the timers that are due (the
    // zero-time ones: continuations, the probe's retry).
    void pass()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // A message box of the front end: replies keep arriving behind it.
    void whileMessageOpen()
    {
        if (m_in.empty())
            return;
        ++ui.depth;
        m_flip = {0, 0};
        if (FuzzLink* l = link()) {
            if (m_in.byte() & 1)
                answerLast();
            else
                l->deliver(build(l->lastCode()));
        }
        drain();
        --ui.depth;
    }

    // The page shown again runs its entry chain.
    void pageShown()
    {
        if (session)
            session->pageEntry(session->store.modelFlags & 0xB0);
    }

    void close()
    {
        session.reset();  // closes the link
        pass();
    }

    // A new link to the same box; `live` commands are answered at once.
    void connectLink(int live)
    {
        auto l = std::make_unique<FuzzLink>(m_usb ? Link::Kind::Usb : Link::Kind::Tcp, m_replySize);
        l->box = box.get();
        l->live = live;
        session->adoptLink(std::move(l), m_kind);
    }

    // The session's link (none once it was closed).
    FuzzLink* link() const { return static_cast<FuzzLink*>(session->link()); }

    std::unique_ptr<BoxSim> box;
    std::unique_ptr<Session> session;
    FuzzUi ui;

private:
    // The invariants that hold after every operation.
    void check()
    {
        Session& s = *session;
        static const std::vector<uint32_t> steps = s.registeredSteps();
        const uint32_t step = s.dialogueStep;
        fuzz::check(step == 0 || std::binary_search(steps.begin(), steps.end(), step) || handlerStep(step),
                    "replies: the step is not one of the engine's");
        fuzz::check(s.store.windows() >= 1 && s.store.windows() <= 4 && s.store.active() < 4,
                    "replies: window count or active window out of range");
        if (ui.depth == 0 && !s.linkUp())
            fuzz::check(step == 0, "replies: a step waits on a closed link");
        fuzz::check(s.refreshDepth == 0 || ui.depth > 0, "replies: a refresh guard left set");
    }

    QByteArray build(uint32_t code)
    {
        QByteArray r(m_replySize, '\0');
        auto* p = reinterpret_cast<uint8_t*>(r.data());
        if (r.size() >= 8) {
            put32(p, kReplyMagic);
            put32(p + 4, code);
        }
        // Byte 8 answers "yes" unless the input says otherwise; then
        // stretches of the input at chosen places.
        if (r.size() > 8)
            p[8] = 1;
        const uint8_t pieces = m_in.byte();
        for (int k = 0; k < (pieces & 7); ++k) {
            const int at = m_in.u16() % r.size();
            const size_t n = std::min<size_t>(m_in.byte() & 0x3F, size_t(r.size() - at));
            m_in.take(p + at, n);
        }
        return r;
    }

    void answerLast()
    {
        FuzzLink* const l = link();
        if (!l)
            return;
        const QList<QByteArray> replies =
            box->respond(QByteArray(reinterpret_cast<const char*>(l->last), int(sizeof l->last)));
        for (QByteArray r : replies) {
            if (m_flip.second && !r.isEmpty())
                r[m_flip.first % r.size()] = char(r[m_flip.first % r.size()] ^ m_flip.second);
            l->deliver(r);
        }
    }

    void userAction(uint8_t which)
    {
        Session& s = *session;
        const uint8_t arg = m_in.byte();
        switch (which % 12) {
        case 0:
            s.selectWindow(arg & 7);
            break;
        case 1:
            s.pageEntry(arg & 1);
            break;
        case 2:  // the buttons that start a transfer wait for the running step
            if (s.dialogueStep == 0)
                s.startUpload();
            break;
        case 3:
            maintenance::loadProfile(s, arg % 10);
            break;
        case 4:
            s.disconnectLink();
            break;
        case 5:
            if (FuzzLink* l = link())
                l->drop();
            break;
        case 6:
            if (FuzzLink* l = link())
                l->failSends = 1 + (arg & 3);
            break;
        case 7:
            s.k306().sendPanelSetting("OUE", arg);
            break;
        case 8:
            s.warp().move(WarpChains::Dir(arg & 3), 1 + (arg >> 2 & 3), WarpChains::Adjust((arg >> 4) % 3));
            break;
        case 9:
            s.sendSetting("BRI", int8_t(arg));
            break;
        case 10:
            if (s.dialogueStep == 0)
                s.firmware().start(firmwareFiles().pick(arg));
            break;
        case 11:
            maintenance::reboot(s);
            break;
        }
    }

    Input& m_in;
    int m_kind = 0;
    bool m_usb = false;
    int m_replySize = kTcpPacketSize;
    std::pair<uint16_t, uint8_t> m_flip{0, 0};
};

void FuzzUi::showMessage(MsgKind, const QString&)
{
    ++messages;
    if (modal && depth < 2 && h)
        h->whileMessageOpen();
}

void FuzzUi::runActivePageShow()
{
    if (h && depth < 2) {
        ++depth;
        h->pageShown();
        --depth;
    }
}

} // namespace

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "morvex-fuzz";
    static char* argv[] = {name, nullptr};
    // The plain event dispatcher: one pass through it is cheaper.
    qputenv("QT_NO_GLIB", "1");
    static QCoreApplication app(argc, argv);
}

// Input: the header of Harness::open and start, then operations (see step()).
int replies(const uint8_t* data, size_t size)
{
    ensureApp();
    tuneOnce();
    Input in(data, size);
    Harness h(in);
    h.open(false);
    h.run();
    h.close();
    return 0;
}

// Input: the header of Harness::open, one byte (bit 0: read from a real file
// through the bounded reader; bit 1: loaded offline, the tool taking the
// file's model; bits 2..7: replies the box gives at once), then the file.
int settingsLoad(const uint8_t* data, size_t size)
{
    ensureApp();
    tuneOnce();
    Input in(data, size);
    Harness h(in);
    h.open(true);
    Session& s = *h.session;
    const uint8_t how = in.byte();
    s.setStep(0);
    const QByteArray file = in.rest();
    h.link()->live = how >> 2;
    if (how & 2)
        s.disconnectLink();  // the offline path: the tool takes the file's model
    bool loaded;
    if (how & 1) {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.bsf"));
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size(),
              "settings load: temporary file");
        f.close();
        loaded = s.loadSettingsFile(path);
    } else {
        loaded = s.loadSettingsData(file);
    }
    SettingsFileHeader header;
    QString error;
    const bool valid = parseSettingsFile(file, &header, &error);
    check(!loaded || valid, "settings load: a refused file was loaded");
    if (loaded)
        check(s.store.windows() >= 1 && s.store.windows() <= 4, "settings load: window count out of 1..4");
    h.drain();
    h.close();
    return 0;
}

} // namespace mx::fuzz
