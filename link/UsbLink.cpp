/*
 * Runs the box over USB through a hidraw node: open() reads the report descriptor for the report
 * lengths, opens the same node a second time through the HID library for writing, then starts a
 * reader thread. Reads go through the link's own non-blocking descriptor, and writes go through
 * the HID library's handle. Both handles live from a successful open() until close(). Every open()
 * closes what was there first. Any failure goes through fail(), which closes again, so no
 * half-open link remains. readLoop() posts each input report, without its ID, under the session it
 * was started with, and posts down once on the first read error.
 */
#include "link/UsbLink.h"

#include "link/Wire.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mx {

namespace {

void ensureHidLibrary()
{
    // hid_init runs once per process however many links are made, and hid_exit is registered to
    // run at process exit.
    static std::once_flag once;
    std::call_once(once, [] {
        ::hid_init();
        std::atexit([] { ::hid_exit(); });
    });
}

QString fromWide(const wchar_t* s)
{
    // A device without a product string gives an empty QString rather than a null dereference.
    return s ? QString::fromWCharArray(s) : QString();
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

UsbLink::UsbLink(QObject* parent) : ReaderLink(parent) {}

UsbLink::~UsbLink()
{
    close();
}

QList<HidDeviceInfo> UsbLink::enumerate()
{
    ensureHidLibrary();
    QList<HidDeviceInfo> out;
    // Product ID 0 matches any product of the box vendor, so every such HID device is listed.
    hid_device_info* list = ::hid_enumerate(kBoxVendorId, 0);
    for (const hid_device_info* d = list; d; d = d->next) {
        HidDeviceInfo info;
        info.path = QFile::decodeName(d->path);
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.product = fromWide(d->product_string);
        out.append(info);
    }
    ::hid_free_enumeration(list);
    return out;
}

QString UsbLink::openErrorText(const QString& path, int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return tr("You have no permission to use the USB device %1.\n"
                  "To allow it, copy the rule file 60-morvex-box.rules (from the packaging folder) "
                  "into /etc/udev/rules.d, run \"udevadm control --reload && udevadm trigger\" as root, "
                  "then unplug the box and plug it in again.")
            .arg(path);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return tr("The USB device %1 is no longer there (unplugged?).").arg(path);
    default:
        return tr("Cannot open the USB device %1: %2").arg(path, errnoText(err));
    }
}

QString UsbLink::presenceText(const QString& path)
{
    if (path.isEmpty())
        return tr("No box is on USB: plug one in (it is found by itself), or choose IP Address.");
    // Only a permission error changes the text; any other access() failure still says the box can
    // be connected.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) < 0 && (errno == EACCES || errno == EPERM))
        return tr("A box is on USB (%1), but you have no permission to use it: install the rule file "
                  "60-morvex-box.rules into /etc/udev/rules.d, reload udev and plug the box in again.")
            .arg(path);
    return tr("A box is on USB (%1): press Connect.").arg(path);
}

// Returns false so callers can write "return fail(...)". error may be null.
bool UsbLink::fail(QString* error, const QString& text)
{
    close();
    if (error)
        *error = text;
    return false;
}

bool UsbLink::open(const QString& path, QString* error)
{
    close();
    ensureHidLibrary();
    m_path = path;
    const QByteArray node = QFile::encodeName(path);

    // Our own handle serves the descriptor and the reads, so the HID
    // library's handle is only ever used by the thread that writes.
    m_readFd = ::open(node.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_readFd < 0)
        return fail(error, openErrorText(path, errno));

    int descSize = 0;
    hidraw_report_descriptor desc{};
    // The size is checked against HID_MAX_DESCRIPTOR_SIZE before HIDIOCGRDESC, since desc.value
    // holds at most that many bytes.
    if (::ioctl(m_readFd, HIDIOCGRDESCSIZE, &descSize) < 0 || descSize < 0 ||
        descSize > HID_MAX_DESCRIPTOR_SIZE)
        return fail(error, tr("%1 is not a USB HID device.").arg(path));
    desc.size = uint32_t(descSize);
    if (::ioctl(m_readFd, HIDIOCGRDESC, &desc) < 0)
        return fail(error, tr("Cannot read the report descriptor of %1: %2").arg(path, errnoText(errno)));
    const auto lengths = parseHidReportLengths(desc.value, desc.size);
    if (!lengths)
        return fail(error, tr("The USB device %1 describes its reports in a way this tool cannot read.").arg(path));
    // The lengths exclude the report ID, but the buffers carry it in byte 0, so each direction
    // must fit in kBufferSize - 1.
    const int maxLen = kBufferSize - 1;  // the buffers keep one byte for the report ID
    if (lengths->input < 1 || lengths->output < 1 || lengths->input > maxLen || lengths->output > maxLen)
        return fail(error, tr("The USB device %1 uses reports of %2 bytes in and %3 bytes out; "
                              "this tool supports 1 to %4 bytes.")
                               .arg(path)
                               .arg(lengths->input)
                               .arg(lengths->output)
                               .arg(maxLen));
    m_lengths = *lengths;

    m_dev = ::hid_open_path(node.constData());
    if (!m_dev) {
        // Reading may be allowed where writing is not.
        if (::access(node.constData(), R_OK | W_OK) < 0)
            return fail(error, openErrorText(path, errno));
        return fail(error, tr("Cannot open the USB device %1: %2").arg(path, fromWide(::hid_error(nullptr))));
    }
    if (const hid_device_info* info = ::hid_get_device_info(m_dev))
        m_productId = info->product_id;

    // Whatever the device queued before now is not an answer to us.
    std::vector<uint8_t> sink(size_t(m_lengths.input) + 1);
    // The sink has room for an ID byte. The loop stops at the first empty non-blocking read or
    // after 256 reports, so a device that never stops sending cannot hold open() forever.
    for (int i = 0; i < 256 && ::read(m_readFd, sink.data(), sink.size()) > 0; ++i) {
    }

    // The reader starts only once every check has passed.
    startReader([this](quint64 s) { readLoop(s); }, true);
    return true;
}

bool UsbLink::send(const uint8_t* transmitBuffer)
{
    if (!isOpen() || !m_dev)
        return false;
    // The length counts byte 0 of transmitBuffer as the report ID: with an output length of 64, 65
    // bytes are written.
    const int len = m_lengths.output + 1;
    const uint8_t* report = transmitBuffer;
    uint8_t numbered[kBufferSize];
    if (m_lengths.reportIds) {
        // A device that numbers its reports takes only reports behind one
        // of its IDs; ID 0 would be taken as "no ID" and the packet's
        // first byte read as one.
        std::memcpy(numbered, transmitBuffer, size_t(len));
        numbered[0] = uint8_t(m_lengths.outputId);
        report = numbered;
    }
    if (::hid_write(m_dev, report, size_t(len)) < 0) {
        postDown(session(), tr("Writing to the USB device failed: %1").arg(fromWide(::hid_error(m_dev))));
        return false;
    }
    return true;
}

void UsbLink::close()
{
    // The reader is stopped before the descriptor it polls is closed.
    stopReader();
    if (m_dev) {
        ::hid_close(m_dev);
        m_dev = nullptr;
    }
    if (m_readFd >= 0) {
        ::close(m_readFd);
        m_readFd = -1;
    }
    // These are cleared so nothing from this device carries over into the next open().
    m_productId = 0;
    m_lengths = {};
}

void UsbLink::readLoop(quint64 s)
{
    // Numbered reports arrive with their ID in front; the box's do not.
    const size_t skip = m_lengths.reportIds ? 1 : 0;
    std::vector<uint8_t> buf(size_t(m_lengths.input) + skip);
    for (;;) {
        const int ev = waitFor(m_readFd, POLLIN, -1);
        if (ev == kWoken)
            return;
        if (ev > 0) {
            const ssize_t r = ::read(m_readFd, buf.data(), buf.size());
            // A numbered 65-byte read posts the 64 bytes behind the ID.
            if (r > ssize_t(skip)) {
                postPacket(s, QByteArray(reinterpret_cast<const char*>(buf.data()) + skip, int(size_t(r) - skip)));
                continue;
            }
            if (r > 0)
                continue;  // an ID with nothing behind it
            if (r < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // An end of file is reported as EIO. A failed wait also falls through to postDown,
            // with whatever errno holds then.
            if (r == 0)
                errno = EIO;
        }
        postDown(s, tr("The USB device stopped answering (%1).").arg(errnoText(errno)));
        return;
    }
}

} // namespace mx
