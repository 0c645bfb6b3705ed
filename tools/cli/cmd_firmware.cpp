#include "tools/cli/cmd_firmware.h"
#include "tools/cli/CliRunner.h"
#include "tools/cli/StopSignals.h"

#include "model/BoundedFile.h"
#include "model/FirmwareFile.h"
#include "protocol/Firmware.h"
#include "protocol/FirmwareUi.h"
#include "protocol/Session.h"

#include <QLocale>

#include <unistd.h>

namespace mx {

namespace {

constexpr int kOk = 0, kBoxError = 1, kUsage = 2, kFileError = 3;

// The engine's front end during a transfer: messages go to the tool's own
// printer, progress becomes a bar on standard error (redrawn on a
// terminal, one line per tenth otherwise).
class ProgressPrinter : public SessionUi, public FirmwareUi {
public:
    ProgressPrinter(SessionUi& base, QTextStream& err, bool terminal) : m_base(base), m_err(err), m_terminal(terminal) {}

    void showMessage(MsgKind kind, const QString& text) override
    {
        endBar();
        // The engine's plain messages during a transfer are refusals of the file.
        m_base.showMessage(kind == MsgKind::Plain ? MsgKind::Error : kind, text);
    }
    FirmwareUi* firmwareUi() override { return this; }

