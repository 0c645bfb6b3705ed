#include "tools/cli/CliApp.h"
#include "tools/cli/CliBox.h"
#include "tools/cli/K306Info.h"

#include "link/UsbLink.h"
#include "model/SettingsFile.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tools/cli/cmd_firmware.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <climits>
#include <unistd.h>

namespace mx {

namespace {

constexpr int kOk = 0, kBoxError = 1, kUsage = 2;

class CliUi : public SessionUi {
public:
    explicit CliUi(QTextStream& err) : m_err(err) {}
    void showMessage(MsgKind kind, const QString& text) override
    {
        m_err << (kind == MsgKind::Info ? "note: " : "error: ") << text << '\n';
        m_err.flush();
        if (kind != MsgKind::Info)
            ++errors;
        else
            ++notes;
    }
    int errors = 0;
    int notes = 0;

private:
    QTextStream& m_err;
};

QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex(' '));
}

bool parseInt(const QString& s, int* v)
{
    bool ok = false;
    const int x = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok, 10);
    if (ok)
        *v = x;
    return ok;
}

QString octets(const uint8_t* p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

// Reads a settings file and checks it as the loader does; *error says why not.
bool readCheckedFile(const QString& path, QByteArray* data, SettingsFileHeader* header, QString* error)
{
    if (!hasSettingsExtension(path)) {
        *error = QStringLiteral("File is not correct!! (the name must end in .BSF)");
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    *data = f.readAll();
    return parseSettingsFile(*data, header, error);
}

struct Options {
    QString host = QStringLiteral("192.168.0.100");
    int port = 8;
    bool usb = false;
    int timeoutMs = 10000;
    bool trace = false;
    int window = -1;
    QStringList words;
};

class Runner : public CliBox {
public:
    Runner(const Options& o, QTextStream& out, QTextStream& err) : m_o(o), m_out(out), m_err(err), m_ui(err)
    {
        m_s.setUi(&m_ui);
        if (o.trace) {
            QObject::connect(&m_s, &Session::packetSent, [this](const QByteArray& p) {
                m_err << "> " << hex(p) << '\n';
                m_err.flush();
            });
            QObject::connect(&m_s, &Session::packetArrived, [this](const QByteArray& p) {
                m_err << "< " << hex(p) << '\n';
                m_err.flush();
            });
        }
    }

    // Connects and waits for the read-out to finish.
    bool open()
    {
        if (m_o.usb) {
            const auto devices = UsbLink::enumerate();
            const HidDeviceInfo* found = nullptr;
            for (const HidDeviceInfo& d : devices)
                if (deviceKindForProduct(d.productId) >= 0) {
                    found = &d;
                    break;
                }
            if (!found) {
                m_err << "error: no box found on USB\n";
                return false;
            }
            QString error;
            if (!m_s.connectUsb(found->path, found->productId, &error)) {
                m_err << "error: " << error << '\n';
                return false;
            }
        } else {
            bool done = false, ok = false;
            QString reason;
            QEventLoop loop;
            auto c1 = QObject::connect(&m_s, &Session::connected, &loop, [&] {
                done = ok = true;
                loop.quit();
            });
            auto c2 = QObject::connect(&m_s, &Session::connectFailed, &loop,
                                       [&](const QString&, const QString& r) {
                                           done = true;
                                           reason = r;
                                           loop.quit();
                                       });
            m_s.connectTcp(m_o.host, quint16(m_o.port));
            if (!done)
                loop.exec();
            QObject::disconnect(c1);
            QObject::disconnect(c2);
            if (!ok) {
                m_err << "error: Can't link to " << m_o.host << " (" << reason << ")\n";
                return false;
            }
        }
        return settle();
    }

    // Waits until the engine is idle again; false when the box failed.
    bool settle()
    {
        const int before = m_ui.errors;
        m_s.waitIdle(INT_MAX);
        if (!m_s.linkUp()) {
            if (m_ui.errors == before)
                m_err << "error: the link to the box went down\n";
            return false;
        }
        return m_ui.errors == before;
    }

    void close()
    {
        if (m_s.linkUp())
            m_s.disconnectLink();
    }

    Session& session() override { return m_s; }
    int timeoutMs() const override { return m_o.timeoutMs; }
    QTextStream& out() override { return m_out; }
    QTextStream& err() override { return m_err; }

    Session m_s;
    const Options& m_o;
    QTextStream& m_out;
    QTextStream& m_err;
    CliUi m_ui;
};

int cmdSet(Runner& r, const QString& mnemonic, int value)
{
    if (!r.open()) {
        r.close();
        return kBoxError;
    }
    if (r.m_o.window >= 0) {
        if (r.m_o.window >= r.m_s.store.windows()) {
            r.m_err << "error: the box has " << r.m_s.store.windows() << " window(s)\n";
            r.close();
            return kUsage;
        }
        r.m_s.selectWindow(r.m_o.window);
        if (!r.settle()) {
            r.close();
            return kBoxError;
        }
    }
    const QByteArray mn = mnemonic.toLatin1();
    int replies = 0;
    auto c = QObject::connect(&r.m_s, &Session::replyHandled, [&replies] { ++replies; });
    if (!r.m_s.sendSetting(mn.constData(), value)) {
        r.m_err << "error: the setting could not be sent\n";
        r.close();
        return kBoxError;
    }
    // Settings are not acknowledged; give the box's echo a moment so it is not
    // taken for a reply of the disconnect's own commands.
    r.m_s.waitUntil([&replies] { return replies > 0; }, qMin(r.m_o.timeoutMs, 1000));
    QObject::disconnect(c);
    r.m_out << "sent " << QString::fromLatin1(settingText(mn.constData(), value).left(10)) << '\n';
    r.close();
    return kOk;
}

int cmdInfo(Runner& r)
{
    if (!r.open()) {
        r.close();
        return kBoxError;
    }
    const SettingsStore& st = r.m_s.store;
    const uint8_t* net = st.networkSettings;
    r.m_out << "model code:   " << st.modelCodeText() << '\n'
            << "model flags:  0x" << QString::number(st.modelFlags, 16).rightJustified(2, '0').toUpper() << '\n'
            << "windows:      " << (st.modelFlags & 0x0F) << '\n'
            << "firmware:     " << st.firmwareVersion << '\n'
            << "active:       " << st.activeWindow + 1 << '\n'
            << "network:      " << (rd32(net) ? "DHCP" : "static") << ", ip " << octets(net + 4) << ", mask "
            << octets(net + 8) << ", gateway " << octets(net + 12) << '\n';
    if (r.m_s.deviceKind == 3)
        printK306Info(r.m_out, r.m_s);
    r.close();
    return kOk;
}

int cmdSave(Runner& r, const QString& path)
{
    if (!hasSettingsExtension(path)) {
        r.m_err << "error: the file name must end in .BSF\n";
        return kUsage;
    }
    if (!r.open()) {
        r.close();
        return kBoxError;
    }
    QString error;
    bool written = false;
    const bool ok = r.m_s.saveSettingsFile(path, &error, &written);
    r.close();
    if (!ok || !written) {
        r.m_err << "error: " << (error.isEmpty() ? QStringLiteral("nothing was written") : error) << '\n';
        return kBoxError;
    }
    r.m_out << "saved " << path << '\n';
    return kOk;
}

int cmdLoad(Runner& r, const QString& path)
{
    if (!QFile::exists(path)) {
        r.m_err << "error: no such file: " << path << '\n';
        return kUsage;
    }
    // A file the tool would refuse is refused before the box is touched.
    QByteArray data;
    SettingsFileHeader h;
    QString error;
    if (!readCheckedFile(path, &data, &h, &error)) {
        r.m_err << "error: " << error << '\n';
        return kBoxError;
    }
    if (!r.open()) {
        r.close();
        return kBoxError;
    }
    const int before = r.m_ui.errors + r.m_ui.notes;
    if (!r.m_s.loadSettingsFile(path) || r.m_ui.errors + r.m_ui.notes != before) {
        r.close();
        return kBoxError;
    }
    // The upload ends by reading everything back from the box.
    if (!r.settle()) {
        r.close();
        return kBoxError;
    }
    r.m_out << "loaded " << path << " into the box\n";
    r.close();
    return kOk;
}

int cmdInspect(QTextStream& out, QTextStream& err, const QString& path)
{
    QByteArray data;
    SettingsFileHeader h;
    QString error;
    if (!readCheckedFile(path, &data, &h, &error)) {
        err << "error: " << error << '\n';
        return kBoxError;
    }
    auto store = std::make_unique<SettingsStore>();
    store->resetAllWindows();
    store->modelFlags = h.modelFlags;
    applySettingsFile(*store, data, h);
    out << "file:         " << path << " (" << data.size() << " bytes)\n"
        << "version:      " << h.version << '\n'
        << "model flags:  0x" << QString::number(h.modelFlags, 16).rightJustified(2, '0').toUpper() << '\n'
        << "windows:      " << (h.modelFlags & 0x0F) << '\n';
    const int n = qBound(1, h.modelFlags & 0x0F, 4);
    for (int w = 0; w < n; ++w) {
        const PictureSettingsRec& p = store->picture[w];
        const WindowSettingsRec& ws = store->window[w];
        out << "window " << w + 1 << ": input " << ws.input << ", output timing " << ws.outputTiming
            << ", brightness " << p.brightness << ", contrast " << p.contrast << ", sharpness " << p.sharpness
            << ", colour mode " << p.colourMode << ", rotation " << p.rotation << ", PIP mode " << store->pip[w].mode
            << ", zoom " << store->wall[w].hZoom + 1 << "x" << store->wall[w].vZoom + 1 << ", warp grid type "
            << store->warpGridType[w] << ", grid levels " << store->gridLevelFlag[w] << '\n';
    }
    return kOk;
}

} // namespace

QString cliUsage()
{
    return QStringLiteral(
        "usage: morvex-cli [--host ADDR] [--port N] [--usb] [--timeout MS] [--trace] COMMAND\n"
        "commands:\n"
        "  set MNEMONIC VALUE [--window N]   send one setting (e.g. set BRI 80 --window 2)\n"
        "  info                              model, windows, firmware and network of the box\n"
        "  save FILE.BSF                     read the box's settings into a file\n"
        "  load FILE.BSF                     write a settings file into the box\n"
        "  inspect FILE.BSF                  check a settings file offline\n") +
           profileUsage() + networkUsage() +
           QStringLiteral(
        "  firmware FILE.BIN                 transfer a firmware image (the box reboots; exit 3: file refused)\n"
        "  firmware --check FILE.BIN         form, date, size and byte sum of an image, offline\n"
        "options:\n"
        "  --host ADDR    box address (default 192.168.0.100)\n"
        "  --port N       TCP port (default 8)\n"
        "  --usb          use the USB link instead of Ethernet\n"
        "  --timeout MS   give up when the box does not answer within MS (default 10000)\n"
        "  --trace        print every packet in hex on stderr\n"
        "exit status: 0 success, 1 box or link error, 2 usage error\n");
}

int runCli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](int* v) {
            if (i + 1 >= args.size() || !parseInt(args[i + 1], v))
                return false;
            ++i;
            return true;
        };
        if (a == QLatin1String("--host")) {
            if (i + 1 >= args.size()) {
                err << cliUsage();
                return kUsage;
            }
            o.host = args[++i];
        } else if (a == QLatin1String("--port")) {
            if (!value(&o.port) || o.port <= 0 || o.port > 65535) {
                err << "error: --port needs a number from 1 to 65535\n";
                return kUsage;
            }
        } else if (a == QLatin1String("--timeout")) {
            if (!value(&o.timeoutMs) || o.timeoutMs <= 0) {
                err << "error: --timeout needs a positive number of milliseconds\n";
                return kUsage;
            }
        } else if (a == QLatin1String("--window")) {
            if (!value(&o.window) || o.window < 1 || o.window > 4) {
                err << "error: --window needs a number from 1 to 4\n";
                return kUsage;
            }
            o.window -= 1;
        } else if (a == QLatin1String("--usb")) {
            o.usb = true;
        } else if (a == QLatin1String("--trace")) {
            o.trace = true;
        } else if (a == QLatin1String("--check")) {
            o.words << a;  // an argument of the firmware command
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << cliUsage();
            return kOk;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "error: unknown option " << a << '\n' << cliUsage();
            return kUsage;
        } else {
            o.words << a;
        }
    }
    if (o.words.isEmpty()) {
        err << cliUsage();
        return kUsage;
    }
    tunables().replyBoundMs = o.timeoutMs;
    tunables().applyBoundMs = qMax(o.timeoutMs, tunables().applyBoundMs);
    tunables().connectTimeoutMs = qMin(o.timeoutMs, 3000);

    const QString command = o.words.takeFirst();
    auto need = [&](int n) {
        if (o.words.size() == n)
            return true;
        err << "error: " << command << " takes " << n << " argument(s)\n" << cliUsage();
        return false;
    };
    if (command == QLatin1String("inspect"))
        return need(1) ? cmdInspect(out, err, o.words[0]) : kUsage;

    Runner r(o, out, err);
    if (command == QLatin1String("set")) {
        if (!need(2))
            return kUsage;
        const QString mn = o.words[0].toUpper();
        int v = 0;
        static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{3}$"));
        if (!re.match(mn).hasMatch()) {
            err << "error: a mnemonic is three letters or digits, e.g. BRI\n";
            return kUsage;
        }
        if (!parseInt(o.words[1], &v) || v < -1999 || v > 9999) {
            err << "error: the value must be a whole number from -1999 to 9999\n";
            return kUsage;
        }
        return cmdSet(r, mn, v);
    }
    if (command == QLatin1String("info"))
        return need(0) ? cmdInfo(r) : kUsage;
    if (command == QLatin1String("save"))
        return need(1) ? cmdSave(r, o.words[0]) : kUsage;
    if (command == QLatin1String("load"))
        return need(1) ? cmdLoad(r, o.words[0]) : kUsage;
    if (command == QLatin1String("profile"))
        return cmdProfile(r, o.words);
    if (command == QLatin1String("network"))
        return cmdNetwork(r, o.words);
    if (command == QLatin1String("firmware")) {
        CliContext c{r.m_s, r.m_ui, out, err, [&r] { return r.open(); }, [&r] { r.close(); }, isatty(STDERR_FILENO) == 1};
        return cmdFirmware(o.words, c);
    }
    err << "error: unknown command " << command << '\n' << cliUsage();
    return kUsage;
}

} // namespace mx
