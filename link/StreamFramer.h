#pragma once
// Cuts the box's TCP byte stream into replies. The box answers in 512-byte
// blocks that start with the reply magic. A block arrives whole unless the
// stream pauses inside it (a retransmitted segment pauses for 200 ms or
// more), so a partial block is handed over only after a long quiet
// (linkTimes().streamPauseMs) and only when it starts with the magic (a box
// with shorter replies still works). After junk or such a partial block the
// framer is out of step: it drops bytes up to the next magic instead of
// gluing them onto a reply. A whole block without the magic anywhere is
// handed over as it is (the handlers decide what junk means).
#include <QByteArray>

#include <cstdint>
#include <functional>

namespace mx {

class StreamFramer {
public:
    static constexpr int kBlock = 512;
    using Hand = std::function<void(const QByteArray&)>;

    // Takes bytes as they come; hands over every finished block.
    void feed(const uint8_t* data, int n, const Hand& hand);
    // The stream has been quiet for the pause: a partial block that starts
    // with the magic goes out as it is, anything else is dropped.
    void pause(const Hand& hand);
    int pending() const { return m_have; }
    // A new stream: nothing gathered so far counts.
    void reset() { m_have = 0; }

private:
    void cut(const Hand& hand);
    void handBlock(const Hand& hand);  // the first kBlock bytes, then removed
    uint8_t m_buf[2 * kBlock] = {};
    int m_have = 0;
};

} // namespace mx
