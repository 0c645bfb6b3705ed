/*
 * Opens a loopback listener that never accepts and fills its queue with non-blocking connects
 * until one hangs. After that, a connection attempt to the port neither completes nor is refused.
 */
#include "support/StallServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mx {

StallServer::~StallServer()
{
    // The filler sockets stay open for the server's life; closing one could free a place in the
    // queue.
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

bool StallServer::start()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // A backlog of 0 keeps the queue short, so few connects fill it. Binding to port 0 picks a
    // free port, which getsockname writes back into `a` for the fillers.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(m_listenFd, 0) < 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len) < 0)
        return false;
    m_port = ntohs(a.sin_port);

    // Connect without ever accepting until a connect hangs: from then on the
    // queue is full and new connection requests go unanswered.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        m_fillers.push_back(fd);
        // A connect that completes at once took a place in the queue, so the loop goes on to the
        // next.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            continue;
        if (errno != EINPROGRESS)
            return false;
        pollfd p{fd, POLLOUT, 0};
        // No writability within 300 ms means the connect hangs and the queue is full. If all 64
        // connects complete, start() reports failure.
        if (::poll(&p, 1, 300) == 0)
            return true;
    }
    return false;
}

} // namespace mx
