// The Ethernet link against a loopback peer: what goes on the wire, how the
// reply stream is cut into packets, and how the link ends.
#include "link/TcpLink.h"
#include "protocol/Codes.h"
#include "protocol/Tunables.h"
#include "support/StallServer.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mx;

namespace {

// The box's side of one connection, on 127.0.0.1.
class Peer {
public:
    Peer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Peer()
    {
        closeConnection();
        ::close(m_listen);
    }
    bool accept()
    {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return false;
        m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        ::setsockopt(m_conn, IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof one);
        return m_conn >= 0;
    }
    void write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::send(m_conn, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (w <= 0)
                return;
            done += w;
        }
    }
    // Everything until the link closes its side.
    QByteArray readToEnd()
    {
        QByteArray all;
        char buf[4096];
        for (;;) {
            pollfd p{m_conn, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                return all + "<no end>";
            const ssize_t r = ::recv(m_conn, buf, sizeof buf, 0);
            if (r <= 0)
                return all;
            all.append(buf, int(r));
        }
    }
    void closeConnection()
    {
        if (m_conn >= 0)
            ::close(m_conn);
        m_conn = -1;
    }

    quint16 port = 0;

private:
    int m_listen = -1;
    int m_conn = -1;
};

// A reply of `n` bytes: the magic, a code, then a running pattern so that a
// block cut or joined in the wrong place shows.
QByteArray replyBytes(int n, uint8_t seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(uint8_t(seed + i * 7));
    const uint32_t magic = kReplyMagic;
    for (int i = 0; i < 4 && i < n; ++i)
        b[i] = char(uint8_t(magic >> (8 * i)));
    return b;
}

const QByteArray kPause;  // a pause in the stream, longer than the reader waits
const QByteArray kShortPause("~");  // a pause inside a reply, shorter than the reader waits
const QByteArray kBusy("busy");     // the tool's thread busy for longer than the reader waits
const QByteArray kRelease("bound"); // the bound of the step waiting for the reply runs out

bool connectTo(TcpLink& link, Peer& peer)
{
    QSignalSpy opened(&link, &Link::opened);
    link.open(QStringLiteral("127.0.0.1"), peer.port);
    return peer.accept() && (opened.count() == 1 || opened.wait(5000)) && link.isOpen();
}

} // namespace

