#include "link/TcpLink.h"

#include "link/HostAddress.h"
#include "link/Ipv4Address.h"
#include "link/LinkTimes.h"
#include "link/Wire.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <utility>
#include <condition_variable>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mx {

namespace {

using Clock = std::chrono::steady_clock;

struct Address {
    sockaddr_storage addr{};
    socklen_t len = 0;
};

std::vector<Address> addressesOf(const addrinfo* list)
{
    std::vector<Address> out;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address a;
        std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
        a.len = ai->ai_addrlen;
        out.push_back(a);
    }
    return out;
}

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Hands a finished socket to a short-lived thread that sends the FIN after
// the last bytes and reads until the box closes its side (or the bound), so
// that unread input does not turn the close into a reset that would throw
// away what was sent last.
void closeGracefully(int fd, int boundMs)
{
    ::shutdown(fd, SHUT_WR);
    std::thread([fd, boundMs] {
        const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
        char sink[512];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, msLeft(deadline));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const ssize_t r = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
        ::close(fd);
    }).detach();
}

} // namespace

// A name look-up that may outlive the wait for it: the resolver thread and
// the waiting reader share it, and the reader gives up at the bound or when
// the link is closed.
struct TcpLink::Resolve {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool cancelled = false;
    int rc = 0;
    std::vector<Address> addresses;
};

struct TcpLink::Connecting {
    std::vector<Address> addresses;
    size_t next = 0;
    Clock::time_point deadline;
    int fd = -1;
    QString reason;
    QPointer<QSocketNotifier> writable;
    QPointer<QTimer> bound;
};

TcpLink::TcpLink(QObject* parent) : ReaderLink(parent) {}

TcpLink::~TcpLink()
{
    close();
}

void TcpLink::open(const QString& host, quint16 port)
{
    close();
    m_host = host.trimmed();
    const QByteArray h = m_host.toUtf8();
    // The bound covers the look-up and the connect together.
    auto c = std::make_unique<Connecting>();
    c->deadline = Clock::now() + std::chrono::milliseconds(linkTimes().connectTimeoutMs);
    c->reason = tr("Unknown host.");

    // A typed address needs no look-up: the connect starts here. Numbers
    // are read by the one address parser, never by the C library's, which
    // takes "127.8" or "010" for other addresses.
    Address typed;
    quint32 v4 = 0;
    in6_addr v6{};
    QString dotted = m_host;
    if (dotted.endsWith(QLatin1Char('.')))
        dotted.chop(1);
    if (parseDottedQuad(dotted, &v4)) {
        auto* in = reinterpret_cast<sockaddr_in*>(&typed.addr);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        typed.len = sizeof(sockaddr_in);
    } else if (!h.isEmpty() && ::inet_pton(AF_INET6, h.constData(), &v6) == 1) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&typed.addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = v6;
        typed.len = sizeof(sockaddr_in6);
    } else if (looksNumeric(m_host)) {
        c->reason = tr("\"%1\" is not an IPv4 address: four numbers from 0 to 255 separated by dots.").arg(m_host);
        m_connecting = std::move(c);
        const quint64 s = startSession(false);
        post(s, [this, s, reason = m_connecting->reason] { connectFailed(s, reason); });
        return;
    }
    if (typed.len > 0) {
        c->addresses.push_back(typed);
        m_connecting = std::move(c);
        connectNext(startSession(false));
        return;
    }
    // A name may take long to look up: that runs on a thread of its own, and
    // the connect to what it finds starts back here.
    m_connecting = std::move(c);
    startReader([this, h, port](quint64 s) { lookUp(s, h, port); }, false);
}

void TcpLink::connectNext(quint64 s)
{
    Connecting& c = *m_connecting;
    const int boundMs = linkTimes().connectTimeoutMs;
    while (c.next < c.addresses.size()) {
        const Address& a = c.addresses[c.next++];
        const int fd = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            c.reason = errnoText(errno);
            continue;
        }
        // Even a connect that completes at once is taken up by the notifier:
        // opened() must not come before open() has returned.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0 || errno == EINPROGRESS) {
            c.fd = fd;
            c.writable = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
            connect(c.writable, &QSocketNotifier::activated, this, &TcpLink::onConnectWritable);
            if (!c.bound) {
                c.bound = new QTimer(this);
                c.bound->setSingleShot(true);
                connect(c.bound, &QTimer::timeout, this, [this, s, boundMs] {
                    connectFailed(s, tr("No answer within %1 ms.").arg(boundMs));
                });
                c.bound->start(msLeft(c.deadline));
            }
            return;
        }
        c.reason = errnoText(errno);
        ::close(fd);
        if (msLeft(c.deadline) == 0)
            break;
    }
    // Reported from the event loop, as every outcome of an open.
    post(s, [this, s, reason = c.reason] { connectFailed(s, reason); });
}

