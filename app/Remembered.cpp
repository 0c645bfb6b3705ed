/*
 * Reads and writes the window's remembered values under fixed keys. read checks each stored value,
 * so an edited file cannot put anything into the window the window would not write itself.
 * entries() gives back only the keys that hold something. The keeper writes them all in one go and
 * tells each run of failing writes once.
 */
#include "app/Remembered.h"

#include "model/IniFile.h"
#include "ui/ConnectField.h"

#include <QSettings>

namespace mx {

namespace {
const char* const kTcp = "link/ethernet";
const char* const kHost = "link/address";
const char* const kPort = "link/port";
const char* const kPos = "window/position";
const char* const kSettingsFolder = "folders/settings";
const char* const kFirmwareFolder = "folders/firmware";
const char* const kHistory = "link/history";
const char* const kTrace = "log/packets";
const char* const kUsbBox = "link/usbBox";
} // namespace

Remembered Remembered::read(QSettings& s)
{
    Remembered r;
    r.tcp = s.value(QLatin1String(kTcp), false).toBool();
    bool ok = false;
    const uint port = s.value(QLatin1String(kPort), 8).toUInt(&ok);
    // A port that is not a number or lies outside 1..65535 falls back to 8; for example a stored
    // 70000 gives 8.
    r.port = ok && port >= 1 && port <= 65535 ? quint16(port) : 8;
    // An edited file may hold anything: only an address the field would take.
    const ConnectTarget t = parseConnectTarget(s.value(QLatin1String(kHost)).toString(), r.port);
    // An address stored with its own port, such as "host:9", is dropped, because the port is kept
    // under its own key.
    if (t.ok() && !t.portGiven)
        r.host = t.host;
    const QVariant pos = s.value(QLatin1String(kPos));
    // Only a value that reads back as a QPoint counts; anything else leaves hasPos false.
    if (pos.typeId() == QMetaType::QPoint) {
        r.pos = pos.toPoint();
        r.hasPos = true;
    }
    r.settingsFolder = s.value(QLatin1String(kSettingsFolder)).toString();
    r.firmwareFolder = s.value(QLatin1String(kFirmwareFolder)).toString();
    // The same care for every address of the history; each once, ten at most.
    for (const QString& text : s.value(QLatin1String(kHistory)).toStringList()) {
        const ConnectTarget h = parseConnectTarget(text);
        const QString shown = connectText(h.host, h.port);
        // Duplicates are judged on the text connectText rebuilds, not on the stored text. Entries
        // after the tenth are dropped, so the first ones stored (the newest) stay.
        if (h.ok() && !r.history.contains(shown) && r.history.size() < kHistorySize)
            r.history << shown;
    }
    r.tracePackets = s.value(QLatin1String(kTrace), false).toBool();
    // Only ever compared with the nodes of the boxes plugged in.
    r.usbBox = s.value(QLatin1String(kUsbBox)).toString().left(256);
    return r;
}

QMap<QString, QVariant> Remembered::entries() const
{
    QMap<QString, QVariant> e;
    e.insert(QLatin1String(kTcp), tcp);
    // The port is written only together with a host, so nothing about the address is kept when
    // none is remembered.
    if (!host.isEmpty()) {
        e.insert(QLatin1String(kHost), host);
        e.insert(QLatin1String(kPort), int(port));
    }
    if (hasPos)
        e.insert(QLatin1String(kPos), pos);
    if (!settingsFolder.isEmpty())
        e.insert(QLatin1String(kSettingsFolder), settingsFolder);
    if (!firmwareFolder.isEmpty())
        e.insert(QLatin1String(kFirmwareFolder), firmwareFolder);
    if (!history.isEmpty())
        e.insert(QLatin1String(kHistory), history);
    // The link and the trace flag are always written, so a false value is kept too.
    e.insert(QLatin1String(kTrace), tracePackets);
    if (!usbBox.isEmpty())
        e.insert(QLatin1String(kUsbBox), usbBox);
    return e;
}

void RememberedKeeper::save() const
{
    if (!m_settings)
        return;
    QString error;
    const bool saved = setIniValuesWhole(*m_settings, values.entries(), &error);
    // Only the first failure in a row reaches onFailure. A successful save clears m_failing, so
    // fail, fail, ok, fail gives two reports.
    if (!saved && !m_failing && onFailure)
        onFailure(error);
    m_failing = !saved;
}

} // namespace mx