    void showProgress(int minimum, int maximum, int position, const QString& text) override
    {
        const qint64 span = qint64(maximum) - minimum;
        const int percent = span <= 0 ? 100 : int(qBound<qint64>(qint64(0), (qint64(position) - minimum) * 100 / span, qint64(100)));
        if (m_terminal) {
            if (percent == m_shown && text == m_text)
                return;
            const int filled = percent * kWidth / 100;
            m_err << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(kWidth - filled, QLatin1Char('.'))
                  << "] " << text << "   ";
            m_err.flush();
            m_open = true;
        } else {
            // A new phase (the main image after the loader) starts again from below.
            const int tenth = percent / 10;
            if (tenth == m_shown / 10 && m_shown >= 0)
                return;
            m_err << "firmware: " << tenth * 10 << " %\n";
            m_err.flush();
        }
        m_shown = percent;
        m_text = text;
    }
    void log(const QString& line) override
    {
        endBar();
        m_err << line << '\n';
        m_err.flush();
    }
    void endBar()
    {
        if (m_open) {
            m_err << '\n';
            m_err.flush();
            m_open = false;
        }
    }

private:
    static constexpr int kWidth = 40;
    SessionUi& m_base;
    QTextStream& m_err;
    bool m_terminal;
    bool m_open = false;
    int m_shown = -1;
    QString m_text;
};

// The file as the window would judge it for a box of the main family.
// Prints the window's message, with the file's name and why, and returns
// false when it would be refused.
bool checkFile(const QString& path, QTextStream& err, QByteArray* data, QDateTime* modified, FirmwarePlan* plan)
{
    auto refuse = [&](const QString& text, const QString& why) {
        err << "error: " << text << " (" << path << ": " << why << ")\n";
        err.flush();
        return false;
    };
    if (!hasFirmwareExtension(path))
        return refuse(QLatin1String(fwtext::FormatError), QStringLiteral("the name must end in .BIN"));
    const FileReadError e = readFirmwareFile(path, data, modified);
    if (e != FileReadError::None) {
        // The window's text says only that it failed; the system says why.
        const BoundedRead why = readBoundedFile(path, kMaxFirmwareFileSize, 0);
        QString reason = why.reason;
        if (reason.isEmpty())
            reason = e == FileReadError::TooLarge ? QStringLiteral("larger than any firmware image")
                     : e == FileReadError::NotRegular ? QStringLiteral("not a regular file")
                                                      : QStringLiteral("cannot be read");
        return refuse(readErrorText(e), reason);
    }
    *plan = planFirmware(*data, 0);
    if (!plan->error.isEmpty())
        return refuse(plan->error, QStringLiteral("not a firmware image of a known form"));
    return true;
}

const char* stepsOf(FirmwareForm f)
{
    switch (f) {
    case FirmwareForm::Standard: return "201..205";
    case FirmwareForm::Loader: return "230..233 (kind 1: 254..257)";
    case FirmwareForm::Combined: return "250..253, then 202..205";
    case FirmwareForm::Large: return "300..304";
    }
    return "";
}

int printCheck(const QString& path, CliContext& c)
{
    QByteArray data;
    QDateTime modified;
    FirmwarePlan plan;
    if (!checkFile(path, c.err, &data, &modified, &plan))
        return kFileError;
    QTextStream& out = c.out;
    out << "file:     " << path << '\n'
        << "form:     " << firmwareFormName(plan.form) << ", steps " << stepsOf(plan.form) << '\n'
        << "date:     " << QLocale().toString(modified, QLocale::ShortFormat) << '\n'
        << "size:     " << data.size() << " bytes\n"
        << "sum:      " << checksumText(byteSum(data)) << '\n';
    if (plan.form == FirmwareForm::Combined) {
        out << "loader:   " << plan.loader.size() << " bytes, sum " << checksumText(plan.loaderSum) << '\n'
            << "main:     " << plan.main.size() << " bytes, sum " << checksumText(plan.mainSum) << '\n';
    }
    return kOk;
}

} // namespace

int cmdFirmware(const QStringList& args, CliContext& c)
{
    const bool check = !args.isEmpty() && args.first() == QLatin1String("--check");
    const QStringList rest = check ? args.mid(1) : args;
    if (rest.size() != 1) {
        c.err << "error: firmware takes one file: firmware [--check] FILE.BIN\n";
        return kUsage;
    }
    const QString path = rest.first();
    if (check)
        return printCheck(path, c);

    // A file the window would refuse is refused before the box is touched.
    QByteArray data;
    QDateTime modified;
    FirmwarePlan plan;
    if (!checkFile(path, c.err, &data, &modified, &plan))
        return kFileError;
    auto failed = [&c](int status, const QString& meaning) {
        if (c.report)
            c.report(meaning);
        c.close();
        return status;
    };
    if (!c.open())
        return failed(kBoxError, QString());
    Session& s = c.session;
    ProgressPrinter printer(c.ui, c.err, c.terminal);
    s.setUi(&printer);
    FirmwareTransfer& fw = s.firmware();
    const FirmwareTransfer::StartResult started = fw.start(path);
    // A stop signal never cuts the transfer (the box would be left without
    // whole firmware): it goes on to its end, a line says so (again at each
    // further signal), and the tool ends by the signal afterwards.
    cli::StopSignals stop([&c, &printer](int) {
        printer.endBar();
        c.err << "note: the firmware transfer goes on to its end: cutting it would leave the box without whole "
                 "firmware\n";
        c.err.flush();
    });
    if (started == FirmwareTransfer::StartResult::Started)
        s.waitWhileAnswering([&fw] { return !fw.running(); }, Session::longestBoundMs() + 2000);
    printer.endBar();
    const int stoppedBy = stop.received();
    auto endStopped = [&c, stoppedBy](int status) {
        if (!stoppedBy)
            return status;
        c.out.flush();
        c.err.flush();
        cli::StopSignals::endBy(stoppedBy);
    };
    const FirmwareTransfer::Outcome outcome = fw.outcome();
    s.setUi(&c.ui);
    if (started == FirmwareTransfer::StartResult::FileRefused)
        return endStopped(failed(kFileError, QStringLiteral("(%1)").arg(path)));
    if (started != FirmwareTransfer::StartResult::Started)
        return endStopped(failed(kBoxError, QStringLiteral("The transfer did not start.")));
    // Every other end has its reason from the engine (checksum, no board, lost link, silent box).
    if (outcome != FirmwareTransfer::Outcome::Done)
        return endStopped(failed(kBoxError, c.loaderOnly ? QStringLiteral("The box answered no read-out (a box in its loader?) and "
                                                                          "did not confirm the image either.")
                                                         : QStringLiteral("The box did not confirm the image.")));
    c.close();
    c.out << "firmware " << path << " transferred (" << firmwareFormName(plan.form) << ", " << data.size()
          << " bytes); the box confirmed the checksum";
    if (c.loaderOnly)
        c.out << " (it answered no read-out: a box in its loader)";
    c.out << '\n';
    return endStopped(kOk);
}

namespace cli {

int cmdFirmware(Runner& r)
{
    QString readOutSilence;  // why the read-out went unanswered, for a box that then answers nothing either
    CliContext c{r.s, r.ui, r.out, r.err, nullptr,
                 [&r] {
                     if (r.s.linkUp() || r.s.link())
                         r.s.disconnectLink();
                 },
                 isatty(STDERR_FILENO) == 1, [&r, &readOutSilence](const QString& meaning) {
                     if (r.ui.held.isEmpty())
                         r.ui.held = readOutSilence;
                     r.report(meaning);
                 }};
    c.open = [&r, &c, &readOutSilence] {
        if (r.open())
            return true;
        // A box in its loader answers nothing but the firmware commands: the
        // link is up, the read-out went unanswered. The window updates such a
        // box all the same, and so does the tool.
        if (!r.s.linkUp() || !r.s.boxSilent())
            return false;
        readOutSilence = r.ui.held;
        r.ui.held.clear();
        r.ui.errors = 0;
        c.loaderOnly = true;
        return true;
    };
    return mx::cmdFirmware(r.o.words, c);
}

} // namespace cli

} // namespace mx
