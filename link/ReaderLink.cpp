#include "link/ReaderLink.h"

#include <QMetaObject>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mx {

ReaderLink::~ReaderLink()
{
    // Subclasses stop their reader in their own destructor (the reader uses
    // their members); this only makes sure no thread is left behind.
    stopReader();
}

quint64 ReaderLink::startReader(const std::function<void(quint64)>& body, bool up)
{
    const quint64 s = startSession(up);
    m_thread = std::thread([body, s] { body(s); });
    return s;
}

quint64 ReaderLink::startSession(bool up)
{
    stopReader();
    m_stop.store(false);
    m_downReported.store(false);
    m_handOverPosted.store(false);
    setUp(up);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return ++m_session;
}

void ReaderLink::stopReader()
{
    ++m_session;  // whatever is still queued for the old session is dropped
    m_stop.store(true);
    setUp(false);
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        ssize_t r;
        do
            r = ::write(m_wakeFd, &one, sizeof one);
        while (r < 0 && errno == EINTR);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    dropReplies();  // after the join: nothing of the old session comes in later
}

int ReaderLink::waitFor(int fd, short events, int timeoutMs) const
{
    pollfd fds[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (m_stop.load())
            return kWoken;
        const int n = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;  // the time-out restarts; signals are rare and harmless here
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        if (fds[1].revents)
            return kWoken;
        return fds[0].revents;
    }
}

void ReaderLink::post(quint64 s, std::function<void()> emitter)
{
    if (s != m_session.load())
        return;
    // Delivered in posting order on the link's thread; dropped there if the
    // session ended meanwhile, and by Qt if the link is gone.
    QMetaObject::invokeMethod(
        this,
        [this, s, emitter = std::move(emitter)] {
            if (s == m_session.load())
                emitter();
        },
        Qt::QueuedConnection);
}

void ReaderLink::postOpenFailed(quint64 s, const QString& reason)
{
    post(s, [this, reason] { emit openFailed(reason); });
}

void ReaderLink::postPacket(quint64 s, const QByteArray& packet)
{
    if (s != m_session.load())
        return;
    queueReply(packet);
    // One wake-up carries every reply queued until it runs. It is marked
    // taken before the first reply goes out, so a reply that comes while a
    // handler spins an event loop gets a wake-up of its own and reaches the
    // Session (which keeps it for after the step) without waiting.
    if (m_handOverPosted.exchange(true))
        return;
    post(s, [this] {
        m_handOverPosted.store(false);
        handReplies();
    });
}

void ReaderLink::postDown(quint64 s, const QString& reason)
{
    if (s != m_session.load())
        return;
    setUp(false);
    if (m_downReported.exchange(true))
        return;
    post(s, [this, reason] { emit down(reason); });
}

} // namespace mx
