#pragma once
// Twelve-byte ASCII setting commands: "s00" + mnemonic + 4-character value + CR LF.
#include <QByteArray>
#include <cstdint>

namespace mx {

struct PacketBuffers;

// Writes the four value characters of v into field[0..3]. Values outside
// -1999..9999 do not fit the field and are clamped to it.
void formatSignedField(int32_t v, char field[4]);
QByteArray formatSignedField(int32_t v);

// The common sender: clear the buffer (all of it, or only the first four
// CommandPacket bytes for the EFL/EBC family), write the code and the 12
// bytes at CommandPacket 8..19.
enum class Clear { All, FirstFour, None };
void putSetting(PacketBuffers& b, const QByteArray& text12, uint32_t code, Clear clear);

// Convenience: "s00" + mnemonic + FormatSignedField(value) + CR LF.
QByteArray settingText(const char* mnemonic, int32_t value, bool upperCase = false);
// A template sent unchanged (e.g. "RXT", "+001").
QByteArray settingTemplate(const char* mnemonic, const char* value4);

} // namespace mx
