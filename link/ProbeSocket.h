#pragma once
// A short TCP conversation with one address, driven by the event loop: a
// non-blocking connect, a few writes, the bytes that come back, and a clean
// close. The scanner opens dozens at once, so nothing here blocks or needs a
// thread. Bounds (how long a connect or a reply may take) are the caller's:
// it aborts a probe that took too long.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;

namespace mx {

class ProbeSocket : public QObject {
    Q_OBJECT
public:
    explicit ProbeSocket(QObject* parent = nullptr);
    ~ProbeSocket() override;  // aborts what is still open

    // Starts connecting; connected() or ended() follow from the event loop,
    // never from inside this call.
    void connectTo(quint32 ipv4HostOrder, quint16 port);
    bool isConnected() const { return m_state == State::Connected; }
    // Queued and written as the socket takes it.
    void write(const QByteArray& bytes);
    // Sends what is still queued, then the FIN, and drops what the peer still
    // sends until it closes its side or `boundMs` passed; then the socket is
    // closed and this object deletes itself. Emits nothing any more.
    void finish(int boundMs);
    // Closes at once (unread input turns this into a reset) and emits nothing
    // any more.
    void abort();

signals:
    void connected();
    void received(const QByteArray& bytes);
    // The connect failed or the connection ended. `refused`: nothing listens
    // there (refused or unreachable), as opposed to a peer that went away.
    void ended(bool refused, const QString& reason);

private:
    enum class State { Idle, Connecting, Connected, Finishing, Closed };
    void onWritable();
    void onReadable();
    bool flush();
    void fail(int err, bool duringConnect);
    void closeFd();

    State m_state = State::Idle;
    int m_fd = -1;
    QByteArray m_out;
    // Either may have a signal on the stack when a handler closes the probe.
    QPointer<QSocketNotifier> m_read;
    QPointer<QSocketNotifier> m_write;
};

} // namespace mx
