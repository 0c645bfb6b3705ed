/*
 * Lists the vendor's USB HID nodes whose product ID maps to a known kind. For each one it records
 * whether this user may read and write the node and whether another process holds the box's lock.
 * The list is sorted by node number, so the numbers a list prints from 1 match chooseUsbBox, which
 * maps n to index n - 1. readUsbIdentity opens a short-lived link and runs a nested event loop for
 * each request, until a matching reply, a link drop or the time bound.
 */
#include "protocol/UsbBoxes.h"

#include "link/UsbLink.h"
#include "link/UsbLock.h"
#include "protocol/Codes.h"
#include "protocol/Packet.h"
#include "protocol/Tunables.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace mx {

namespace {

// The number in the node's name (hidraw12 → 12), for ordering; -1 without one.
int nodeNumber(const QString& path)
{
    // Only the trailing digits count. A name such as "hidraw" leaves an empty tail, so toInt fails
    // and -1 is returned, which sorts before every numbered node.
    const QString name = QFileInfo(path).fileName();
    int i = int(name.size());
    while (i > 0 && name[i - 1].isDigit())
        --i;
    bool ok = false;
    const int n = name.mid(i).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

QString UsbBox::label() const
{
    // Without a product name the ID is shown as four hex digits, for example 0x1a as "box 001a".
    const QString model = product.isEmpty() ? QStringLiteral("box %1").arg(productId, 4, 16, QLatin1Char('0')) : product;
    return QStringLiteral("%1 (%2)").arg(model, path);
}

QList<UsbBox> usbBoxes()
{
    QList<UsbBox> boxes;
    for (const HidDeviceInfo& d : UsbLink::enumerate()) {
        const int kind = deviceKindForProduct(d.productId);
        // Other vendors' devices, and products for which deviceKindForProduct returns a negative
        // kind, are skipped.
        if (d.vendorId != kUsbVendor || kind < 0)
            continue;
        UsbBox b;
        b.path = d.path;
        b.productId = d.productId;
        b.kind = kind;
        b.product = d.product.trimmed();
        // access checks read and write permission for the real user. A node that fails the check
        // is still listed, with mayOpen false.
        b.mayOpen = ::access(QFile::encodeName(d.path).constData(), R_OK | W_OK) == 0;
        b.held = UsbLock::heldElsewhere(usbBoxLockName(d.path));
        boxes << b;
    }
    std::sort(boxes.begin(), boxes.end(), [](const UsbBox& a, const UsbBox& b) {
        const int na = nodeNumber(a.path), nb = nodeNumber(b.path);
        // Nodes with the same number, for example two without digits, are ordered by their path
        // text.
        return na != nb ? na < nb : a.path < b.path;
    });
    return boxes;
}

QString usbBoxLockName(const QString& path)
{
    return UsbLock::boxLockName(tunables().usbLockName, path);
}

QString kindWord(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("box");
    case 1: return QStringLiteral("loader");
    case 3: return QStringLiteral("K306");
    default: return QStringLiteral("unhandled");
    }
}

QString usbPermissionHint()
{
    return QStringLiteral("install the rule file 60-morvex-box.rules into /etc/udev/rules.d, "
                          "reload udev and plug the box in again");
}

int chooseUsbBox(const QList<UsbBox>& boxes, const QString& choice, QString* error)
{
    if (boxes.isEmpty()) {
        *error = QStringLiteral("no box found on USB");
        return -1;
    }
    if (choice.isEmpty()) {
        if (boxes.size() == 1)
            return 0;
        *error = QStringLiteral("%1 boxes are on USB; choose one with --usb N or --usb /dev/hidrawN").arg(boxes.size());
        return -1;
    }
    bool isNumber = false;
    // "3" picks index 2, while "0", or a number above the count, is an error. Any other text must
    // equal a listed path exactly.
    const int n = choice.toInt(&isNumber);
    if (isNumber) {
        if (n >= 1 && n <= boxes.size())
            return n - 1;
        *error = QStringLiteral("there is no box %1 on USB (%2 %3 there)")
                     .arg(choice)
                     .arg(boxes.size())
                     .arg(boxes.size() == 1 ? QStringLiteral("box is") : QStringLiteral("boxes are"));
        return -1;
    }
    for (int i = 0; i < boxes.size(); ++i)
        if (boxes[i].path == choice)
            return i;
    *error = QStringLiteral("%1 is not a box on USB").arg(choice);
    return -1;
}

bool readUsbIdentity(const QString& path, int timeoutMs, ScanResult* identity, QString* why)
{
    UsbLink link;
    if (!link.open(path, why))
        return false;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    PacketBuffers b;
    QString down;
    uint32_t asked = 0;
    bool answered = false;
    // The reply is first stored in b, so after an accepted answer b.rep() holds it for the checks
    // below.
    QObject::connect(&link, &Link::packetReceived, &loop, [&](const QByteArray& p) {
        b.setReply(reinterpret_cast<const uint8_t*>(p.constData()), int(p.size()));
        // What the box sends on its own, or late for an earlier program, is not the answer.
        if (!b.replyValid() || b.replyCode() != asked)
            return;
        answered = true;
        loop.quit();
    });
    QObject::connect(&link, &Link::down, &loop, [&](const QString& reason) {
        down = reason;
        loop.quit();
    });
    auto ask = [&](uint32_t code) {
        b.clearTx512();
        b.setCode(code);
        asked = code;
        answered = false;
        // When the send fails, ask returns false at once without waiting.
        if (!link.send(b.tx))
            return false;
        // qMax keeps the bound at least 1 ms, so a zero or negative timeout still returns.
        bound.start(qMax(1, timeoutMs));
        loop.exec();
        bound.stop();
        return answered;
    };
    bool ok = false;
    // When the link went down, its reason is reported in place of the generic sentence.
    if (!ask(cmd::Identify))
        *why = down.isEmpty() ? QStringLiteral("the box did not answer who it is") : down;
    else if (!identityAccepted(b.rep(), &identity->k306))
        *why = QStringLiteral("the box refused the connection");
    else if (!ask(cmd::ReadIdentity))
        *why = down.isEmpty() ? QStringLiteral("the box did not answer its identity read-out") : down;
    else
        ok = true;
    // The identity is read out and marked as a box only after both replies arrived and the first
    // was accepted.
    if (ok) {
        readIdentity(b.rep(), identity);
        identity->state = ScanResult::State::Box;
    }
    // Every path after a successful open closes the link here.
    link.close();
    return ok;
}

} // namespace mx
