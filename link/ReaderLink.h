#pragma once
// Common machinery of the links that own a thread of their own (the USB
// reader, the TCP connect): a wake-up handle to stop the thread at once, the
// hand-over to the thread the link lives on, and a "down" that is reported
// once per connection.
//
// Every signal is emitted on the link's own thread (the main thread), never
// on the other one. Replies are queued in order and one wake-up of the main
// thread hands over all that have arrived by then. Each open starts a new
// session; close() ends it, and anything the old thread had handed over but
// the main thread had not yet delivered is dropped, so a closed link emits
// nothing.
#include "link/Link.h"

#include <atomic>
#include <functional>
#include <thread>

namespace mx {

class ReaderLink : public Link {
    Q_OBJECT
public:
    using Link::Link;
    ~ReaderLink() override;

    bool isOpen() const override { return m_up.load(std::memory_order_acquire); }

protected:
    // Main thread. Starts a new session and its reader (the link counts as
    // up from the start when `up`); returns the session's number, which the
    // reader passes to the post* calls.
    quint64 startReader(const std::function<void(quint64 session)>& body, bool up);
    // Main thread. A new session without a thread.
    quint64 startSession(bool up);
    // Main thread. Ends the session: pending hand-overs are dropped, the
    // reader is woken and joined. Safe to call when nothing runs.
    void stopReader();
    quint64 session() const { return m_session.load(); }

    void setUp(bool up) { m_up.store(up, std::memory_order_release); }
    bool stopRequested() const { return m_stop.load(); }

    // Waits for `events` on fd, for the wake-up or for the time-out
    // (milliseconds, -1 for none). Returns the fd's revents (> 0), 0 on
    // time-out, kWoken when the reader is told to stop, -1 on error (errno).
    static constexpr int kWoken = -2;
    int waitFor(int fd, short events, int timeoutMs) const;

    // Any thread: hand over to the link's thread, if the session still runs.
    // `emitter` runs there, after everything posted before it.
    void post(quint64 session, std::function<void()> emitter);
    void postOpenFailed(quint64 session, const QString& reason);
    void postPacket(quint64 session, const QByteArray& packet);
    // Marks the link down at once; the signal goes out once per session.
    void postDown(quint64 session, const QString& reason);

private:
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<quint64> m_session{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_up{false};
    std::atomic<bool> m_downReported{false};
    std::atomic<bool> m_handOverPosted{false};  // a wake-up for the queued replies is on its way
};

} // namespace mx
