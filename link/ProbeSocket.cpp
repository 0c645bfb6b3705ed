/*
 * Drives a non-blocking IPv4 TCP socket through Idle, Connecting, Connected, Finishing and Closed,
 * using one read notifier and one write notifier. connectTo enables only the write notifier;
 * onWritable reads SO_ERROR to learn the connect result, then switches to the read notifier and
 * emits connected. write appends to m_out, and flush sends what the socket takes, keeping the
 * write notifier on only while bytes remain. finish enters Finishing, flushes, half-closes after
 * the last byte and drains input until the peer closes or the bound fires, then deletes the
 * object.
 */
#include "link/ProbeSocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mx {

namespace {

bool nothingListens(int err)
{
    return err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH || err == EADDRNOTAVAIL;
}

} // namespace

ProbeSocket::ProbeSocket(QObject* parent) : QObject(parent) {}

ProbeSocket::~ProbeSocket()
{
    closeFd();
}

void ProbeSocket::closeFd()
{
    // Notifiers are disabled and deleted later rather than at once, because one may still be
    // inside its activated signal.
    for (QPointer<QSocketNotifier>* n : {&m_read, &m_write})
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ProbeSocket::connectTo(quint32 ipv4HostOrder, quint16 port)
{
    closeFd();
    m_out.clear();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        const int err = errno;
        m_state = State::Connecting;
        // A zero timer keeps ended from being emitted inside connectTo; the state is set first
        // because fail ignores Idle and Closed.
        QTimer::singleShot(0, this, [this, err] { fail(err, true); });
        return;
    }
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ipv4HostOrder);
    m_state = State::Connecting;
    m_read = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    // Reading waits for the connect to finish, which the socket signals by turning writable.
    m_read->setEnabled(false);
    connect(m_read, &QSocketNotifier::activated, this, &ProbeSocket::onReadable);
    m_write = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
    connect(m_write, &QSocketNotifier::activated, this, &ProbeSocket::onWritable);
    int rc;
    do
        rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    while (rc < 0 && errno == EINTR);
    // EINPROGRESS is the normal result of a non-blocking connect.
    if (rc < 0 && errno != EINPROGRESS) {
        const int err = errno;
        m_write->setEnabled(false);
        QTimer::singleShot(0, this, [this, err] { fail(err, true); });
    }
    // Otherwise (connected at once on loopback, or in progress) the socket
    // turns writable and onWritable says which.
}

void ProbeSocket::fail(int err, bool duringConnect)
{
    // Once the probe is closed, fail does nothing, so ended goes out at most once per connection.
    if (m_state == State::Closed || m_state == State::Idle)
        return;
    // In Finishing the caller has already let the probe go, so the close is silent.
    const bool quiet = m_state == State::Finishing;
    closeFd();
    m_state = State::Closed;
    if (!quiet)
        emit ended(duringConnect && nothingListens(err),
               err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("closed by the peer"));
}

void ProbeSocket::onWritable()
{
    if (m_state == State::Connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
            err = errno;
        // The connect is still under way; the next writable event is awaited.
        if (err == EINPROGRESS || err == EALREADY)
            return;
        if (err) {
            fail(err, true);
            return;
        }
        m_state = State::Connected;
        m_write->setEnabled(false);
        m_read->setEnabled(true);
        // A connected handler may abort or delete the probe; the guard keeps flush from running
        // afterwards.
        QPointer<ProbeSocket> alive(this);
        emit connected();
        if (!alive || m_state != State::Connected)
            return;
    }
    if (m_state == State::Connected || m_state == State::Finishing)
        flush();
}

bool ProbeSocket::flush()
{
    while (!m_out.isEmpty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            fail(errno, false);
            return false;
        }
        m_out.remove(0, qsizetype(n));
    }
    if (m_write)
        m_write->setEnabled(!m_out.isEmpty());
    // The FIN is sent only once the queue is empty, so it follows every queued byte.
    if (m_out.isEmpty() && m_state == State::Finishing)
        ::shutdown(m_fd, SHUT_WR);
    return true;
}

void ProbeSocket::write(const QByteArray& bytes)
{
    if (m_state != State::Connected)
        return;
    m_out += bytes;
    flush();
}

void ProbeSocket::onReadable()
{
    QByteArray got;
    bool peerClosed = false;
    int err = 0;
    char buf[4096];
    for (;;) {
        // The socket is drained in one go: 10000 waiting bytes are read as 4096, 4096 and 1808 and
        // emitted as one received.
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            got.append(buf, qsizetype(n));
            continue;
        }
        if (n == 0) {
            // An orderly close leaves err at 0, so fail reports "closed by the peer".
            peerClosed = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            err = errno;
            peerClosed = true;
        }
        break;
    }
    if (m_state == State::Finishing) {
        // Draining after our FIN: the peer's close ends it.
        if (peerClosed) {
            closeFd();
            m_state = State::Closed;
            deleteLater();
        }
        return;
    }
    QPointer<ProbeSocket> alive(this);
    if (!got.isEmpty())
        emit received(got);
    // A received handler may have aborted or deleted the probe.
    if (!alive || m_state != State::Connected)
        return;
    if (peerClosed)
        fail(err, false);
}

void ProbeSocket::finish(int boundMs)
{
    if (m_state != State::Connected) {
        // A probe that never connected has nothing to drain: it closes and deletes itself at once.
        abort();
        deleteLater();
        return;
    }
    m_state = State::Finishing;
    flush();
    // A send error makes flush call fail, which moves the state to Closed.
    if (m_state != State::Finishing) {  // the flush failed: already closed
        deleteLater();
        return;
    }
    QTimer::singleShot(boundMs, this, [this] {
        closeFd();
        m_state = State::Closed;
        deleteLater();
    });
}

void ProbeSocket::abort()
{
    closeFd();
    m_state = State::Closed;
}

} // namespace mx
