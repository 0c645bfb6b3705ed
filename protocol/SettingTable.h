#pragma once
// Every setting mnemonic the tool sends, with the values the window can
// produce for it and whether it acts on the selected window or on the whole
// box. The command-line `set` checks against this table; a test drives the
// window and checks that everything it really sends is in here.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace mx {

enum class SettingScope {
    Window,  // acts on the selected window (the window buttons / --window)
    Box,     // acts on the whole box (inputs, EDID, K306 panel, box ID)
};

struct SettingInfo {
    QByteArray mnemonic;  // three upper-case letters or digits
    int minimum = 0;
    int maximum = 0;
    SettingScope scope = SettingScope::Window;
    QString what;         // what it sets, in words
    uint32_t code = 0x6100;  // the command that carries it
    // Sent by a chain or a command of its own rather than on its own:
    // the command-line word that does it properly, empty when `set` may send it.
    QString useInstead;
};

// The whole table; families with a selector letter (edge or colour channel)
// are expanded to one entry per letter.
const std::vector<SettingInfo>& settingTable();

// The entry of a mnemonic (any letter case) carried by `code`; failing
// that, its entry under another command; null when it is unknown.
const SettingInfo* findSetting(const QByteArray& mnemonic, uint32_t code = 0x6100);

// Known mnemonics closest to an unknown one (same letters in other places,
// one letter off), best first, at most `count`.
QStringList closeSettings(const QByteArray& mnemonic, int count = 5);

} // namespace mx
