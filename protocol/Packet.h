#pragma once
// The two 2048-byte buffers every packet goes through, and builders for the
// common argument shapes. TransmitBuffer[0] is the HID report ID (always 0);
// the CommandPacket starts at 1. Likewise ReceiveBuffer / ReplyPacket.
#include "protocol/Codes.h"

#include <cstring>
#include <cstdint>

namespace mx {

struct PacketBuffers {
    uint8_t tx[kBufferSize] = {};
    uint8_t rx[kBufferSize] = {};

    uint8_t* cmd() { return tx + 1; }
    const uint8_t* cmd() const { return tx + 1; }
    uint8_t* rep() { return rx + 1; }
    const uint8_t* rep() const { return rx + 1; }

    void clearTx() { std::memset(tx, 0, sizeof tx); }
    // Read-out requests clear only the first 512 bytes.
    void clearTx512() { std::memset(tx, 0, kTcpPacketSize); }

    void setCode(uint32_t code) { put32(4, code); }
    void put8(int off, uint8_t v) { cmd()[off] = v; }
    void put16(int off, uint16_t v) { cmd()[off] = uint8_t(v); cmd()[off + 1] = uint8_t(v >> 8); }
    void put32(int off, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            cmd()[off + i] = uint8_t(v >> (8 * i));
    }

    uint8_t r8(int off) const { return rep()[off]; }
    uint16_t r16(int off) const { return uint16_t(rep()[off] | (rep()[off + 1] << 8)); }
    uint32_t r32(int off) const
    {
        return uint32_t(rep()[off]) | (uint32_t(rep()[off + 1]) << 8) | (uint32_t(rep()[off + 2]) << 16) |
               (uint32_t(rep()[off + 3]) << 24);
    }
    uint32_t replyCode() const { return r32(4); }
    bool replyValid() const { return r32(0) == kReplyMagic; }
    void clearReplyCode() { std::memset(rep() + 4, 0, 4); }

    // Store a received ReplyPacket; bytes beyond what arrived read as zero.
    void setReply(const uint8_t* data, int len)
    {
        std::memset(rx, 0, sizeof rx);
        if (len > kBufferSize - 1)
            len = kBufferSize - 1;
        if (len > 0)
            std::memcpy(rx + 1, data, size_t(len));
    }
};

// Argument-shape builders. Each writes over the CommandPacket fields it names
// and leaves the rest of the buffer as it is; callers clear first as needed.
namespace shape {

inline void windowParam(PacketBuffers& b, uint8_t window, uint8_t length, uint8_t mode, uint8_t paramId)
{
    b.setCode(cmd::WindowParam);
    b.put8(8, window);
    b.put8(9, length);
    b.put8(10, mode);
    b.put8(11, 0);
    b.put8(12, paramId);
}

inline void paramGroup(PacketBuffers& b, uint32_t code, uint8_t group, uint8_t linkCode)
{
    b.setCode(code);
    b.put8(8, group);
    b.put8(9, linkCode);
}

inline void firmwareChunk(PacketBuffers& b, uint32_t code, uint32_t offset, const uint8_t* data, int len)
{
    b.setCode(code);
    b.put32(8, offset);
    if (len > 256)
        len = 256;
    if (len > 0)
        std::memcpy(b.cmd() + 12, data, size_t(len));
}

inline void testPattern(PacketBuffers& b, uint8_t patternCode)
{
    b.setCode(cmd::TestPattern);
    b.put8(8, 0xA5);
    b.put8(9, patternCode);
}

} // namespace shape

} // namespace mx
