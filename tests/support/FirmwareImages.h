#pragma once
// Firmware files for tests: a position-dependent byte pattern, optionally
// with the loader header in front and the trailer of a combined file.
#include "model/FirmwareFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace mx::test {

inline QByteArray firmwareBytes(int size, bool loaderHeader = false, int trailerLoaderLength = -1, int seed = 0)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 256 * 13 + seed + 3) & 0xFF);
    if (loaderHeader && size >= 4)
        std::memcpy(b.data(), kLoaderHeader, 4);
    if (trailerLoaderLength >= 0 && size >= 16) {
        char* t = b.data() + size - 16;
        std::memset(t, 0, 16);
        std::memcpy(t, "TLX", 3);
        const uint32_t l = uint32_t(trailerLoaderLength);
        for (int i = 0; i < 4; ++i)
            t[4 + i] = char(l >> (8 * i));
    }
    return b;
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace mx::test
