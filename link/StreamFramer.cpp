#include "link/StreamFramer.h"

#include "link/Wire.h"

#include <cstring>

namespace mx {

namespace {

const uint8_t kMagicBytes[4] = {uint8_t(kReplyMagic), uint8_t(kReplyMagic >> 8), uint8_t(kReplyMagic >> 16),
                                uint8_t(kReplyMagic >> 24)};

// Whether the bytes at p (n of them, possibly fewer than four) could begin the magic.
bool magicAt(const uint8_t* p, int n)
{
    return std::memcmp(p, kMagicBytes, size_t(n < 4 ? n : 4)) == 0;
}

} // namespace

void StreamFramer::feed(const uint8_t* data, int n, const Hand& hand)
{
    // A new reply after a quiet: the block that waited will get no tail.
    if (m_quiet && n > 0 && magicAt(data, n))
        release(hand);
    m_quiet = false;
    while (n > 0) {
        const int k = qMin(n, int(sizeof m_buf) - m_have);
        std::memcpy(m_buf + m_have, data, size_t(k));
        m_have += k;
        data += k;
        n -= k;
        cut(hand);
    }
}

void StreamFramer::cut(const Hand& hand)
{
    while (m_have > 0) {
        if (!magicAt(m_buf, m_have)) {
            // Out of step: find where the next reply begins.
            int at = 1;
            while (at < m_have && !magicAt(m_buf + at, m_have - at))
                ++at;
            if (at < m_have && at < kBlock) {
                std::memmove(m_buf, m_buf + at, size_t(m_have - at));
                m_have -= at;
                continue;
            }
            if (m_have < kBlock)
                return;
            // A whole block of junk: out it goes as it is, nothing of it stays.
            handBlock(hand);
            continue;
        }
        if (m_have < kBlock)
            return;
        handBlock(hand);
    }
}

void StreamFramer::handBlock(const Hand& hand)
{
    hand(QByteArray(reinterpret_cast<const char*>(m_buf), kBlock));
    std::memmove(m_buf, m_buf + kBlock, size_t(m_have - kBlock));
    m_have -= kBlock;
}

void StreamFramer::release(const Hand& hand)
{
    const QByteArray partial = m_have >= 4 && magicAt(m_buf, 4)
                                   ? QByteArray(reinterpret_cast<const char*>(m_buf), m_have)
                                   : QByteArray();
    m_have = 0;
    m_quiet = false;
    if (!partial.isEmpty())
        hand(partial);
}

} // namespace mx