void TcpLink::onConnectWritable()
{
    if (!m_connecting || m_connecting->fd < 0)
        return;
    Connecting& c = *m_connecting;
    const quint64 s = session();
    const int fd = std::exchange(c.fd, -1);
    if (c.writable) {
        c.writable->setEnabled(false);
        c.writable->disconnect(this);
        c.writable->deleteLater();
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        err = errno;
    if (err != 0) {
        ::close(fd);
        c.reason = errnoText(err);
        if (msLeft(c.deadline) > 0) {
            connectNext(s);
            return;
        }
        connectFailed(s, c.reason);
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    stopConnecting();
    startReading(fd);
    emit opened();
}

void TcpLink::connectFailed(quint64 s, QString reason)
{
    if (s != session() || !m_connecting)
        return;
    stopConnecting();
    emit openFailed(reason);
}

void TcpLink::stopConnecting()
{
    if (!m_connecting)
        return;
    // Called from the connect's own notifier or timer: both are let go with
    // deleteLater. They are the link's children, so a link closed on a
    // thread that is ending (no event loop left to run the deferred delete)
    // still takes them with it.
    std::unique_ptr<Connecting> c = std::move(m_connecting);
    if (c->writable) {
        c->writable->setEnabled(false);
        c->writable->disconnect(this);
        c->writable->deleteLater();
    }
    if (c->bound) {
        c->bound->stop();
        c->bound->disconnect(this);
        c->bound->deleteLater();
    }
    if (c->fd >= 0)
        ::close(c->fd);
}

void TcpLink::adoptSocket(int fd)
{
    close();
    m_host.clear();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    startSession(false);
    startReading(fd);
}

bool TcpLink::peer(quint32* ipv4, quint16* port) const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&a), &len) < 0 || a.sin_family != AF_INET)
        return false;
    *ipv4 = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return true;
}

void TcpLink::close()
{
    {
        std::lock_guard<std::mutex> lock(m_resolveMutex);
        if (m_pendingResolve) {
            std::lock_guard<std::mutex> l(m_pendingResolve->mutex);
            m_pendingResolve->cancelled = true;
            m_pendingResolve->cv.notify_all();
        }
    }
    stopReader();
    stopConnecting();
    {
        std::lock_guard<std::mutex> lock(m_resolveMutex);
        m_pendingResolve.reset();
    }
    stopReading();
    m_framer.reset();
    if (m_fd >= 0) {
        closeGracefully(m_fd, linkTimes().connectTimeoutMs);
        m_fd = -1;
    }
}

bool TcpLink::send(const uint8_t* transmitBuffer)
{
    if (!isOpen())
        return false;
    const quint64 s = session();
    const uint8_t* p = transmitBuffer + 1;  // the report-ID byte is not sent
    size_t left = kTcpPacketSize;
    const int boundMs = linkTimes().connectTimeoutMs;
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (left > 0) {
        const ssize_t w = ::send(m_fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            p += w;
            left -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The box is not taking data: wait for room, but not for ever.
            pollfd pf{m_fd, POLLOUT, 0};
            const int n = ::poll(&pf, 1, msLeft(deadline));
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            postDown(s, tr("The box takes no data (send stalled for %1 ms).").arg(boundMs));
            return false;
        }
        postDown(s, tr("Send failed: %1").arg(errnoText(w < 0 ? errno : EIO)));
        return false;
    }
    return true;
}

void TcpLink::lookUp(quint64 s, const QByteArray& host, quint16 port)
{
    QString reason;
    std::shared_ptr<Resolve> job;
    if (host.isEmpty()) {
        reason = tr("No address given.");
    } else if (resolve(host, port, linkTimes().connectTimeoutMs, &job, &reason) && job->addresses.empty()) {
        reason = tr("Unknown host.");
    }
    if (!reason.isEmpty() || !job) {
        if (!stopRequested())
            post(s, [this, s, reason] { connectFailed(s, reason); });
        return;
    }
    post(s, [this, s, addresses = job->addresses] {
        if (!m_connecting)
            return;
        m_connecting->addresses = addresses;
        connectNext(s);
    });
}

