#pragma once
// Cuts the box's TCP byte stream into replies. The box answers in 512-byte
// blocks that start with the reply magic. A block that has begun is completed
// however long its tail pauses (a retransmitted segment or a busy wireless
// link pauses a reply for a second or more): only release() - the bound of
// the step waiting for it ran out, or the link closed - hands over a partial
// block as it is, and only when it starts with the magic. When bytes that
// begin with the magic come after a quiet (quiet()) while a block is partial,
// the box has given that block up: it is released and a new block starts.
// After junk or a released block the framer is out of step: it drops bytes up
// to the next magic instead of gluing them onto a reply. A whole block without
// the magic anywhere is handed over as it is (the handlers decide what junk
// means).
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
    // The stream has been quiet for a while; a partial block still waits
    // for its tail.
    void quiet() { m_quiet = m_have > 0; }
    // Nothing more is waited for: a partial block that starts with the magic
    // goes out as it is, anything else is dropped.
    void release(const Hand& hand);
    int pending() const { return m_have; }
    // A new stream: nothing gathered so far counts.
    void reset() { m_have = 0; m_quiet = false; }

private:
    void cut(const Hand& hand);
    void handBlock(const Hand& hand);  // the first kBlock bytes, then removed
    uint8_t m_buf[2 * kBlock] = {};
    int m_have = 0;
    bool m_quiet = false;  // a partial block has waited through a quiet
};

} // namespace mx
