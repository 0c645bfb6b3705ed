#pragma once
// The Ethernet link: one TCP connection to the box.
//
// open() returns at once and the connect, bounded by
// linkTimes().connectTimeoutMs in all, ends in opened() or openFailed(reason)
// (never before open() has returned). The connect runs on the link's own
// thread, watched by the event loop; only a name is looked up on a thread of
// its own first, since the look-up may block. From then on the socket is read on the
// link's own thread, whenever the event loop sees bytes waiting, and each
// reply goes straight to packetReceived: no thread stands between the wire
// and the handler. A StreamFramer cuts the stream (whole 512-byte blocks,
// however long a block's tail pauses; a shorter one that starts with the
// reply magic only when releasePartial() gives up on its tail or the link
// closes; bytes before the next magic after junk are dropped). A closed connection or an error emits down(reason) once,
// queued behind the replies read before it. All signals arrive on the link's
// thread.
#include "link/ReaderLink.h"
#include "link/StreamFramer.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>

class QSocketNotifier;
class QTimer;

namespace mx {

class TcpLink : public ReaderLink {
    Q_OBJECT
public:
    explicit TcpLink(QObject* parent = nullptr);
    ~TcpLink() override;

    Kind kind() const override { return Kind::Tcp; }
    // Starts connecting; a link that was open is closed first (silently).
    void open(const QString& host, quint16 port);
    // Writes the 512-byte CommandPacket (transmitBuffer + 1).
    bool send(const uint8_t* transmitBuffer) override;
    // Ends the connection gracefully: bytes already sent still reach the box.
    void close() override;

    QString host() const { return m_host; }
    // The IPv4 address (host order) and port the connection reaches; false
    // while none stands or the peer is not IPv4.
    bool peer(quint32* ipv4, quint16* port) const;

    // Takes a socket that is already connected (stream socket, non-blocking
    // or not) as if open() had just made it; a link that was open is closed
    // first. Emits nothing. For tests and the fuzzer.
    void adoptSocket(int fd);
    // The quiet after a partial block runs out now, as if its timer had
    // expired (tests and the fuzzer drive time this way).
    void streamQuietNow() { onQuiet(); }
    // The wait for the rest of a partial block is over: hands it over as it
    // is (when it starts with the magic). True when a block was partial.
    bool releasePartial() override;

private:
    struct Resolve;
    // The helper thread's part for a name: the look-up, bounded; what it
    // finds is connected on the link's thread.
    void lookUp(quint64 session, const QByteArray& host, quint16 port);
    // The connect, on the link's thread: one address after the other until
    // one takes, the bound runs out or none is left.
    void connectNext(quint64 session);
    void onConnectWritable();
    // The reason is a copy: it may come from the state that stopConnecting() frees.
    void connectFailed(quint64 session, QString reason);
    void stopConnecting();
    bool resolve(const QByteArray& host, quint16 port, int timeoutMs, std::shared_ptr<Resolve>* out,
                 QString* reason);
    void startReading(int fd);
    void stopReading();
    void onReadable();
    // Reads what the socket holds into the framer; true when bytes came.
    bool readWaiting();
    void onQuiet();

    QString m_host;
    int m_fd = -1;                       // the connected socket (link's thread)
    std::mutex m_resolveMutex;
    std::shared_ptr<Resolve> m_pendingResolve;
    struct Connecting;
    std::unique_ptr<Connecting> m_connecting;  // a typed address being connected
    StreamFramer m_framer;
    // Both may have a signal on the stack when a reply handler closes the
    // link: they are let go with deleteLater, never deleted under it.
    QPointer<QSocketNotifier> m_notifier;
    QPointer<QTimer> m_quiet;
};

} // namespace mx
