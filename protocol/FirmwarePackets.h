#pragma once
// Byte images of the firmware commands and of the box's firmware replies,
// from the packet's start (offset 0 = reserved word or ReplyMagic).
#include <cstddef>
#include <cstdint>

namespace mx::fw {

#pragma pack(push, 1)
// 17, 19, 21, 23, 145, 147: the image size; 20 adds the image's 32-bit sum.
struct SizeCommand {
    uint32_t reserved;
    uint32_t code;
    uint32_t size;
    uint32_t sum;  // 20 only
};
// 18, 22, 146: one chunk of an image stream.
struct ChunkCommand {
    uint32_t reserved;
    uint32_t code;
    uint32_t offset;  // the stream position of the chunk
    uint8_t data[256];
};
// Answers to 19 and 23: the low 16 bits of the box's sum of what it received.
struct SumReply {
    uint32_t magic;
    uint32_t code;
    uint16_t sum;
};
// Answer to the probe 144: the channels that answered and their versions.
struct ProbeReply {
    uint32_t magic;
    uint32_t code;
    uint8_t channelMask;  // bits 0..3
    uint8_t unused[3];
    struct {
        uint8_t version[3];
        uint8_t unused;
    } channel[4];
};
// Answer to 147: each channel's 32-bit sum of the large image.
struct ChannelSumsReply {
    uint32_t magic;
    uint32_t code;
    uint32_t channelSum[4];
};
#pragma pack(pop)

static_assert(offsetof(SizeCommand, size) == 8 && offsetof(SizeCommand, sum) == 12);
static_assert(offsetof(ChunkCommand, offset) == 8 && offsetof(ChunkCommand, data) == 12);
static_assert(sizeof(ChunkCommand) == 268);
static_assert(offsetof(SumReply, sum) == 8);
static_assert(offsetof(ProbeReply, channelMask) == 8 && offsetof(ProbeReply, channel) == 12);
static_assert(sizeof(ProbeReply) == 28);
static_assert(offsetof(ChannelSumsReply, channelSum) == 8 && sizeof(ChannelSumsReply) == 24);

// Offsets the steps read and write.
constexpr int kSizeAt = offsetof(SizeCommand, size);
constexpr int kVerifySumAt = offsetof(SizeCommand, sum);
constexpr int kSumAt = offsetof(SumReply, sum);
constexpr int kChannelMaskAt = offsetof(ProbeReply, channelMask);
constexpr int versionAt(int channel) { return int(offsetof(ProbeReply, channel)) + 4 * channel; }
constexpr int channelSumAt(int channel) { return int(offsetof(ChannelSumsReply, channelSum)) + 4 * channel; }

} // namespace mx::fw
