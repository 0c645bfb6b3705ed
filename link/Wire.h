#pragma once
// What the links need of the box's packet format: the marker a reply starts
// with and the sizes of the buffers and of a TCP block.
#include <cstdint>

namespace mx {

constexpr uint32_t kReplyMagic = 0x0D66;
constexpr int kBufferSize = 2048;
constexpr int kTcpPacketSize = 512;

} // namespace mx