class TestLinkTcp : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        tunables() = Tunables{};
        tunables().connectTimeoutMs = 400;
        tunables().streamPauseMs = 100;
    }
    void cleanup() { tunables() = Tunables{}; }

    void sendWritesTheCommandPacketOnly()
    {
        Peer peer;
        TcpLink link;
        QVERIFY(connectTo(link, peer));
        uint8_t tx[kBufferSize];
        std::memset(tx, 0xBB, sizeof tx);
        tx[0] = 0xAA;  // the report-ID byte must not go out
        for (int i = 1; i <= kTcpPacketSize; ++i)
            tx[i] = uint8_t(i * 13);
        QVERIFY(link.send(tx));
        link.close();  // nothing sent may be lost by closing right after
        const QByteArray wire = peer.readToEnd();
        QCOMPARE(wire, QByteArray(reinterpret_cast<const char*>(tx + 1), kTcpPacketSize));
    }

    void replyFraming_data()
    {
        QTest::addColumn<QList<QByteArray>>("stream");
        QTest::addColumn<QList<QByteArray>>("packets");
        const QByteArray a = replyBytes(512, 1), b = replyBytes(512, 2), shortReply = replyBytes(100, 3);
        const QByteArray garbage = QByteArray(37, '\x5A');
        QTest::newRow("one block") << QList<QByteArray>{a} << QList<QByteArray>{a};
        QTest::newRow("block in three writes")
            << QList<QByteArray>{a.left(3), a.mid(3, 200), a.mid(203)} << QList<QByteArray>{a};
        QTest::newRow("two blocks in one write") << QList<QByteArray>{a + b} << QList<QByteArray>{a, b};
        QTest::newRow("blocks straddling writes")
            << QList<QByteArray>{a + b.left(10), b.mid(10)} << QList<QByteArray>{a, b};
        // A block that has begun waits for its tail; only the end of the
        // wait for it hands over what came.
        QTest::newRow("short reply, pause, bound runs out") << QList<QByteArray>{shortReply, kPause, kRelease}
                                                            << QList<QByteArray>{shortReply};
        QTest::newRow("block and short reply, bound runs out") << QList<QByteArray>{a + shortReply, kRelease}
                                                               << QList<QByteArray>{a, shortReply};
        QTest::newRow("long pause inside a block")
            << QList<QByteArray>{a.left(200), kPause, kPause, a.mid(200), b} << QList<QByteArray>{a, b};
        // A new reply after a pause: the box gave the partial block up.
        QTest::newRow("new reply after a pause")
            << QList<QByteArray>{a.left(300), kPause, b} << QList<QByteArray>{a.left(300), b};
        QTest::newRow("garbage, pause, block") << QList<QByteArray>{garbage, kPause, a} << QList<QByteArray>{a};
        // A retransmitted segment pauses a reply for a while: it still arrives whole.
        QTest::newRow("pause inside a block")
            << QList<QByteArray>{a.left(200), kShortPause, a.mid(200), b} << QList<QByteArray>{a, b};
        // The tail came while the tool was busy: when it looks again, the
        // bytes waiting count before the quiet that seems to have passed.
        QTest::newRow("tail waiting while the tool was busy")
            << QList<QByteArray>{a.left(200), kShortPause, a.mid(200), kBusy, b} << QList<QByteArray>{a, b};
        // Junk is never glued to a reply: the reader finds the next magic.
        QTest::newRow("garbage then block, no pause") << QList<QByteArray>{garbage + a} << QList<QByteArray>{a};
        // A partial block handed over when the bound ran out: its late tail is dropped, not glued to the next.
        QTest::newRow("late tail of a partial block")
            << QList<QByteArray>{a.left(300), kPause, kRelease, a.mid(300) + b} << QList<QByteArray>{a.left(300), b};
        // A whole block of junk is handed over as it is (the handlers ignore or flag it).
        const QByteArray junk(512, '\xEE');
        QTest::newRow("junk block between replies")
            << QList<QByteArray>{a + junk + b} << QList<QByteArray>{a, junk, b};
    }
    void replyFraming()
    {
        QFETCH(QList<QByteArray>, stream);
        QFETCH(QList<QByteArray>, packets);
        Peer peer;
        TcpLink link;
        QSignalSpy received(&link, &Link::packetReceived);
        QVERIFY(connectTo(link, peer));
        // The link reads on this thread: it sees the pauses while the event loop runs.
        const int pauseMs = tunables().streamPauseMs * 5 / 2;
        for (const QByteArray& piece : stream) {
            if (piece.isEmpty())
                QTest::qWait(pauseMs);
            else if (piece == kShortPause)
                QTest::qWait(tunables().streamPauseMs / 3);
            else if (piece == kBusy)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            else if (piece == kRelease)
                link.releasePartial();
            else
                peer.write(piece);
        }
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), packets.size(), 5000);
        QTest::qWait(pauseMs);  // nothing more may follow
        QCOMPARE(received.count(), packets.size());
        for (int i = 0; i < packets.size(); ++i)
            QCOMPARE(received.at(i).at(0).toByteArray(), packets.at(i));
    }

    // The handler of a reply may spin an event loop (a message box) while
    // more replies come, some read together with its own: each reaches the
    // handler once, in order, and without waiting for the first handler to
    // return (the engine keeps them for after its step).
    void repliesKeepTheirOrderBehindANestedLoop()
    {
        Peer peer;
        TcpLink link;
        QVERIFY(connectTo(link, peer));
        const QByteArray a = replyBytes(512, 1), b = replyBytes(512, 2), c = replyBytes(512, 3),
                         d = replyBytes(512, 4);
        QList<QByteArray> got;
        QList<int> depthAt;
        int depth = 0;
        connect(&link, &Link::packetReceived, this, [&](const QByteArray& p) {
            got << p;
            depthAt << depth;
            if (got.size() != 1)
                return;
            ++depth;
            QEventLoop loop;
            QTimer::singleShot(50, &loop, [&] { peer.write(c + d.left(100)); });
            QTimer::singleShot(100, &loop, [&] { peer.write(d.mid(100)); });
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
            --depth;
        });
        peer.write(a + b);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 4, 5000);
        QTest::qWait(50);
        QCOMPARE(got, (QList<QByteArray>{a, b, c, d}));
        QCOMPARE(depthAt, (QList<int>{0, 1, 1, 1}));
    }

    // A handler that closes or destroys the link while replies read in the
    // same go still wait: nothing more is handed over, and the box sees the end.
    void handlerMayEndTheLink_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("close") << false;
        QTest::newRow("destroy") << true;
    }
    void handlerMayEndTheLink()
    {
        QFETCH(bool, destroy);
        Peer peer;
        auto* link = new TcpLink;
        QVERIFY(connectTo(*link, peer));
        int received = 0, downs = 0;
        connect(link, &Link::down, this, [&downs] { ++downs; });
        connect(link, &Link::packetReceived, this, [&](const QByteArray&) {
            ++received;
            if (destroy)
                delete link;
            else
                link->close();
        });
        peer.write(replyBytes(512, 1) + replyBytes(512, 2) + replyBytes(512, 3));
        QTRY_COMPARE_WITH_TIMEOUT(received, 1, 5000);
        QCOMPARE(peer.readToEnd(), QByteArray());
        QTest::qWait(100);
        QCOMPARE(received, 1);
        QCOMPARE(downs, 0);
        if (!destroy)
            delete link;
    }

    void peerCloseTakesTheLinkDownOnce()
    {
        Peer peer;
        TcpLink link;
        QSignalSpy down(&link, &Link::down);
        QVERIFY(connectTo(link, peer));
        peer.closeConnection();
        QVERIFY(down.wait(5000));
        QVERIFY(!link.isOpen());
        uint8_t tx[kBufferSize] = {};
        QVERIFY(!link.send(tx));
        QTest::qWait(200);
        QCOMPARE(down.count(), 1);
    }

    void opens_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("typed address") << "127.0.0.1";
        QTest::newRow("name") << "localhost";
    }
    void opens()
    {
        // Connected on the link's thread or after a look-up, the outcome is
        // the same: opened() once, from the event loop (never inside open()),
        // and a link that carries a command to the box.
        QFETCH(QString, host);
        Peer peer;
        TcpLink link;
        QSignalSpy opened(&link, &Link::opened);
        QSignalSpy failed(&link, &Link::openFailed);
        link.open(host, peer.port);
        QCOMPARE(opened.count(), 0);
        // The kernel completes the connect before the peer accepts it.
        QVERIFY(opened.count() == 1 || opened.wait(5000));
        QVERIFY(peer.accept());
        QVERIFY(link.isOpen());
        uint8_t tx[kBufferSize] = {};
        tx[1] = 0x5a;
        QVERIFY(link.send(tx));
        link.close();
        QCOMPARE(peer.readToEnd(), QByteArray(1, char(0x5a)) + QByteArray(kTcpPacketSize - 1, 0));
        QTest::qWait(50);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(failed.count(), 0);
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("refused") << "refused" << "refused";
        // The refusal is taken up only once the bound has run out: the
        // reason must outlive the connect's state (a sanitizer build sees it).
        QTest::newRow("refused exactly at the bound") << "refused at the bound" << "refused";
        QTest::newRow("no answer") << "stall" << "400 ms";
        QTest::newRow("no address") << "empty" << "address";
    }
    void openFails()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reasonPart);
        StallServer stall;
        // A bound port that does not listen refuses connections.
        const int closedFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(closedFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(closedFd, reinterpret_cast<sockaddr*>(&a), &len);

        TcpLink link;
        QSignalSpy opened(&link, &Link::opened);
        QSignalSpy failed(&link, &Link::openFailed);
        if (kind.startsWith("refused")) {
            if (kind == "refused at the bound")
                tunables().connectTimeoutMs = 30;
            link.open(QStringLiteral("127.0.0.1"), ntohs(a.sin_port));
            if (kind == "refused at the bound")  // the event loop sees the refusal and the bound together
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else if (kind == "stall") {
            QVERIFY(stall.start());
            link.open(stall.host(), stall.port());
        } else {
            link.open(QString(), 8);
        }
        QVERIFY(failed.wait(5000));
        QVERIFY2(failed.at(0).at(0).toString().contains(reasonPart), qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(opened.count(), 0);
        QVERIFY(!link.isOpen());
        ::close(closedFd);
    }

    void closeEndsEverythingQuietly()
    {
        // Before the connect finished: no signal afterwards.
        StallServer stall;
        QVERIFY(stall.start());
        TcpLink pending;
        QSignalSpy pendingFailed(&pending, &Link::openFailed);
        pending.open(stall.host(), stall.port());
        pending.close();
        pending.close();

        // With the link waiting for data, and a reply waiting unread on the
        // socket: close returns, the box sees the end, nothing arrives.
        Peer peer;
        TcpLink link;
        QSignalSpy received(&link, &Link::packetReceived);
        QSignalSpy down(&link, &Link::down);
        QVERIFY(connectTo(link, peer));
        peer.write(replyBytes(512, 9));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        link.close();
        QCOMPARE(peer.readToEnd(), QByteArray());
        QTest::qWait(tunables().connectTimeoutMs + 200);
        QCOMPARE(pendingFailed.count(), 0);
        QCOMPARE(received.count(), 0);
        QCOMPARE(down.count(), 0);
        QVERIFY(!link.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestLinkTcp)
#include "test_link_tcp.moc"
