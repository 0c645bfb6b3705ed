#pragma once
// The USB link: the box as a HID device (hidraw), opened by device path.
//
// open() is synchronous and fails with a message fit for the user (missing
// permission on the device node comes with the fix). send() writes one output
// report; the reader thread hands over each input report as a reply, and
// emits down(reason) once when the device fails or goes away. All signals
// arrive on the link's thread; opened()/openFailed() are not used.
#include "link/HidDescriptor.h"
#include "link/ReaderLink.h"

#include <QList>
#include <QString>

#include <cstdint>

struct hid_device_;

namespace mx {

constexpr uint16_t kBoxVendorId = 0x0416;

struct HidDeviceInfo {
    QString path;  // device node, e.g. /dev/hidraw3
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    QString product;
};

class UsbLink : public ReaderLink {
    Q_OBJECT
public:
    explicit UsbLink(QObject* parent = nullptr);
    ~UsbLink() override;

    Kind kind() const override { return Kind::Usb; }

    // The HID devices of the box vendor that are present now.
    static QList<HidDeviceInfo> enumerate();

    // Opens the device and starts the reader. A link that was open is
    // closed first. On failure *error (if given) says why and how to fix it.
    bool open(const QString& path, QString* error);
    // Writes one output report starting at the report-ID byte (transmitBuffer[0]).
    bool send(const uint8_t* transmitBuffer) override;
    void close() override;

    QString path() const { return m_path; }
    uint16_t productId() const { return m_productId; }
    const HidReportLengths& reportLengths() const { return m_lengths; }

    // The message for a device node that could not be opened (errno `err`).
    static QString openErrorText(const QString& path, int err);
    // One line on the boxes found on USB for a user who chose USB: none,
    // one this user may not open (and how to allow it), or one to connect to.
    static QString presenceText(const QString& path);

private:
    bool fail(QString* error, const QString& text);
    void readLoop(quint64 session);

    hid_device_* m_dev = nullptr;
    int m_readFd = -1;  // our own handle on the node, for reading and the descriptor
    QString m_path;
    uint16_t m_productId = 0;
    HidReportLengths m_lengths;
};

} // namespace mx
