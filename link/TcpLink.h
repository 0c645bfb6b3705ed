#pragma once
// The Ethernet link: one TCP connection to the box.
//
// open() returns at once; name resolution and the connect run on the link's
// reader thread, bounded by tunables().connectTimeoutMs in all, and end in
// opened() or openFailed(reason). The reader then cuts the byte stream into
// replies with a StreamFramer (whole 512-byte blocks; a shorter one that
// starts with the reply magic only after tunables().streamPauseMs of quiet;
// bytes before the next magic after junk are dropped). A closed connection
// or an error emits down(reason) once. All signals arrive on the link's thread.
#include "link/ReaderLink.h"

#include <QString>

#include <memory>
#include <mutex>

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

private:
    struct Resolve;
    void run(quint64 session, const QByteArray& host, quint16 port);
    int connectSocket(const QByteArray& host, quint16 port, QString* reason);
    bool resolve(const QByteArray& host, quint16 port, int timeoutMs, std::shared_ptr<Resolve>* out,
                 QString* reason);
    void readLoop(quint64 session);

    QString m_host;
    int m_fd = -1;  // written by the reader before the link is marked up
    std::mutex m_resolveMutex;
    std::shared_ptr<Resolve> m_pendingResolve;
};

} // namespace mx
