#pragma once
// The words the window shows for the values of a setting ("HDMI-2", "UHD 60",
// "H Mirror") and the values the window sends for them, so a word typed on
// the command line goes out as exactly the number the window's control sends.
// Which words there are depends on the model and, for inputs, on the window.
#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace mx {

struct ValueWord {
    QString word;  // as the window shows it
    int value;     // what the window sends for it
};

// The words of a mnemonic's values on a model and window (0..3); empty when
// its values are plain numbers.
QList<ValueWord> settingWords(const QByteArray& mnemonic, uint8_t modelFlags, int window);

// Words `set` also takes, beyond those the window shows: the words earlier
// versions printed, so the scripts written with them keep working.
QList<ValueWord> formerWords(const QByteArray& mnemonic);

// The mnemonics whose values have words.
QByteArrayList mnemonicsWithWords();

// The words of a mnemonic on any model and window, each once.
QStringList anyModelsWords(const QByteArray& mnemonic);

// The words of every such mnemonic on each kind of model, as a markdown
// table (the one the README shows).
QString wordTable();

enum class WordMatch { Found, Ambiguous, Unknown };

// A typed word: the same word in any letter case, else the one word that is
// the same once spaces and dashes are left out ("uhd60", "hdmi 2"). When
// several fit, *candidates lists them; when none does, the closest words.
WordMatch matchWord(const QList<ValueWord>& words, const QString& typed, int* value, QStringList* candidates);

// The known words closest to a typed one (a few letters off, or typed as
// their start), best first, at most `count`; letter case, spaces and dashes
// do not count.
QStringList closeMatches(const QString& typed, const QStringList& known, int count = 5);

} // namespace mx
