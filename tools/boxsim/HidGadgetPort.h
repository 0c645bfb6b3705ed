#pragma once
// The box's end of a USB HID gadget (/dev/hidgN): every output report the
// host writes is one command, every reply goes back as one input report.
//
// To the simulated box the port looks like a stream of 512-byte packets, as
// a TCP connection does: a report shorter than a packet is padded with
// zeros, a longer one cut; a reply becomes one report of the report length
// (cut or padded likewise), behind the report ID when the device numbers
// its reports. A report of any other length, or with another ID, is not a
// command: it is reported through rejected() and dropped.
//
// Writes never block the box: replies wait in the port until the host
// takes them (the host only polls while it has the device open).
#include <QByteArray>
#include <QIODevice>
#include <QQueue>
#include <QString>

class QSocketNotifier;

namespace mx {

class HidGadgetPort : public QIODevice {
    Q_OBJECT
public:
    explicit HidGadgetPort(QObject* parent = nullptr);
    ~HidGadgetPort() override;

    // Opens the gadget node. reportLength: bytes of a report without its
    // ID; reportId: 0 for a device that does not number its reports.
    // On failure errorString() says why.
    bool openNode(const QString& path, int reportLength, int reportId);
    int reportLength() const { return m_length; }
    int reportId() const { return m_id; }

    // While closed (QIODevice::close()) the node stays open, but what
    // arrives is dropped unread, as by a box that is restarting.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_in.size() + QIODevice::bytesAvailable(); }
    void close() override;

signals:
    void rejected(const QString& why);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void readReports();
    void flushReports();

    int m_fd = -1;
    int m_length = 0;
    int m_id = 0;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    QByteArray m_in;           // commands as 512-byte packets, not yet read by the box
    QByteArray m_outPartial;   // written bytes not yet a whole packet
    QQueue<QByteArray> m_out;  // whole reports waiting for the host
};

} // namespace mx
