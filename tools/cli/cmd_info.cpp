// info: model, windows, firmware and network of the box, and its settings in words.
#include "tools/cli/Fleet.h"
#include "tools/cli/K306Info.h"
#include "tools/cli/SettingsPrint.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace mx::cli {

namespace {
// Formats four bytes as a dotted quad, p[0] first. The caller supplies at least four readable
// bytes.
QString octets(const uint8_t* p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}
} // namespace

// The window count is the low nibble of modelFlags: flags 0x24 give 4. The active window is shown
// 1-based. In networkSettings, a non-zero first 32-bit word means DHCP, and the address, mask and
// gateway follow at offsets 4, 8 and 12.
int cmdInfo(Runner& r)
{
    if (!r.open())
        return r.finish(kBoxError);
    const SettingsStore& st = r.s.store;
    const uint8_t* net = st.networkSettings;
    const Header header = {
        {QStringLiteral("model code"), st.modelCodeText()},
        {QStringLiteral("model flags"), flagsText(st.modelFlags)},
        {QStringLiteral("box ID"), int(st.window[0].boxId)},
        {QStringLiteral("windows"), st.modelFlags & 0x0F},
        {QStringLiteral("firmware"), st.firmwareVersion},
        {QStringLiteral("active"), int(st.activeWindow) + 1},
        {QStringLiteral("network"), QStringLiteral("%1, ip %2, mask %3, gateway %4")
                                        .arg(rd32(net) ? QStringLiteral("DHCP") : QStringLiteral("static"), octets(net + 4),
                                             octets(net + 8), octets(net + 12))},
    };
    // With an empty settings list, the JSON output of a K306 carries only the header; the panel is
    // printed in text mode only.
    if (r.s.deviceKind == 3) {
        // A K306 has no window settings: its panel is what there is to show.
        printSettings(r.out, header, {}, r.o.json);
        if (!r.o.json)
            printK306Info(r.out, r.s);
    } else {
        printSettings(r.out, header, describeSettings(st), r.o.json);
    }
    r.out.flush();
    return r.finish(kOk);
}

// A non-zero code from readHostsFile ends the command before any box is contacted, with that code
// as the exit status.
int cmdInfoHosts(const Options& o, QTextStream& out, QTextStream& err)
{
    QList<FleetBox> boxes;
    if (const int rc = readHostsFile(o.hosts, &boxes, err))
        return rc;
    // Each box runs `info --json`; its header is what the list shows.
    return runFleet(
        o, boxes, QStringLiteral("info"),
        [](int, const FleetBox&, QString*) { return QStringList{QStringLiteral("info"), QStringLiteral("--json")}; },
        [](int, const FleetBox&, int code, const QString& outText, const QString& errText) -> FleetResult {
            // A box whose info exited non-zero is a failure, with the reason taken from its error
            // text.
            if (code != kOk)
                return FleetResult::failure(failureReason(errText));
            const QJsonObject root = QJsonDocument::fromJson(outText.toUtf8()).object();
            // Output that is not a JSON object parses to an empty object, and so counts as
            // unreadable.
            if (root.isEmpty())
                return FleetResult::failure(QStringLiteral("the box's information could not be read"));
            bool ok = false;
            // model_flags is read as a hex string: "24" gives 0x24 and so 4 windows. If it fails
            // to parse, the window count is 0.
            const int flags = root.value(QStringLiteral("model_flags")).toString().toInt(&ok, 16);
            const int windows = ok ? flags & 0x0F : 0;
            const QString model = root.value(QStringLiteral("model_code")).toString();
            // Going through toVariant lets the firmware print whether the JSON holds it as a
            // number or as a string.
            const QString firmware = root.value(QStringLiteral("firmware")).toVariant().toString();
            // A missing box_id gives -1, which is then printed as "box ID -1".
            const int boxId = root.value(QStringLiteral("box_id")).toInt(-1);
            FleetResult r = FleetResult::success(QString(), boxId);
            r.detail = QStringLiteral("%1  box ID %2  firmware %3  %4 windows  flags %5")
                           .arg(model.isEmpty() ? QStringLiteral("-") : model)
                           .arg(boxId)
                           .arg(firmware)
                           .arg(windows)
                           .arg(root.value(QStringLiteral("model_flags")).toString());
            r.extra = QJsonObject{{QStringLiteral("model_code"), model},
                                  {QStringLiteral("model_flags"), root.value(QStringLiteral("model_flags"))},
                                  {QStringLiteral("firmware"), root.value(QStringLiteral("firmware"))},
                                  {QStringLiteral("window_count"), windows}};
            return r;
        },
        out, err);
}

} // namespace mx::cli
