// The firmware transfer steps and their start.
#include "protocol/Firmware.h"

#include "protocol/FirmwarePackets.h"
#include "protocol/FirmwareUi.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"

#include <QDateTime>

namespace mx {

namespace {

constexpr int kProbeRetries = 5;  // the sixth empty answer ends the search

QString hex4(uint16_t v)
{
    return QString::asprintf("%04X", unsigned(v));
}

QString nowLine()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

} // namespace

FirmwareTransfer::FirmwareTransfer(Session& s) : m_s(s)
{
    for (uint32_t n = 201; n <= 205; ++n)
        s.registerStep(n, [this, n] { step(n, 0); });
    for (uint32_t n = 230; n <= 233; ++n)
        s.registerStep(n, [this, n] { step(n, 0); });
    for (uint32_t n = 250; n <= 253; ++n)
        s.registerStep(n, [this, n] { step(n, 0); });
    for (uint32_t n = 300; n <= 304; ++n)
        s.registerStep(n, [this, n] { step(n, 0); });

    m_probeRetry.setSingleShot(true);
    connect(&m_probeRetry, &QTimer::timeout, this, [this] {
        // The probe again, written over the previous one.
        if (!m_s.linkUp() || m_s.dialogueStep != 301)
            return;
        m_s.buf.setCode(cmd::FwProbe);
        m_s.sendPacket();
    });
    // A transfer cut short by the link or by a silent box ends here; the
    // controls come back (the watchdog's own message says why).
    auto stopped = [this] {
        m_probeRetry.stop();
        if (m_outcome != Outcome::Running)
            return;
        restoreControls(m_s.linkUp());
        finish(Outcome::Stopped);
    };
    connect(&s, &Session::linkClosed, this, stopped);
    connect(&s, &Session::watchdogExpired, this, stopped);
}

FirmwareTransfer::Outcome FirmwareTransfer::outcome() const { return m_outcome; }

bool FirmwareTransfer::running() const { return m_outcome == Outcome::Running; }

bool FirmwareTransfer::isKind0Step(uint32_t n)
{
    return (n >= 201 && n <= 205) || (n >= 230 && n <= 233) || (n >= 250 && n <= 253) || (n >= 300 && n <= 304);
}

bool FirmwareTransfer::isKind1Step(uint32_t n)
{
    return (n >= 201 && n <= 205) || (n >= 250 && n <= 257) || (n >= 300 && n <= 304);
}

uint32_t FirmwareTransfer::progressColour(int index)
{
    constexpr uint32_t kBlue = 0xD77800;
    if (index == 17)
        return 0x800080;
    if (index < 1 || index > 15)
        return kBlue;
    static constexpr uint32_t byBits[5] = {kBlue, 0x0000FF, 0x008000, 0xFFFF00, 0x00FFFF};
    int bits = 0;
    for (int i = index; i; i >>= 1)
        bits += i & 1;
    return byBits[bits];
}

QString FirmwareTransfer::doneText(qint64 elapsedMs)
{
    return QStringLiteral("Process Done!! [ ") + QString::number(elapsedMs / 1000) + QStringLiteral("s ]");
}

FirmwareUi& FirmwareTransfer::fui()
{
    static FirmwareUi none;
    FirmwareUi* f = m_s.ui().firmwareUi();
    return f ? *f : none;
}

// ------------------------------------------------------------------ progress

void FirmwareTransfer::setRange(qint64 size)
{
    m_min = -(size / 10);
    m_max = size + size / 10;
}

void FirmwareTransfer::showBar()
{
    fui().showProgress(int(m_min), int(m_max), int(m_pos), m_text);
    const qint64 span = m_max - m_min;
    emit progressed(span > 0 ? int(qBound(qint64(0), (m_pos - m_min) * 100 / span, qint64(100))) : 100);
}

void FirmwareTransfer::barTo(qint64 position, bool oneDecimal)
{
    m_pos = position;
    const qint64 span = m_max - m_min;
    if (span <= 0)
        m_text = QStringLiteral("100 %");
    else if (oneDecimal)
        m_text = QString::asprintf("%.1f %%", double(m_pos - m_min) * 100.0 / double(span));
    else
        m_text = QString::number((m_pos - m_min) * 100 / span) + QStringLiteral(" %");
    showBar();
}

void FirmwareTransfer::barToMax()
{
    m_pos = m_max;
    m_text = QStringLiteral("100 %");
    showBar();
}

void FirmwareTransfer::setColour(int index)
{
    fui().setBarColour(progressColour(index));
}

// ------------------------------------------------------------------ start

FirmwareTransfer::StartResult FirmwareTransfer::start(const QString& path)
{
    if (!m_s.linkUp() || running())
        return StartResult::NotStarted;
    SessionUi& ui = m_s.ui();
    fui().setStartButton(false);
    auto refuse = [&](const QString& text, StartResult r) {
        fui().setStartButton(m_s.linkUp());
        ui.showMessage(MsgKind::Plain, text);
        return r;
    };
    // An answer still on its way (to a page chain that runs, or to the last
    // command of one that has ended) would be taken for the reply to the
    // first firmware command, and the whole transfer would run one reply out
    // of step: wait until every command sent has its answer, up to the reply
    // bound (after which the box counts as silent and its chain is dropped).
    // A box that has not answered anything since the link opened (not even
    // the identity) gets only a moment: the transfer is how such a box is
    // brought back.
    if (m_s.dialogueStep != 0 || m_s.repliesOwed() > 0) {
        const int wait = m_s.boxHasAnswered() ? tunables().replyBoundMs + 500 : qMin(tunables().replyBoundMs, 1000);
        m_s.waitUntil([this] { return !m_s.linkUp() || (m_s.settled() && m_s.repliesOwed() == 0); }, wait);
        // What has not come by now is not coming: a command the box left
        // unanswered outside any chain would otherwise be waited for again
        // at every later start.
        if (m_s.settled())
            m_s.forgetOwedReplies();
    }
    if (!m_s.linkUp())
        return StartResult::NotStarted;

    if (!hasFirmwareExtension(path))
        return refuse(QLatin1String(fwtext::FormatError), StartResult::FileRefused);
    QByteArray data;
    QDateTime modified;
    const QString readError = readErrorText(readFirmwareFile(path, &data, &modified));
    if (!readError.isEmpty())
        return refuse(readError, StartResult::FileRefused);
    // The label shows the whole file's sum, also for a combined file.
    fui().showFileInfo(modified, data.size(), byteSum(data));
    setRange(data.size());
    m_pos = 0;
    showBar();

    FirmwarePlan plan = planFirmware(data, m_s.deviceKind);
    if (!plan.error.isEmpty())
        return refuse(plan.error, StartResult::FileRefused);
    m_main = plan.main;
    m_loader = plan.loader;
    m_mainSum = plan.mainSum;
    m_loaderSum = plan.loaderSum;
    m_mainPos = m_loaderPos = 0;
    m_retries = 0;
    m_channelMask = 0;
    if (plan.form == FirmwareForm::Combined)
        setRange(m_loader.size());

    fui().setStartCaption(QStringLiteral("Downloading"));
    setColour(0);
    m_started.start();
    m_outcome = Outcome::Running;
    emit started(path);
    // The first step sends without waiting for a reply: run it now, whether
    // or not the box has ever answered.
    m_s.setStep(plan.firstStep);
    m_s.enterHandlerDirectly();
    if (m_outcome == Outcome::Running && m_s.dialogueStep == 0) {
        // Nothing went out (the link went down meanwhile).
        restoreControls(m_s.linkUp());
        finish(Outcome::Stopped);
        return StartResult::NotStarted;
    }
    if (m_outcome == Outcome::Running)
        fui().setPagesEnabled(false);
    return StartResult::Started;
}

// ------------------------------------------------------------------ senders

bool FirmwareTransfer::sendSized(uint32_t code, uint32_t size, uint32_t next, bool clear)
{
    if (clear)
        m_s.buf.clearTx();
    m_s.buf.setCode(code);
    m_s.buf.put32(fw::kSizeAt, size);
    return m_s.sendThenStep(next);
}

bool FirmwareTransfer::sendChunk(uint32_t code, const QByteArray& image, qint64& position, bool clear)
{
    // The large image's sender does not clear: a short last chunk carries,
    // past the image's end, what the chunk before left there.
    if (clear)
        m_s.buf.clearTx();
    const qint64 n = qMin<qint64>(kFirmwareChunk, image.size() - position);
    shape::firmwareChunk(m_s.buf, code, uint32_t(position),
                         reinterpret_cast<const uint8_t*>(image.constData()) + position, int(n));
    position += n;
    m_s.sendPacket();
    return position >= image.size();
}

void FirmwareTransfer::chunkStep(uint32_t code, const QByteArray& image, qint64& position, bool clear,
                                 uint32_t next, bool oneDecimal)
{
    const bool end = sendChunk(code, image, position, clear);
    if (!m_s.linkUp())
        return;
    barTo(position, oneDecimal);
    if (end)
        m_s.setStep(next);
}

// ------------------------------------------------------------------ ends

void FirmwareTransfer::finish(Outcome o)
{
    m_outcome = o;
    emit finished(o);
    // Whoever waits on the session's state sees the end, also when it came
    // from the watchdog or the link rather than from a reply.
    emit m_s.stateChanged();
}

void FirmwareTransfer::restoreControls(bool startEnabled)
{
    fui().setStartCaption(QStringLiteral("Start"));
    fui().setStartButton(startEnabled);
    fui().setPagesEnabled(true);
}

void FirmwareTransfer::successEnd(bool reboot)
{
    const QString text = doneText(m_started.elapsed());
    const bool restart = reboot && m_s.linkUp();
    if (restart) {
        // The box restarts once the user has read the news: the link drop
        // that follows is the expected end, and nothing but the restart
        // command goes out meanwhile (a status request would only go
        // unanswered, or come before the restart).
        m_s.linkFlags |= lf::Rebooting;
        m_s.linkFlags &= ~lf::StatusPending;
        m_s.statusTimer().stop();
    }
    // The step ends before the box is shown: the user may leave it open for
    // as long as he likes, and nothing is outstanding meanwhile.
    m_outcome = Outcome::Done;
    m_s.setStep(0);
    m_s.ui().showMessage(MsgKind::Info, text);
    if (restart && m_s.linkUp()) {
        m_s.buf.clearTx();
        m_s.buf.setCode(cmd::Reboot);
        m_s.sendPacket();
        if (m_s.isTcp())
            m_s.disconnectLink();
    }
    restoreControls(m_s.linkUp() && !(m_s.linkFlags & lf::Rebooting));
    finish(Outcome::Done);
}

void FirmwareTransfer::errorEnd(const QString& prefix, const QString& values, Outcome o)
{
    m_s.setStep(0);
    restoreControls(m_s.linkUp());
    finish(o);
    m_s.ui().showMessage(MsgKind::Error, prefix + values);
}

void FirmwareTransfer::memoTime()
{
    fui().log(nowLine());
}

// ------------------------------------------------------------------ steps

void FirmwareTransfer::step(uint32_t n, int kind)
{
    const bool k1 = kind == 1;
    if (k1 ? !isKind1Step(n) : !isKind0Step(n))
        return;
    const PacketBuffers& b = m_s.buf;
    switch (n) {
    // ---- standard transfer (and the main part of a combined file)
    case 201:
        m_mainPos = 0;
        if (sendSized(cmd::FwMainBegin, uint32_t(m_main.size()), 202))
            barTo(0);
        break;
    case 202:
        chunkStep(cmd::FwMainChunk, m_main, m_mainPos, true, 203, false);
        break;
    case 203:
        sendSized(cmd::FwMainEnd, uint32_t(m_main.size()), 204);
        break;
    case 204: {
        const uint16_t got = b.r16(fw::kSumAt);
        barToMax();
        if (got != uint16_t(m_mainSum)) {
            errorEnd(QLatin1String(fwtext::ProcessError), hex4(got), Outcome::ChecksumError);
            break;
        }
        m_s.buf.clearTx();
        m_s.buf.setCode(cmd::FwMainVerify);
        m_s.buf.put32(fw::kSizeAt, uint32_t(m_main.size()));
        m_s.buf.put32(fw::kVerifySumAt, m_mainSum);
        m_s.sendThenStep(205);
        // A kind-1 box gives the controls back as soon as the image verified.
        if (k1)
            restoreControls(m_s.linkUp());
        break;
    }
    case 205:
        if (k1) {
            // Kind 1 neither reboots nor drops the link.
            const QString text = doneText(m_started.elapsed());
            m_s.setStep(0);
            restoreControls(m_s.linkUp());
            finish(Outcome::Done);
            m_s.ui().showMessage(MsgKind::Info, text);
        } else {
            successEnd(true);
        }
        break;

    // ---- loader transfers: the loader form (230.., kind 1: 254..) and the
    // loader part of a combined file (250..)
    case 230:
    case 250:
    case 254: {
        const QByteArray& image = n == 250 ? m_loader : m_main;
        qint64& pos = n == 250 ? m_loaderPos : m_mainPos;
        pos = 0;
        if (sendSized(cmd::FwLoaderBegin, uint32_t(image.size()), n + 1)) {
            barTo(0);
            setColour(17);
        }
        break;
    }
    case 231:
    case 251:
    case 255:
        if (n == 251)
            chunkStep(cmd::FwLoaderChunk, m_loader, m_loaderPos, true, n + 1, false);
        else
            chunkStep(cmd::FwLoaderChunk, m_main, m_mainPos, true, n + 1, false);
        break;
    case 232:
    case 252:
    case 256:
        sendSized(cmd::FwLoaderEnd, uint32_t(n == 252 ? m_loader.size() : m_main.size()), n + 1);
        break;
    case 233:
    case 253:
    case 257:
        loaderEnd(n, kind);
        break;

    // ---- large multi-channel transfer
    case 300:
        m_retries = 0;
        m_probeRetry.stop();
        if (!k1 && fui().diagnostics())
            fui().showChannels({QStringLiteral("FF-FF-FF"), QStringLiteral("FF-FF-FF"), QStringLiteral("FF-FF-FF"),
                                QStringLiteral("FF-FF-FF")});
        probe(true);
        break;
    case 301:
        onProbeReply(kind);
        break;
    case 302:
        chunkStep(cmd::FwLargeChunk, m_main, m_mainPos, false, 303, true);
        break;
    case 303:
        sendSized(cmd::FwLargeEnd, uint32_t(m_main.size()), 304);
        if (k1) {
            fui().log(QStringLiteral("CheckSum Start Time"));
            memoTime();
        }
        break;
    case 304:
        largeEnd(kind);
        break;
    default:
        break;
    }
}

void FirmwareTransfer::loaderEnd(uint32_t n, int kind)
{
    const uint16_t got = m_s.buf.r16(fw::kSumAt);
    const bool combined = n == 253;
    barToMax();
    fui().setStartCaption(QStringLiteral("Start"));
    fui().setPagesEnabled(true);
    const uint32_t expected = combined ? m_loaderSum : m_mainSum;
    if (got != uint16_t(expected)) {
        errorEnd(QLatin1String(combined ? fwtext::LoaderProcessError : fwtext::ProcessError), hex4(got),
                 Outcome::ChecksumError);
        return;
    }
    if (!combined) {
        successEnd(true);
        return;
    }
    // The loader is in: the main image follows without a new click.
    setColour(0);
    m_mainPos = 0;
    if (sendSized(cmd::FwMainBegin, uint32_t(m_main.size()), 202)) {
        setRange(m_main.size());
        barTo(0);
    }
}

void FirmwareTransfer::probe(bool clear)
{
    if (clear)
        m_s.buf.clearTx();
    m_s.buf.setCode(cmd::FwProbe);
    m_s.sendThenStep(301);
}

void FirmwareTransfer::onProbeReply(int kind)
{
    const bool k1 = kind == 1;
    const PacketBuffers& b = m_s.buf;
    const uint8_t mask = b.r8(fw::kChannelMaskAt);
    if (mask == 0) {
        if (++m_retries <= kProbeRetries) {
            // The step stays at 301; the next probe goes out after the pause.
            m_probeRetry.start(qMax(0, tunables().probeRetryMs));
            return;
        }
        m_pos = m_min;
        showBar();
        errorEnd(QLatin1String(fwtext::BoardNotFound), QString(), Outcome::BoardNotFound);
        return;
    }
    if (!k1 && fui().diagnostics()) {
        QStringList texts;
        for (int j = 0; j < 4; ++j) {
            const int at = fw::versionAt(j);
            texts << QString::asprintf("%02X-%02X-%02X", b.r8(at), b.r8(at + 1), b.r8(at + 2));
        }
        fui().showChannels(texts);
        if (fui().checkOnly()) {
            m_s.setStep(0);
            restoreControls(m_s.linkUp());
            finish(Outcome::Checked);
            return;
        }
    }
    barTo(0);
    m_mainPos = 0;
    if (!sendSized(cmd::FwLargeBegin, uint32_t(m_main.size()), 302))
        return;
    m_channelMask = mask;
    setColour(mask);
    if (k1)
        fui().log(QString::asprintf("Channel Satatus:%x", unsigned(mask)));
}

void FirmwareTransfer::largeEnd(int kind)
{
    const bool k1 = kind == 1;
    const PacketBuffers& b = m_s.buf;
    barToMax();
    if (k1) {
        for (int j = 0; j < 4; ++j)
            fui().log(QString::asprintf("CheckSum %d:%08X", j + 1, unsigned(b.r32(fw::channelSumAt(j)))));
        fui().log(QStringLiteral("CheckSum Stop Time"));
        memoTime();
    }
    // Success needs at least one channel that confirmed the sum: a probe
    // answer with only unknown bits set names no channel to compare.
    bool ok = (m_channelMask & 0x0F) != 0;
    QString values;
    for (int j = 0; j < 4; ++j) {
        if (!(m_channelMask & (1 << j)))
            continue;
        if (b.r32(fw::channelSumAt(j)) != m_mainSum)
            ok = false;
        values += QLatin1Char(' ') + hex4(b.r16(fw::channelSumAt(j)));
    }
    if (!k1) {
        if (ok) {
            successEnd(true);
        } else {
            errorEnd(QLatin1String(fwtext::ProcessError), hex4(b.r16(fw::kSumAt)), Outcome::ChecksumError);
        }
        return;
    }
    // Kind 1 lists every answering channel's sum, logs the probe retries and keeps the link.
    const QString retries = QString::number(m_retries);
    if (ok) {
        const QString text = doneText(m_started.elapsed());
        fui().log(text);
        fui().log(retries);
        m_s.setStep(0);
        restoreControls(m_s.linkUp());
        finish(Outcome::Done);
        m_s.ui().showMessage(MsgKind::Info, text);
    } else {
        fui().log(retries);
        errorEnd(QLatin1String(fwtext::ProcessError), values, Outcome::ChecksumError);
    }
}

} // namespace mx
