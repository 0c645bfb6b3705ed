/*
 * Builds the twelve-byte setting commands and writes them into the command buffer.
 * formatSignedField turns a value into four characters, settingText and settingTemplate frame
 * them, and putSetting places the text at CommandPacket 8.
 */
#include "protocol/SettingCommand.h"

#include "protocol/Packet.h"

#include <cstring>

namespace mx {

void formatSignedField(int32_t v, char field[4])
{
    if (v > 9999)
        v = 9999;
    if (v < -1999)
        v = -1999;
    field[1] = field[2] = field[3] = '0';
    // Negative values: -42 gives "-042". From -1000 down, the sign becomes '9' and 1000 is added,
    // so -1500 gives "9500" and -1000 gives "9000".
    if (v < 0) {
        if (v > -1000) {
            field[0] = '-';
        } else {
            field[0] = '9';
            v += 1000;
        }
        int m = -v;
        int i = 3;
        do {
            field[i--] = char('0' + m % 10);
            m /= 10;
        } while (m != 0 && i >= 1);
    } else {
        // Below 1000 the '+' stays and at most three digits follow, so 42 gives "+042". From 1000
        // up, the digits fill all four places, as in "1234".
        if (v < 1000)
            field[0] = '+';
        int m = v;
        int i = 3;
        do {
            field[i--] = char('0' + m % 10);
            m /= 10;
        } while (m != 0 && i >= 0);
    }
}

QByteArray formatSignedField(int32_t v)
{
    char f[4];
    formatSignedField(v, f);
    return QByteArray(f, 4);
}

QByteArray settingText(const char* mnemonic, int32_t value, bool upperCase)
{
    QByteArray t(upperCase ? "S00" : "s00");
    t.append(mnemonic, 3);
    t.append(formatSignedField(value));
    t.append("\r\n", 2);
    return t;
}

QByteArray settingTemplate(const char* mnemonic, const char* value4)
{
    QByteArray t("s00");
    t.append(mnemonic, 3);
    t.append(value4, 4);
    t.append("\r\n", 2);
    return t;
}

void putSetting(PacketBuffers& b, const QByteArray& text12, uint32_t code, Clear clear)
{
    if (clear == Clear::All)
        b.clearTx();
    else if (clear == Clear::FirstFour)
        std::memset(b.cmd(), 0, 4);
    b.setCode(code);
    // At most 12 bytes are copied; shorter text leaves the rest of the buffer as the clear left
    // it.
    std::memcpy(b.cmd() + 8, text12.constData(), size_t(qMin(12, int(text12.size()))));
}

} // namespace mx
