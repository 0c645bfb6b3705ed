// usb: the boxes plugged in over USB, numbered as --usb N takes them: node,
// product ID and kind, the identity where the box may be opened, this user's
// permission and whether another program drives the box.
#include "link/UsbLock.h"
#include "protocol/UsbBoxes.h"
#include "tools/cli/CliRunner.h"
#include "tools/cli/SettingsPrint.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mx::cli {

namespace {

// Used only when no timeout was given; otherwise the given timeout applies to each box's identity
// read.
constexpr int kUsbIdentityTimeoutMs = 1000;

// One row of the listing: the box as found, and either the identity read from it (identified true)
// or, in notRead, why it was not asked or not read.
struct Listed {
    UsbBox box;
    bool identified = false;
    ScanResult identity;
    QString notRead;  // why the identity was not read
};

// Gives four lower-case hex digits, zero-padded: product ID 0x2a gives "002a".
QString productText(uint16_t pid)
{
    return QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0'));
}

} // namespace

// One line per box: its number, node, "product 002a", the kind word and, only when the box reports
// a product name, that name in quotes.
QString usbBoxLine(int number, const UsbBox& b)
{
    return QStringLiteral("%1  %2  product %3  %4%5")
        .arg(number)
        .arg(b.path, productText(b.productId), kindWord(b.kind),
             b.product.isEmpty() ? QString() : QStringLiteral("  \"%1\"").arg(b.product));
}

int cmdUsb(const Options& o, QTextStream& out, QTextStream& err)
{
    const int timeoutMs = o.timeoutGiven ? o.timeoutMs : kUsbIdentityTimeoutMs;
    QList<Listed> list;
    for (const UsbBox& b : usbBoxes()) {
        Listed l;
        l.box = b;
        // Only boxes of kind 0 are asked who they are. The checks run in this order, so a held box
        // that this user may not open is reported as held.
        if (b.kind != 0) {
            l.notRead = QStringLiteral("not asked: a %1 is not asked who it is").arg(kindWord(b.kind));
        } else if (b.held) {
            l.notRead = QStringLiteral("not asked: another program drives the box");
        } else if (!b.mayOpen) {
            l.notRead = QStringLiteral("not asked: no permission");
        } else {
            // Held while asking, so no other program starts on the box meanwhile.
            UsbLock lock;
            if (!lock.tryAcquire(usbBoxLockName(b.path))) {
                // A box locked by another program between listing and now counts as held, so the
                // in-use line agrees with the reason.
                l.box.held = true;
                l.notRead = QStringLiteral("not asked: another program drives the box");
            } else {
                QString why;
                // On failure readUsbIdentity fills why, and that text is shown in place of the
                // identity.
                l.identified = readUsbIdentity(b.path, timeoutMs, &l.identity, &why);
                if (!l.identified)
                    l.notRead = why;
            }
        }
        list << l;
    }
    if (o.json) {
        QJsonArray boxes;
        // Numbers start at 1 in list order, the same order the text listing uses, so they match
        // --usb N.
        int n = 0;
        for (const Listed& l : list) {
            // A number as in scan, with the word beside it.
            const int kind = l.identified && l.identity.k306 ? 3 : l.box.kind;
            QJsonObject box{{QStringLiteral("number"), ++n},
                            {QStringLiteral("node"), l.box.path},
                            {QStringLiteral("product_id"), QStringLiteral("0x") + productText(l.box.productId)},
                            {QStringLiteral("product"), l.box.product},
                            {QStringLiteral("kind"), kind},
                            {QStringLiteral("kind_name"), kindWord(kind)},
                            {QStringLiteral("may_open"), l.box.mayOpen},
                            {QStringLiteral("permission_hint"), l.box.mayOpen ? QJsonValue() : QJsonValue(usbPermissionHint())},
                            {QStringLiteral("held"), l.box.held}};
            if (l.identified)
                box.insert(QStringLiteral("identity"),
                           QJsonObject{{QStringLiteral("model_code"), l.identity.modelCode},
                                       {QStringLiteral("model_flags"), flagsText(l.identity.modelFlags)},
                                       {QStringLiteral("window_count"), l.identity.windows()},
                                       {QStringLiteral("box_id"), l.identity.boxId},
                                       {QStringLiteral("firmware"), qint64(l.identity.firmware)}});
            else
                box.insert(QStringLiteral("identity"), QJsonValue());
            box.insert(QStringLiteral("identity_not_read"), l.identified ? QJsonValue() : QJsonValue(l.notRead));
            boxes.append(box);
        }
        // found repeats the number of entries in boxes.
        printJson(out, QJsonObject{{QStringLiteral("boxes"), boxes}, {QStringLiteral("found"), int(list.size())}});
    } else {
        int n = 0;
        for (const Listed& l : list) {
            UsbBox shown = l.box;
            // An identified K306 is shown with kind 3, matching the kind given in the JSON.
            if (l.identified && l.identity.k306)
                shown.kind = 3;
            out << usbBoxLine(++n, shown) << '\n';
            if (l.identified)
                out << QStringLiteral("   identity: %1, flags %2 (%3 windows), box ID %4, firmware %5\n")
                           .arg(l.identity.modelCode.isEmpty() ? QStringLiteral("-") : l.identity.modelCode,
                                flagsText(l.identity.modelFlags))
                           .arg(l.identity.windows())
                           .arg(l.identity.boxId)
                           .arg(l.identity.firmware);
            else
                out << "   identity: " << l.notRead << '\n';
            out << "   access:   "
                << (l.box.mayOpen ? QStringLiteral("this user may open it")
                                  : QStringLiteral("no permission: ") + usbPermissionHint())
                << '\n'
                << "   in use:   " << (l.box.held ? "yes, another program drives it" : "no") << '\n';
        }
        out.flush();
    }
    // The count goes to stderr in both modes, so stdout holds only the listing or the JSON;
    // finding no box still returns kOk.
    err << "usb: " << list.size() << (list.size() == 1 ? " box" : " boxes") << " found\n";
    err.flush();
    return kOk;
}

} // namespace mx::cli
