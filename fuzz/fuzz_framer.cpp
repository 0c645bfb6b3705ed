// The TCP stream framing under arbitrary splits, joins, junk and pauses.
// Input: a stream of operations; each starts with one byte:
//   low 2 bits 0..2: feed the next (byte >> 2) + 1 bytes as one read
//   low 2 bits 3   : the stream goes quiet (a pause)
// Whatever is fed, the framer hands over only whole 512-byte blocks or, at a
// pause, a partial block that starts with the reply magic, and never keeps
// more than two blocks.
#include "link/StreamFramer.h"
#include "protocol/Codes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mx::StreamFramer f;
    bool inPause = false;
    auto hand = [&inPause](const QByteArray& block) {
        if (block.size() == mx::StreamFramer::kBlock)
            return;
        const auto* b = reinterpret_cast<const uint8_t*>(block.constData());
        const bool magic = block.size() >= 4 && (b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24) == mx::kReplyMagic;
        if (!inPause || !magic || block.size() > mx::StreamFramer::kBlock)
            std::abort();
    };
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        if ((op & 3) == 3) {
            inPause = true;
            f.pause(hand);
            inPause = false;
            if (f.pending() != 0)
                std::abort();
            continue;
        }
        const size_t n = std::min<size_t>(size - i, size_t(op >> 2) * 16 + 1);
        f.feed(data + i, int(n), hand);
        i += n;
        if (f.pending() < 0 || f.pending() > 2 * mx::StreamFramer::kBlock)
            std::abort();
    }
    return 0;
}
