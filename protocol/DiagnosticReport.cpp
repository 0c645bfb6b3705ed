/*
 * Builds the plain-text diagnostic report from a session, its packet recorder and the program log.
 * PacketRecorder hooks the session's signals when it is constructed, counting packets, bytes,
 * connects, failures, closes and silences, and keeps a rolling window of the latest packets with
 * their arrival times. diagnosticReport reads those counters and entries together with the
 * session's stored box identity, enumerates the USB HID devices and checks access to each node. It
 * writes its sections in a fixed order, with the packets last, using packetHex to shorten each
 * one.
 */
#include "protocol/DiagnosticReport.h"

#include "link/Link.h"
#include "link/UsbLink.h"
#include "model/LogFile.h"
#include "protocol/Session.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTextStream>

#include <hidapi/hidapi.h>
#include <unistd.h>

namespace mx {

// The recorder is a child of the session, so it goes away with it, and the lambdas, bound to this
// as context, are disconnected when either object is destroyed.
PacketRecorder::PacketRecorder(Session& s, int keep) : QObject(&s), m_keep(keep)
{
    connect(&s, &Session::packetSent, this, [this](const QByteArray& p) { add(p, true); });
    connect(&s, &Session::packetArrived, this, [this](const QByteArray& p) { add(p, false); });
    connect(&s, &Session::connected, this, [this] { ++connects; });
    connect(&s, &Session::connectFailed, this, [this](const QString& host, const QString& reason) {
        ++connectFailures;
        lastConnectFailure = host + QStringLiteral(": ") + reason;
    });
    connect(&s, &Session::linkClosed, this, [this] { ++closes; });
    // Only changes into silence are counted; the change back to a talking box adds nothing.
    connect(&s, &Session::silenceChanged, this, [this](bool silent) { silences += silent ? 1 : 0; });
}

void PacketRecorder::add(const QByteArray& p, bool isSent)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (isSent) {
        ++sent;
        bytesSent += p.size();
    } else {
        ++arrived;
        bytesArrived += p.size();
        lastArrivedMs = now;
    }
    m_entries << Entry{now, isSent, p};
    // Oldest entries drop first: with keep 50, the 51st packet pushes out the first; a keep of
    // zero or less leaves the list empty while the counters still run.
    while (m_entries.size() > m_keep)
        m_entries.removeFirst();
}

QString packetHex(const QByteArray& p)
{
    int end = int(p.size());
    // Trailing zeros are trimmed but never below 8 bytes: a 64-byte packet whose last non-zero
    // byte is at index 11 stops at end 12 and prints 12 bytes plus "(+52 zero bytes)"; packets of
    // 8 bytes or fewer print whole.
    while (end > 8 && p[end - 1] == 0)
        --end;
    QString text = QString::fromLatin1(p.left(end).toHex(' '));
    if (end < p.size())
        text += QStringLiteral(" (+%1 zero bytes)").arg(p.size() - end);
    return text;
}

QString diagnosticReport(const Session& s, const PacketRecorder& rec, const QString& programVersion, LogFile* log)
{
    QString text;
    QTextStream out(&text);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    out << "Diagnostic report, " << QDateTime::currentDateTimeUtc().toString(Qt::ISODate) << "\n\n";

    out << "[versions]\n"
        << "program:      " << programVersion << '\n'
        << "Qt:           " << qVersion() << '\n'
        << "hidapi:       " << HID_API_VERSION_STR << '\n'
        << "system:       " << QSysInfo::prettyProductName() << " (" << QSysInfo::kernelType() << ' '
        << QSysInfo::kernelVersion() << ", " << QSysInfo::currentCpuArchitecture() << ")\n";
    const SettingsStore& st = s.store;
    // A firmware version of zero is taken to mean the identity has not been read yet.
    if (st.firmwareVersion)
        out << "box firmware: " << st.firmwareVersion << '\n'
            << "box model:    " << st.modelCodeText() << ", flags 0x" << QString::number(st.modelFlags, 16).rightJustified(2, '0')
            << ", device kind " << s.deviceKind << '\n';
    else
        out << "box:          not read\n";

    out << "\n[USB]\n";
    const auto devices = UsbLink::enumerate();
    if (devices.isEmpty())
        out << "no HID device of the box's vendor\n";
    for (const HidDeviceInfo& d : devices) {
        const QByteArray node = d.path.toLocal8Bit();
        // Both read and write access to the device node are needed to talk to the box; lacking
        // either prints the udev hint instead.
        const bool readable = ::access(node.constData(), R_OK) == 0;
        const bool writable = ::access(node.constData(), W_OK) == 0;
        out << QStringLiteral("%1:%2").arg(d.vendorId, 4, 16, QLatin1Char('0')).arg(d.productId, 4, 16, QLatin1Char('0'))
            << ' ' << d.path << ' ' << (d.product.isEmpty() ? QStringLiteral("-") : d.product) << ", device kind "
            << deviceKindForProduct(d.productId) << ", "
            << (readable && writable ? "read/write allowed"
                                     : "no permission (install the udev rule, then unplug and replug the box)")
            << '\n';
    }

    out << "\n[link]\n";
    const Link* link = s.link();
    // Any link that is up but not USB, including a null link pointer, is reported as Ethernet.
    out << "state:        "
        << (s.linkUp() ? (link && link->kind() == Link::Kind::Usb ? "up (USB)" : "up (Ethernet)") : "down") << '\n'
        << "box silent:   " << (s.boxSilent() ? "yes" : "no") << '\n'
        << "dialogue:     step " << s.dialogueStep << '\n'
        << "connects:     " << rec.connects << " ok, " << rec.connectFailures << " failed";
    if (!rec.lastConnectFailure.isEmpty())
        out << " (last: " << rec.lastConnectFailure << ')';
    out << '\n'
        << "closes:       " << rec.closes << ", silences " << rec.silences << '\n'
        << "sent:         " << rec.sent << " packets, " << rec.bytesSent << " bytes\n"
        << "received:     " << rec.arrived << " packets, " << rec.bytesArrived << " bytes\n"
        << "last reply:   "
        << (rec.lastArrivedMs ? QStringLiteral("%1 ms ago").arg(now - rec.lastArrivedMs) : QStringLiteral("none")) << '\n';

    // The log before the packets, which stay the report's last section.
    out << "\n[log]\n";
    if (!log) {
        out << "file:         none\n";
    } else {
        // Flushing first lets the tail include lines written just before the report was asked for.
        log->flush();
        out << "file:         " << log->currentPath() << " (previous: " << log->previousPath() << ")\n";
        const QString failure = log->failure();
        if (!failure.isEmpty())
            out << "stopped:      " << failure << '\n';
        const QStringList lines = log->tail(kReportLogLines);
        out << "last " << lines.size() << " lines:\n";
        for (const QString& line : lines)
            out << line << '\n';
    }

    const QList<PacketRecorder::Entry> entries = rec.entries();
    out << "\n[last " << entries.size() << " packets]\n";
    for (const PacketRecorder::Entry& e : entries)
        out << QDateTime::fromMSecsSinceEpoch(e.msecsSinceEpoch).toUTC().toString(QStringLiteral("hh:mm:ss.zzz"))
            << (e.sent ? " > " : " < ") << packetHex(e.bytes) << '\n';

    out.flush();
    return text;
}

} // namespace mx
