#pragma once
// Tables and helpers shared by the simulated box's units (internal).
#include "model/SettingsStore.h"
#include "protocol/BlendChains.h"
#include "protocol/Codes.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace mx::sim {

constexpr int kPacket = kTcpPacketSize;
constexpr int kMaxImage = 16 * 1024 * 1024;  // firmware images beyond this are refused

// Output timing codes by button Tag, per preset group of the model class.
constexpr uint8_t kTimingUd[] = {30, 31, 39, 32, 33, 3, 17, 2, 0, 18, 10, 12, 14, 8, 7, 25, 21, 26, 35, 36, 37, 38};
constexpr uint8_t kTimingM8[] = {3, 17, 2, 0, 18, 10, 12, 7, 25, 21, 26, 27, 24, 22, 29};
constexpr uint8_t kTimingG[] = {30, 31, 35, 32, 33, 3, 17, 2, 0, 18, 10, 12, 14, 8, 7, 25, 34, 36};

// Black-level zone codes by Tag and the stored zone of each Tag; corner and
// mask point codes by Tag: the tool's own tables.
using blend::kPointCode;
using blend::kZoneCode;
using blend::kZoneStored;

template <typename T, size_t N>
int indexOf(const T (&table)[N], int v)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == v)
            return int(i);
    return -1;
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Picture gains are kept as 0..255 on the classes that show them as 0..100.
inline uint8_t positionToGain(int p)
{
    p = clampInt(p, 0, 100);
    if (p == 50)
        return 128;
    if (p < 50)
        return uint8_t((128 * p + 25) / 50);
    return uint8_t(128 + (127 * (p - 50) + 25) / 50);
}

struct Source {
    uint16_t width, height, lineRate;
};
// Main picture and the three sub windows of every window.
constexpr Source kSources[4] = {{1920, 1080, 675}, {1920, 1080, 675}, {1280, 720, 450}, {1024, 768, 484}};

// Static 192.168.0.100/24, gateway 192.168.0.1.
inline void setDefaultNetwork(uint8_t* net)
{
    static constexpr uint8_t kAddr[12] = {192, 168, 0, 100, 255, 255, 255, 0, 192, 168, 0, 1};
    wr32(net, 0);
    std::memcpy(net + 4, kAddr, sizeof kAddr);
}

inline QString hexLine(const QByteArray& p)
{
    int n = int(p.size());
    while (n > 8 && p[n - 1] == 0)
        --n;
    n = std::min(int(p.size()), (n + 3) & ~3);
    const QByteArray hex = p.left(n).toHex();
    QByteArray s;
    s.reserve(hex.size() + hex.size() / 8 + 16);
    for (int i = 0; i < hex.size(); i += 8) {
        if (i)
            s += ' ';
        s += hex.mid(i, 8);
    }
    if (n < p.size())
        s += " +" + QByteArray::number(p.size() - n) + "x00";
    return QString::fromLatin1(s);
}


} // namespace mx::sim
