#pragma once
// A loopback address that takes no new connections and refuses none: its
// accept queue is full, so a connect to it neither succeeds nor fails until
// the caller gives up. Stands in for a box that does not answer.
#include <QString>

#include <vector>

namespace mx {

class StallServer {
public:
    StallServer() = default;
    ~StallServer();
    StallServer(const StallServer&) = delete;
    StallServer& operator=(const StallServer&) = delete;

    // Listens on 127.0.0.1 and fills the accept queue; false if that failed.
    bool start();
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }

private:
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace mx