bool TcpLink::resolve(const QByteArray& host, quint16 port, int timeoutMs, std::shared_ptr<Resolve>* out,
                      QString* reason)
{
    auto job = std::make_shared<Resolve>();
    const QByteArray service = QByteArray::number(port);

    // A name: the look-up may block for long, so it runs on a thread of its
    // own that the reader stops waiting for at the bound.
    {
        std::lock_guard<std::mutex> lock(m_resolveMutex);
        m_pendingResolve = job;
    }
    std::thread([job, host, service] {
        addrinfo h{};
        h.ai_family = AF_UNSPEC;
        h.ai_socktype = SOCK_STREAM;
        h.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        addrinfo* l = nullptr;
        const int rc = ::getaddrinfo(host.constData(), service.constData(), &h, &l);
        std::lock_guard<std::mutex> lock(job->mutex);
        job->rc = rc;
        if (rc == 0) {
            job->addresses = addressesOf(l);
            ::freeaddrinfo(l);
        }
        job->done = true;
        job->cv.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(job->mutex);
    const bool finished = job->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [&] { return job->done || job->cancelled; });
    if (job->cancelled)
        return false;
    if (!finished) {
        *reason = tr("No answer within %1 ms.").arg(linkTimes().connectTimeoutMs);
        return false;
    }
    if (job->rc != 0) {
        *reason = tr("Unknown host (%1).").arg(QString::fromLocal8Bit(::gai_strerror(job->rc)));
        return false;
    }
    *out = job;
    return true;
}

void TcpLink::startReading(int fd)
{
    m_fd = fd;
    m_framer.reset();
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TcpLink::onReadable);
    m_quiet = new QTimer(this);
    m_quiet->setSingleShot(true);
    m_quiet->setTimerType(Qt::PreciseTimer);  // never before the quiet is over
    connect(m_quiet, &QTimer::timeout, this, &TcpLink::onQuiet);
    setUp(true);
}

void TcpLink::stopReading()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->disconnect(this);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_quiet) {
        m_quiet->stop();
        m_quiet->disconnect(this);
        m_quiet->deleteLater();
        m_quiet = nullptr;
    }
}

void TcpLink::onReadable()
{
    readWaiting();
    handReplies();
}

bool TcpLink::readWaiting()
{
    if (m_fd < 0 || !m_notifier)
        return false;
    auto hand = [this](const QByteArray& reply) { queueReply(reply); };
    QString ended;
    bool got = false;
    // A box that floods the link still leaves the event loop its turn: what
    // is left waits for the next pass.
    for (int reads = 0; reads < 16; ++reads) {
        uint8_t chunk[4 * StreamFramer::kBlock];
        const ssize_t r = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (r > 0) {
            got = true;
            m_framer.feed(chunk, int(r), hand);
            if (size_t(r) < sizeof chunk)
                break;  // all there was; more wakes the notifier again
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        ended = r == 0 ? tr("The box closed the connection.") : tr("Receive failed: %1").arg(errnoText(errno));
        break;
    }
    if (!ended.isEmpty()) {
        // Nothing more can come: a reply cut short by the end goes out as it is.
        m_framer.release(hand);
        stopReading();
        postDown(session(), ended);  // after the replies read before the end
    } else if (got) {
        // The quiet counts from the last bytes that came.
        if (m_framer.pending() > 0)
            m_quiet->start(linkTimes().streamPauseMs);
        else if (m_quiet->isActive())
            m_quiet->stop();
    }
    return got;
}

void TcpLink::onQuiet()
{
    // Bytes that came while the event loop was busy elsewhere mean the
    // stream was not quiet: they are taken first (and the quiet starts again
    // if a block is still partial). A quiet alone hands nothing over: the
    // block waits for its tail.
    if (!readWaiting())
        m_framer.quiet();
    handReplies();
}

bool TcpLink::releasePartial()
{
    if (m_fd < 0 || !m_notifier)
        return false;
    // What has arrived meanwhile counts first: it may finish the block.
    readWaiting();
    if (m_framer.pending() == 0) {
        handReplies();
        return false;
    }
    if (m_quiet)
        m_quiet->stop();
    m_framer.release([this](const QByteArray& reply) { queueReply(reply); });
    handReplies();
    return true;
}

} // namespace mx
