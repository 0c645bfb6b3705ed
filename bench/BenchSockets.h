#pragma once
// The floors of the benchmark table: 512-byte commands and replies on plain
// blocking sockets of 127.0.0.1, timed one exchange at a time.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace mx::bench {

constexpr int kPacket = 512;

inline double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Spread {
    double median = 0, p95 = 0;
};

inline Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

inline double median(const std::vector<double>& v) { return spread(v).median; }


inline bool readFull(int fd, char* p, int n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, size_t(n), 0);
        if (got <= 0)
            return false;
        p += got;
        n -= int(got);
    }
    return true;
}

inline bool writeFull(int fd, const char* p, int n)
{
    while (n > 0) {
        const ssize_t put = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        p += put;
        n -= int(put);
    }
    return true;
}

inline sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A connected socket to 127.0.0.1:port with Nagle off, or -1.
inline int connectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    noDelay(fd);
    return fd;
}

// n exchanges of one 512-byte command carrying code (little-endian at byte
// 4, as the box reads it) and its 512-byte reply, after a short warm-up
// unless warmUp is false; the time of each. Empty when the peer stopped
// answering.
inline std::vector<double> pingPong(int fd, int n, uint32_t code, bool warmUp = true)
{
    char out[kPacket] = {};
    char in[kPacket];
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char(code >> (8 * i));
    std::vector<double> t;
    t.reserve(size_t(n));
    for (int i = warmUp ? -n / 10 : 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!writeFull(fd, out, kPacket) || !readFull(fd, in, kPacket))
            return {};
        if (i >= 0)
            t.push_back(msSince(t0));
    }
    return t;
}

// The packets written back to back by a second thread while this one reads
// as many 512-byte replies: the time from the first write to the last
// reply, or -1 when the peer stopped answering.
inline double burst(int fd, const std::vector<std::array<char, kPacket>>& packets)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::thread writer([fd, &packets] {
        for (const auto& p : packets)
            if (!writeFull(fd, p.data(), kPacket))
                return;
    });
    char in[kPacket];
    bool ok = true;
    for (size_t i = 0; ok && i < packets.size(); ++i)
        ok = readFull(fd, in, kPacket);
    const double ms = msSince(t0);
    if (!ok)
        ::shutdown(fd, SHUT_RDWR);  // the writer must not block for ever
    writer.join();
    return ok ? ms : -1;
}

// The same exchange with a peer that does nothing but send every block
// back: two threads and a TCP connection on 127.0.0.1, the least any link
// can cost.
inline std::vector<double> socketPairTrips(int n)
{
    const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (ls < 0 || ::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 1) != 0 ||
        ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (ls >= 0)
            ::close(ls);
        return {};
    }
    std::thread echo([ls] {
        const int c = ::accept(ls, nullptr, nullptr);
        if (c < 0)
            return;
        noDelay(c);
        char b[kPacket];
        while (readFull(c, b, kPacket) && writeFull(c, b, kPacket)) {
        }
        ::close(c);
    });
    std::vector<double> t;
    const int fd = connectLoopback(ntohs(a.sin_port));
    if (fd >= 0) {
        t = pingPong(fd, n, 0x601F);
        ::close(fd);
    } else {
        ::shutdown(ls, SHUT_RDWR);
    }
    echo.join();
    ::close(ls);
    return t;
}

} // namespace mx::bench
