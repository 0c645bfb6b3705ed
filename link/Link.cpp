#include "link/Link.h"

#include <QPointer>

namespace mx {

void Link::queueReply(const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(m_repliesMutex);
    m_replies.enqueue(reply);
}

bool Link::handReplies()
{
    const QPointer<Link> alive(this);
    for (;;) {
        QByteArray reply;
        bool more;
        {
            std::lock_guard<std::mutex> lock(m_repliesMutex);
            if (m_replies.isEmpty())
                return true;
            reply = m_replies.dequeue();
            more = !m_replies.isEmpty();
        }
        if (more && !m_continuePosted) {
            // Should this reply's handler spin an event loop (a message box),
            // the ones behind it still reach the Session meanwhile, as they
            // would have come one by one: it then knows they have arrived.
            m_continuePosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_continuePosted = false;
                    handReplies();
                },
                Qt::QueuedConnection);
        }
        emit packetReceived(reply);
        if (!alive)
            return false;
    }
}

void Link::dropReplies()
{
    std::lock_guard<std::mutex> lock(m_repliesMutex);
    m_replies.clear();
}

} // namespace mx
