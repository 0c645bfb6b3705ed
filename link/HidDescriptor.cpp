/*
 * Reads a HID report descriptor item by item to find how long the device's reports are. It tracks
 * the current Report Size, Report Count and Report ID (with Push and Pop), and adds size × count
 * bits to the current ID's total on each Input or Output item. The longest input and output totals
 * are turned into bytes, together with the ID of the longest output report and whether any Report
 * ID item appeared. A truncated item, a push beyond 32 levels or a pop of an empty stack makes the
 * whole parse fail.
 */
#include "link/HidDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace mx {

namespace {

// The global state that Push saves and Pop restores as one unit.
struct Globals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Each per-report bit total is clamped to kBitCap.
constexpr uint64_t kBitCap = uint64_t(1) << 40;  // far beyond anything a device can carry
constexpr size_t kMaxPushDepth = 32;

// Bytes of the longest report; *longestId (if given) gets its ID.
int bytesOf(const std::map<uint32_t, uint64_t>& bits, uint32_t* longestId = nullptr)
{
    // Bits are rounded up to bytes, for example 65 bits gives 9 bytes, and the result is capped at
    // 2^30. With longestId given, the first entry in map order (the lowest ID) is taken even at
    // zero bits; an empty map gives 0 and leaves *longestId untouched.
    uint64_t most = 0;
    for (const auto& [id, b] : bits)
        if (b > most || (longestId && most == 0)) {
            most = b;
            if (longestId)
                *longestId = id;
        }
    return int(std::min<uint64_t>((most + 7) / 8, uint64_t(1) << 30));
}

} // namespace

std::optional<HidReportLengths> parseHidReportLengths(const uint8_t* data, size_t size)
{
    Globals g;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> inBits, outBits;
    bool ids = false;

    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = data[i];
        // A long item holds a data length in byte 1 and a tag in byte 2, followed by that many
        // data bytes.
        if (prefix == 0xFE) {  // long item: size, tag, data; carries no lengths
            if (i + 1 >= size)
                return std::nullopt;
            const size_t len = data[i + 1];
            if (i + 3 + len > size)
                return std::nullopt;
            i += 3 + len;
            continue;
        }
        // A short item's size code of 3 means 4 data bytes; for example prefix 0x75 has size code
        // 1, type 1 (global) and tag 7 (Report Size).
        const size_t len = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + len > size)
            return std::nullopt;
        uint32_t value = 0;
        // The data is little-endian.
        for (size_t k = 0; k < len; ++k)
            value |= uint32_t(data[i + 1 + k]) << (8 * k);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        i += 1 + len;

        if (type == 0) {  // main
            // Input (tag 8) and Output (tag 9) are counted under the current Report ID, which is 0
            // when none was set; all other main items are ignored.
            if (tag == 0x8 || tag == 0x9) {
                auto& bits = tag == 0x8 ? inBits : outBits;
                uint64_t& b = bits[g.reportId];
                b = std::min(kBitCap, b + uint64_t(g.reportSize) * g.reportCount);
            }
        } else if (type == 1) {  // global
            switch (tag) {
            case 0x7: g.reportSize = value; break;
            case 0x8:
                g.reportId = value;
                ids = true;
                break;
            case 0x9: g.reportCount = value; break;
            case 0xA:
                if (stack.size() >= kMaxPushDepth)
                    return std::nullopt;
                stack.push_back(g);
                break;
            case 0xB:
                if (stack.empty())
                    return std::nullopt;
                g = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        }
    }

    HidReportLengths r;
    r.input = bytesOf(inBits);
    uint32_t outId = 0;
    r.output = bytesOf(outBits, &outId);
    // Only the low byte of the ID is kept; the result is 0 when the descriptor uses no Report IDs.
    r.outputId = ids ? int(outId & 0xFF) : 0;
    r.reportIds = ids;
    return r;
}

} // namespace mx
