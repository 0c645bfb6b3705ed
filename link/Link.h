#pragma once
// One link to one box. A link owns a reader thread that hands every whole
// reply to the main thread as a copy (queued signal); the Session handles
// them one at a time. Sends happen on the main thread.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

namespace mx {

class Link : public QObject {
    Q_OBJECT
public:
    enum class Kind { Tcp, Usb };
    using QObject::QObject;
    ~Link() override = default;

    virtual Kind kind() const = 0;
    virtual bool isOpen() const = 0;
    // Sends the current packet. `transmitBuffer` is the whole 2048-byte
    // TransmitBuffer (byte 0 = report ID); the link takes its own framing:
    // TCP writes 512 bytes from offset 1, USB one output report from offset 0.
    // Returns false when nothing could be written (the link then goes down).
    virtual bool send(const uint8_t* transmitBuffer) = 0;
    // Closes the link and joins the reader thread. Emits nothing.
    virtual void close() = 0;

signals:
    // TCP: the connection is established (emitted once after open()).
    void opened();
    // TCP: the connection could not be made within the bound.
    void openFailed(const QString& reason);
    // One whole reply, starting at ReplyPacket offset 0 (the magic).
    void packetReceived(const QByteArray& replyPacket);
    // The peer closed, an I/O error happened or the device went away.
    void down(const QString& reason);
};

} // namespace mx
