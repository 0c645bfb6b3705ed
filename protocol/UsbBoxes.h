#pragma once
// The boxes plugged in over USB, as the window's choice and the command
// line list them: each box's node, product and kind, whether this user may
// open it and whether another program drives it now, and (where it may be
// opened) the box's identity. Each box has a lock of its own, so two
// programs never drive one box while two may drive two. No widgets.
#include "protocol/BoxScan.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace mx {

struct UsbBox {
    QString path;            // the device node, e.g. /dev/hidraw3
    uint16_t productId = 0;
    int kind = 0;            // DeviceKind of the product ID
    QString product;         // the product name the device gives, may be empty
    bool mayOpen = false;    // this user may read and write the node
    bool held = false;       // another program drives the box now
    // "Simulated box (/dev/hidraw3)": how a person tells the boxes apart.
    QString label() const;
};

// Our boxes on USB now (other products of the vendor left out), in the
// order of their device nodes; a list prints them numbered from 1.
QList<UsbBox> usbBoxes();

// The name of the lock of the box on `path` (the usbLockName setting and the node).
QString usbBoxLockName(const QString& path);

// The kind of a box in words: "box", "loader", "K306", or for a box whose
// replies are not handled "unhandled".
QString kindWord(int kind);

// What to do when the node may not be opened.
QString usbPermissionHint();

// Picks the box `choice` names out of `boxes`: a device node, or the number
// a list prints (1 = the first). An empty choice takes the only box there
// is. Returns the index, or -1 with the reason in *error.
int chooseUsbBox(const QList<UsbBox>& boxes, const QString& choice, QString* error);

// Asks the box on `path` who it is, as a scan asks an address: the identity
// request and, from a box that accepts it, the identity read-out; each
// reply bounded by timeoutMs. Only for boxes of kind 0 (the others are not
// asked). The caller holds the box's lock. False with the reason in *why.
bool readUsbIdentity(const QString& path, int timeoutMs, ScanResult* identity, QString* why);

} // namespace mx
