/*
 * Carries out what every device command shares: connecting a Session over USB or TCP, waiting on
 * it in local event loops, and reporting each failure in one line. CliUi holds the first error the
 * engine raises before the work counts as done; report, warn and finish later print that held text
 * once, followed by what it means for the command. A command calls open, then awaitAnswer or
 * settle, then finish or fail, which disconnect a link that is up or present. ApplyWatch follows
 * the session's dialogue step to tell how far an upload got.
 */
#include "tools/cli/CliRunner.h"

#include "model/FirmwareFile.h"
#include "model/LogFile.h"
#include "model/SettingsFile.h"
#include "protocol/Codes.h"
#include "protocol/Tunables.h"

#include <QDateTime>
#include <QEventLoop>


namespace mx::cli {

namespace {

// Packet bytes as lowercase hex pairs split by spaces, e.g. bytes 0x01 0xAB give "01 ab", for the
// --trace lines.
QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex(' '));
}

} // namespace

// Newline, carriage return and tab become \n, \r and \t; other C0 and C1 controls, DEL and
// U+2028/U+2029 become \x with at least two hex digits, so U+0007 gives \x07 and U+2028 gives
// \x2028.
QString printableText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString messageLine(const QString& text)
{
    // A text that is only the prefix is not split, since nothing follows it to show as the
    // checksum; it and every other text go through printableText.
    for (const char* prefix : {fwtext::ProcessError, fwtext::LoaderProcessError}) {
        const QLatin1String p(prefix);
        if (text.startsWith(p) && text.size() > p.size())
            return QStringLiteral("%1 (checksum from the box: %2)").arg(p, text.mid(p.size()).trimmed());
    }
    return printableText(text);
}

void fail(QTextStream& err, const QString& text)
{
    const QString line = messageLine(text);
    err << "error: " << line << '\n';
    err.flush();
    if (LogFile* log = programLog())
        log->append(QStringLiteral("error: ") + line);
}

void CliUi::showMessage(MsgKind kind, const QString& text)
{
    if (log)
        log->message(kind, text);  // the log keeps what the one error line sums up
    if (reported)
        return;  // the failure has had its line; what follows is its consequence
    // Before the work is done, errors and warnings are kept back rather than printed; only the
    // first text is kept, and only errors raise the count that settle compares.
    if ((kind == MsgKind::Error || kind == MsgKind::Warning) && !workDone) {
        if (kind == MsgKind::Error)
            ++errors;
        if (held.isEmpty())
            held = text;
        return;
    }
    const char* tag = kind == MsgKind::Warning || kind == MsgKind::Error ? "warning: " : "note: ";
    m_err << tag << messageLine(text) << '\n';
    m_err.flush();
    if (kind == MsgKind::Info || kind == MsgKind::Plain)
        ++notes;
}

// Session messages go to ui; a SessionLog is made only when the program has a log file. With
// --trace every packet is echoed on err, "> " for sent and "< " for arrived.
Runner::Runner(const Options& opts, QTextStream& o_, QTextStream& e_) : o(opts), out(o_), err(e_), ui(e_)
{
    s.setUi(&ui);
    if (LogFile* file = programLog()) {
        log = std::make_unique<SessionLog>(*file, s);
        log->setTrace(o.trace);
        ui.log = log.get();
    }
    if (o.trace) {
        QObject::connect(&s, &Session::packetSent, [this](const QByteArray& p) {
            err << "> " << hex(p) << '\n';
            err.flush();
        });
        QObject::connect(&s, &Session::packetArrived, [this](const QByteArray& p) {
            err << "< " << hex(p) << '\n';
            err.flush();
        });
    }
}

bool Runner::open()
{
    if (o.usb) {
        if (o.usbPath.isEmpty()) {
            ui.showMessage(MsgKind::Error, QStringLiteral("no box found on USB"));
            return false;
        }
        // The window's lock, one for each box: a box takes one program at a time.
        if (!m_usbLock.tryAcquire(usbBoxLockName(o.usbPath))) {
            ui.showMessage(MsgKind::Error, QStringLiteral("USB mode already used by another programe!! "
                                                          "(a window or another morvex-cli holds the box on %1; close it)")
                                               .arg(o.usbPath));
            return false;
        }
        QString error;
        if (!s.connectUsb(o.usbPath, o.usbPid, &error)) {
            ui.showMessage(MsgKind::Error, error);
            return false;
        }
    } else {
        bool done = false, ok = false;
        QString reason;
        QEventLoop loop;
        auto c1 = QObject::connect(&s, &Session::connected, &loop, [&] {
            done = ok = true;
            loop.quit();
        });
        auto c2 = QObject::connect(&s, &Session::connectFailed, &loop, [&](const QString&, const QString& r) {
            done = true;
            reason = r;
            loop.quit();
        });
        s.connectTcp(o.host, quint16(o.port));
        // When a handler has already run by the time connectTcp returns, done keeps exec from
        // waiting for a signal that has already come.
        if (!done)
            loop.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        if (!ok) {
            // As the window says it: host, port and why (one full stop).
            while (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            ui.showMessage(MsgKind::Error, QStringLiteral("Can't link to %1, port %2: %3.").arg(o.host).arg(o.port).arg(reason));
            return false;
        }
    }
    // Connecting is followed by the box's read-out; endProgress clears the progress line whether
    // settle succeeds or not.
    startProgress(QStringLiteral("reading the box"));
    const bool ok = settle();
    endProgress();
    return ok;
}

// Only one progress line is watched at a time: a running one is ended first. The line is redrawn
// at most every 100 ms, so a reply 50 ms after the last redraw is counted but shown only with a
// later one.
void Runner::startProgress(const QString& what)
{
    if (!o.progress)
        return;
    endProgress();
    m_progress = what;
    m_replies = 0;
    m_shownAt = 0;
    m_progressWatch = QObject::connect(&s, &Session::packetArrived, [this] {
        ++m_replies;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - m_shownAt < 100)
            return;
        m_shownAt = now;
        err << '\r' << m_progress << ": " << m_replies << " replies\x1b[K";
        err.flush();
    });
}

