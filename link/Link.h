#pragma once
// One link to one box. Every whole reply reaches the link's thread (the main
// thread) as a copy and is handed to packetReceived there, oldest first; the
// Session handles them one at a time. Sends happen on the main thread.
#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QString>

#include <cstdint>
#include <mutex>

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
    // Closes the link (and joins any thread of its own). Emits nothing.
    virtual void close() = 0;
    // The bound of the reply being waited for ran out: a reply whose tail is
    // still missing is handed over as far as it came. True when there was one.
    virtual bool releasePartial() { return false; }

signals:
    // TCP: the connection is established (emitted once after open()).
    void opened();
    // TCP: the connection could not be made within the bound.
    void openFailed(const QString& reason);
    // One whole reply, starting at ReplyPacket offset 0 (the magic).
    void packetReceived(const QByteArray& replyPacket);
    // The peer closed, an I/O error happened or the device went away.
    void down(const QString& reason);

protected:
    // Any thread: a whole reply waits for handReplies().
    void queueReply(const QByteArray& reply);
    // The link's thread: emits packetReceived for every waiting reply, oldest
    // first. A handler may spin an event loop in which this runs again: that
    // carries on with the next reply, so the order holds (the Session keeps
    // what arrives during a step for after it). Returns false when a handler
    // destroyed the link; the caller must then not touch it any more.
    bool handReplies();
    // Replies not yet handed over are dropped (the link closes).
    void dropReplies();

private:
    std::mutex m_repliesMutex;
    QQueue<QByteArray> m_replies;
    bool m_continuePosted = false;  // link's thread only
};

} // namespace mx
