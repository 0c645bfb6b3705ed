/*
 * Bridges a Linux HID gadget node to a byte stream of fixed-size packets. readReports, driven by a
 * read notifier, turns each accepted output report into one packet in m_in and signals readyRead,
 * and readData hands that buffer out. writeData cuts the written bytes into packets and queues
 * each as a report in m_out. flushReports writes queued reports until the non-blocking node would
 * block, then enables a write notifier to resume when the host takes them. openNode must succeed
 * before any I/O, since it sets the descriptor and creates both notifiers.
 */
#include "tools/boxsim/HidGadgetPort.h"

#include "protocol/Codes.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mx {

HidGadgetPort::HidGadgetPort(QObject* parent) : QIODevice(parent) {}

HidGadgetPort::~HidGadgetPort()
{
    delete m_readable;
    delete m_writable;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HidGadgetPort::openNode(const QString& path, int reportLength, int reportId)
{
    if (reportLength < 1 || reportId < 0 || reportId > 255) {
        setErrorString(QStringLiteral("report length or ID out of range"));
        return false;
    }
    // Non-blocking, so the read and write loops below end on EAGAIN instead of stalling the event
    // loop.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_length = reportLength;
    m_id = reportId;
    m_readable = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &HidGadgetPort::readReports);
    m_writable = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    // Off until a report waits; a node with room would otherwise fire the write notifier over and
    // over.
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &HidGadgetPort::flushReports);
    return QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void HidGadgetPort::close()
{
    QIODevice::close();
    m_in.clear();
    m_outPartial.clear();
}

void HidGadgetPort::readReports()
{
    const int idBytes = m_id ? 1 : 0;
    // Room for more than one report, so a longer one shows as such.
    std::vector<char> buf(size_t(m_length + idBytes) * 2 + 16);
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // nothing more now (EAGAIN), or the gadget is unbound
        // While closed the node is still drained, so reports that arrive then are lost rather than
        // delivered after reopening.
        if (!isOpen())
            continue;
        if (n != m_length + idBytes) {
            emit rejected(QStringLiteral("an output report of %1 bytes, not %2").arg(n).arg(m_length + idBytes));
            continue;
        }
        if (m_id && uint8_t(buf[0]) != m_id) {
            emit rejected(QStringLiteral("an output report with ID %1, not %2").arg(uint8_t(buf[0])).arg(m_id));
            continue;
        }
        // The bytes after the ID become one packet, cut to the packet size or padded with zeros: a
        // 64-byte report gives its 64 bytes followed by 448 zeros.
        QByteArray packet(buf.data() + idBytes, int(std::min<ssize_t>(n - idBytes, kTcpPacketSize)));
        if (packet.size() < kTcpPacketSize)
            packet.append(QByteArray(kTcpPacketSize - packet.size(), '\0'));
        m_in += packet;
        any = true;
    }
    if (any)
        emit readyRead();
}

qint64 HidGadgetPort::readData(char* data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, m_in.size());
    std::memcpy(data, m_in.constData(), size_t(n));
    m_in.remove(0, int(n));
    return n;
}

qint64 HidGadgetPort::writeData(const char* data, qint64 size)
{
    // Bytes wait in m_outPartial until a whole packet is there; with a 64-byte report length only
    // the first 64 bytes of each packet are sent, behind the ID when there is one.
    m_outPartial.append(data, int(size));
    while (m_outPartial.size() >= kTcpPacketSize) {
        QByteArray report;
        if (m_id)
            report.append(char(m_id));
        report += m_outPartial.left(std::min(m_length, kTcpPacketSize));
        if (m_length > kTcpPacketSize)
            report.append(QByteArray(m_length - kTcpPacketSize, '\0'));
        m_outPartial.remove(0, kTcpPacketSize);
        m_out.enqueue(report);
    }
    flushReports();
    return size;
}

void HidGadgetPort::flushReports()
{
    while (!m_out.isEmpty()) {
        const QByteArray& r = m_out.head();
        const ssize_t n = ::write(m_fd, r.constData(), size_t(r.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;  // the host has not taken the last one yet
        if (n < 0)
            emit rejected(QStringLiteral("an input report could not be sent: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // A report that failed with an error other than EINTR or EAGAIN is dropped after
        // rejected(), so one bad write does not block the queue.
        m_out.dequeue();
    }
    m_writable->setEnabled(!m_out.isEmpty());
}

} // namespace mx