void Runner::endProgress()
{
    if (m_progress.isEmpty())
        return;
    QObject::disconnect(m_progressWatch);
    m_progress.clear();
    err << "\r\x1b[K";
    err.flush();
}

// Success needs the link still up and no error counted during the wait; a dropped link with no
// error of its own gets a generic one, so the failure has text to report.
bool Runner::settle()
{
    const int before = ui.errors;
    s.waitIdleWhileAnswering();
    if (!s.linkUp()) {
        if (ui.errors == before)
            ui.showMessage(MsgKind::Error, QStringLiteral("The link to the box went down."));
        return false;
    }
    return ui.errors == before;
}

bool Runner::awaitAnswer(uint32_t code)
{
    bool answered = false;
    // The answer counts the moment it arrives: a link that closes right
    // behind it is then a failed tidy-up, not a failed command.
    auto watch = QObject::connect(&s, &Session::packetArrived, [this, code, &answered](const QByteArray& p) {
        if (!answered && Session::answers(p, code)) {
            answered = true;
            markDone();
        }
    });
    s.waitUntil([&] { return answered || !s.linkUp(); }, o.timeoutMs);
    QObject::disconnect(watch);
    if (answered)
        return true;
    // The silent box is named in seconds, e.g. 10000 ms reads "10 s"; a dropped link adds its own
    // message only when no error is held yet.
    if (s.linkUp())
        s.boxLeftUnanswered(QStringLiteral("The box does not answer (no reply within %1 s).").arg(o.timeoutMs / 1000.0));
    else if (ui.held.isEmpty())
        ui.showMessage(MsgKind::Error, QStringLiteral("The link to the box went down."));
    return false;
}

// The line is the held error, then meaning after a space, e.g. "X" and "Y" give "error: X Y"; with
// neither it is "The box failed.". The progress line is cleared first, and reported silences CliUi
// from then on.
void Runner::printOnce(const char* tag, const QString& meaning)
{
    if (ui.reported)
        return;
    QString line = ui.held;
    if (!meaning.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + meaning;
    if (line.isEmpty())
        line = QStringLiteral("The box failed.");
    endProgress();
    err << tag << line << '\n';
    err.flush();
    if (LogFile* log = programLog())
        log->append(QString::fromLatin1(tag) + line);
    ui.reported = true;
}

void Runner::report(const QString& meaning) { printOnce("error: ", meaning); }

void Runner::warn(const QString& meaning)
{
    // Marking done first makes later engine errors print as warnings instead of being held.
    markDone();
    printOnce("warning: ", meaning);
}

int Runner::fail(int status, const QString& meaning)
{
    report(meaning);
    return finish(status);
}

// Before disconnecting, a success with an error held turns that error into one warning line, and a
// failure prints its error line if none was printed yet.
int Runner::finish(int status)
{
    if (status == kOk) {
        // Something went wrong on the way that did not keep the work from being done.
        if (!ui.held.isEmpty())
            warn(QString());
        markDone();
    } else {
        report(QString());
    }
    // A box known to be silent is let go at once; one that answers is tidied
    // up, each wait bounded. The engine reports a failed tidy-up once.
    if (s.linkUp() || s.link())
        s.disconnectLink();
    return status;
}

// Keeps the highest dialogue step seen between 2001 and 2013; step 990 counts as applied only once
// 2013 has been reached.
ApplyWatch::ApplyWatch(Session& s)
{
    m_watch = QObject::connect(&s, &Session::stateChanged, [this, &s] {
        const uint32_t step = s.dialogueStep;
        if (step >= 2001 && step <= 2013)
            m_highest = qMax(m_highest, step);
        else if (step == 990 && m_highest == 2013)
            m_applied = true;  // the box answered the apply and the read-back begins
    });
}

// The handler captures this, so it is cut here before the watch goes away.
ApplyWatch::~ApplyWatch() { QObject::disconnect(m_watch); }

// The name is checked before the file is read; a failed read or parse reports "error (path:
// reason)", or the error alone when no reason was given.
int readSettingsFileForCli(const QString& path, QByteArray* data, SettingsFileHeader* header, QTextStream& err)
{
    if (!hasSettingsExtension(path)) {
        fail(err, QStringLiteral("File is not correct!! (%1: the name must end in .BSF)").arg(path));
        return kFileError;
    }
    // One line: what the window says, with the file and why.
    QString error, reason;
    if (readSettingsFile(path, data, &error, &reason) != SettingsFileRead::Ok ||
        !parseSettingsFile(*data, header, &error, &reason)) {
        fail(err, reason.isEmpty() ? error : QStringLiteral("%1 (%2: %3)").arg(error, path, reason));
        return kFileError;
    }
    return kOk;
}

} // namespace mx::cli
