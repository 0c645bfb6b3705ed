#include "tools/cli/cmd_firmware.h"
#include "tools/cli/CliRunner.h"

#include "model/FirmwareFile.h"
#include "protocol/Firmware.h"
#include "protocol/FirmwareUi.h"
#include "protocol/Session.h"

#include <QLocale>

#include <climits>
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
        m_base.showMessage(kind, text);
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
// Prints the window's message and returns false when it would be refused.
bool checkFile(const QString& path, SessionUi& ui, QByteArray* data, QDateTime* modified, FirmwarePlan* plan)
{
    if (!hasFirmwareExtension(path)) {
        ui.showMessage(MsgKind::Plain, QLatin1String(fwtext::FormatError));
        return false;
    }
    const QString readError = readErrorText(readFirmwareFile(path, data, modified));
    if (!readError.isEmpty()) {
        ui.showMessage(MsgKind::Plain, readError);
        return false;
    }
    *plan = planFirmware(*data, 0);
    if (!plan->error.isEmpty()) {
        ui.showMessage(MsgKind::Plain, plan->error);
        return false;
    }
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
    if (!checkFile(path, c.ui, &data, &modified, &plan))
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
    if (!checkFile(path, c.ui, &data, &modified, &plan))
        return kFileError;
    if (!c.open()) {
        c.close();
        return kBoxError;
    }
    Session& s = c.session;
    ProgressPrinter printer(c.ui, c.err, c.terminal);
    s.setUi(&printer);
    FirmwareTransfer& fw = s.firmware();
    const FirmwareTransfer::StartResult started = fw.start(path);
    if (started == FirmwareTransfer::StartResult::Started)
        s.waitUntil([&fw] { return !fw.running(); }, INT_MAX);
    printer.endBar();
    const FirmwareTransfer::Outcome outcome = fw.outcome();
    c.close();
    s.setUi(&c.ui);
    if (started == FirmwareTransfer::StartResult::FileRefused)
        return kFileError;
    if (started != FirmwareTransfer::StartResult::Started)
        return kBoxError;
    // Every other end has had its message (checksum, no board, lost link, silent box).
    if (outcome != FirmwareTransfer::Outcome::Done)
        return kBoxError;
    c.out << "firmware " << path << " transferred (" << firmwareFormName(plan.form) << ", " << data.size()
          << " bytes); the box confirmed the checksum\n";
    return kOk;
}

namespace cli {

int cmdFirmware(Runner& r)
{
    CliContext c{r.s, r.ui, r.out, r.err, [&r] { return r.open(); },
                 [&r] {
                     if (r.s.linkUp() || r.s.link())
                         r.s.disconnectLink();
                 },
                 isatty(STDERR_FILENO) == 1};
    return mx::cmdFirmware(r.o.words, c);
}

} // namespace cli

} // namespace mx
