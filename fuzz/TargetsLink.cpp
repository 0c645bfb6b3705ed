// The fuzz target of the TCP link's reading path: the box's bytes go through
// a real socket into a TcpLink, which reads them when the event loop sees
// them waiting, cuts them into replies and hands them over.
#include "fuzz/Targets.h"

#include "link/StreamFramer.h"
#include "link/TcpLink.h"
#include "protocol/Codes.h"
#include "protocol/Tunables.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mx::fuzz {

namespace {

bool startsWithMagic(const QByteArray& block)
{
    const auto* b = reinterpret_cast<const uint8_t*>(block.constData());
    return block.size() >= 4 && (b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24) == kReplyMagic;
}

void writeAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        check(w > 0, "framer: the socket pair took no bytes");
        p += w;
        n -= size_t(w);
    }
}

int waiting(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

} // namespace

// Input: a stream of operations; each starts with one byte:
//   low 2 bits 0..2: the box writes the next (byte >> 2) * 16 + 1 bytes at once
//   low 2 bits 3   : the stream goes quiet (a pause)
// After the last operation the box closes the connection. Whatever comes,
// the link hands over only whole 512-byte blocks or, when the wait for its
// tail is given up (bit 2 of a pause) or the stream ends, a partial
// block that starts with the reply magic; it hands over exactly what a
// StreamFramer fed the same bytes does, in the same order, as soon as the
// event loop has seen them; and it goes down once, after the last reply.
int framer(const uint8_t* data, size_t size)
{
    ensureApp();
    const Tunables saved = tunables();
    tunables().streamPauseMs = 1000000;  // pauses come from the input only
    int fds[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "framer: no socket pair");
    const int box = fds[1];

    QList<QByteArray> handed, expected;
    bool inPause = false;
    int downs = 0;
    {
        TcpLink link;
        QObject::connect(&link, &Link::packetReceived, [&](const QByteArray& block) {
            check(downs == 0, "framer: a reply after the link went down");
            check(block.size() == StreamFramer::kBlock || (inPause && startsWithMagic(block) && block.size() < StreamFramer::kBlock),
                  "framer: partial block outside a pause");
            handed << block;
        });
        QObject::connect(&link, &Link::down, [&downs] { ++downs; });
        link.adoptSocket(fds[0]);

        StreamFramer reference;
        auto keep = [&expected](const QByteArray& block) { expected << block; };
        size_t i = 0;
        while (i < size) {
            const uint8_t op = data[i++];
            if ((op & 3) == 3) {
                // A quiet, or (bit 2) the bound of the waiting step running out.
                inPause = (op & 4) != 0;
                if (inPause) {
                    link.releasePartial();
                    reference.release(keep);
                } else {
                    link.streamQuietNow();
                    reference.quiet();
                }
                inPause = false;
            } else {
                const size_t n = std::min<size_t>(size - i, size_t(op >> 2) * 16 + 1);
                writeAll(box, data + i, n);
                reference.feed(data + i, int(n), keep);
                i += n;
                for (int pass = 0; pass < 100 && waiting(fds[0]) > 0; ++pass)
                    QCoreApplication::processEvents();
                check(waiting(fds[0]) == 0, "framer: bytes left unread");
            }
            check(handed == expected, "framer: the link handed over something else than the framer cut");
        }
        ::close(box);
        reference.release(keep);  // the end of the stream releases a partial block
        inPause = true;
        for (int pass = 0; pass < 100 && downs == 0; ++pass)
            QCoreApplication::processEvents();
        inPause = false;
        check(downs == 1, "framer: the end of the stream did not take the link down once");
        check(handed == expected, "framer: replies lost at the end of the stream");
        link.close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // what the link let go of at its close
    tunables() = saved;
    return 0;
}

} // namespace mx::fuzz
