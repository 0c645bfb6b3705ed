#pragma once
// Small helpers for checking the bytes on the wire.
#include "support/SimLink.h"

#include <QByteArray>
#include <QList>

#include <initializer_list>

namespace mx::test {

// The twelve characters of a setting command: "s00" + mnemonic + value + CR LF.
inline QByteArray settingBytes(const char* mnemonic, const char* value)
{
    return QByteArray("s00") + mnemonic + value + "\r\n";
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The packets from the first one with `code` on.
inline QList<QByteArray> fromCode(const QList<QByteArray>& packets, uint32_t code)
{
    for (int i = 0; i < packets.size(); ++i)
        if (codeOf(packets[i]) == code)
            return packets.mid(i);
    return {};
}

} // namespace mx::test
