// The box's firmware side: chunks accumulated per image, the 16-bit sums of
// the main and loader images, the channel probe and the four channel sums
// of the large image.
#include "tools/boxsim/BoxSim.h"
#include "tools/boxsim/SimUtil.h"

#include "protocol/Codes.h"
#include "protocol/FirmwarePackets.h"

#include <algorithm>
#include <cstring>

namespace mx {

using namespace sim;

bool BoxSim::isFirmwareCommand(uint32_t code)
{
    return (code >= cmd::FwMainBegin && code <= cmd::FwLoaderEnd) || (code >= cmd::FwProbe && code <= cmd::FwLargeEnd);
}

void BoxSim::firmware(uint32_t code, const uint8_t* c, uint8_t* r)
{
    const int kind = code >= cmd::FwProbe ? 2 : code >= cmd::FwLoaderBegin ? 1 : 0;
    FirmwareAcc& acc = m_fw[size_t(kind)];
    // The sum of what was received up to the size the end command names;
    // bytes a short last chunk carries past the image's end are not summed.
    auto sum = [&](uint32_t size) {
        const int n = int(std::min<qint64>(size, acc.image.size()));
        const auto* image = reinterpret_cast<const uint8_t*>(acc.image.constData());
        uint32_t s = 0;
        for (int i = 0; i < n; ++i)
            s += image[i];
        return m_faults.badChecksum ? s + 1 : s;
    };
    switch (code) {
    case cmd::FwMainBegin:
    case cmd::FwLoaderBegin:
    case cmd::FwLargeBegin:
        acc.image.clear();
        acc.declared = rd32(c + fw::kSizeAt);
        if (acc.declared > uint32_t(kMaxImage)) {
            malformed(QStringLiteral("firmware image of %1 bytes").arg(acc.declared));
            acc.declared = 0;
        }
        acc.image.reserve(qsizetype(acc.declared) + 256);  // no reallocation per chunk
        break;
    case cmd::FwMainChunk:
    case cmd::FwLoaderChunk:
    case cmd::FwLargeChunk: {
        const uint32_t off = rd32(c + offsetof(fw::ChunkCommand, offset));
        if (off > uint32_t(kMaxImage - 256))
            return malformed(QStringLiteral("firmware chunk at %1").arg(off));
        if (acc.image.size() < qsizetype(off) + 256)
            acc.image.resize(qsizetype(off) + 256, '\0');
        std::memcpy(acc.image.data() + off, c + offsetof(fw::ChunkCommand, data), 256);
        break;
    }
    case cmd::FwMainEnd:
    case cmd::FwLoaderEnd: {
        const uint32_t s = sum(rd32(c + fw::kSizeAt));
        std::memset(r + 8, 0, kPacket - 8);
        wr16(r + fw::kSumAt, uint16_t(s));
        log(QStringLiteral("firmware image of %1 bytes received, sum %2").arg(rd32(c + fw::kSizeAt)).arg(s & 0xFFFF, 4, 16, QLatin1Char('0')));
        break;
    }
    case cmd::FwMainVerify:
        // The echo of size and sum is the box's confirmation.
        log(QStringLiteral("firmware programmed (%1 bytes, sum %2)").arg(rd32(c + fw::kSizeAt)).arg(rd32(c + fw::kVerifySumAt), 8, 16, QLatin1Char('0')));
        break;
    case cmd::FwProbe: {
        std::memset(r + 8, 0, kPacket - 8);
        uint8_t mask = m_channelMask;
        if (m_faults.emptyProbes > 0) {
            --m_faults.emptyProbes;
            mask = 0;
            log(QStringLiteral("fault: probe answered without channels"));
        }
        r[fw::kChannelMaskAt] = mask;
        for (int j = 0; j < 4; ++j) {
            if (!(mask & (1 << j)))
                continue;
            // Each channel reports its version as three bytes (year, month, day).
            const uint32_t version = m_store.firmwareVersion;
            uint8_t* v = r + fw::versionAt(j);
            v[0] = uint8_t(version / 10000 % 100);
            v[1] = uint8_t(version / 100 % 100);
            v[2] = uint8_t(version % 100 + j);
        }
        break;
    }
    case cmd::FwLargeEnd: {
        const uint32_t s = sum(rd32(c + fw::kSizeAt));
        std::memset(r + 8, 0, kPacket - 8);
        for (int j = 0; j < 4; ++j)
            if (m_channelMask & (1 << j))
                wr32(r + fw::channelSumAt(j), m_faults.badChecksum ? s + uint32_t(j) : s);
        log(QStringLiteral("large firmware image of %1 bytes received").arg(rd32(c + fw::kSizeAt)));
        break;
    }
    default:
        break;
    }
}

} // namespace mx
