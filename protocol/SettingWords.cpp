/*
 * Maps setting mnemonics to the words a model's pages show for their values and to the numbers
 * sent for them, and matches typed words against those lists. settingWords picks a list by
 * mnemonic and by the model class Session::modelClass derives from the flags, trimming some lists
 * for the smaller classes. anyModelsWords and wordTable run it over one flag byte of each kind in
 * kModels. matchWord tries an exact case-insensitive match, then a folded match, and finally falls
 * back to closeMatches, which ranks words by edit distance on folded text.
 */
#include "protocol/SettingWords.h"

#include "model/InputNames.h"
#include "model/Timing.h"
#include "model/ValueNames.h"
#include "protocol/Session.h"

#include <QRegularExpression>

#include <algorithm>

namespace mx {

namespace {

// Each name's index in the array is the value sent, so the arrays must stay in the order of the
// values. N is taken from the array's size.
template <int N>
QList<ValueWord> listWords(const char* const (&list)[N])
{
    QList<ValueWord> out;
    for (int i = 0; i < N; ++i)
        out << ValueWord{QString::fromLatin1(list[i]), i};
    return out;
}

// Letter case, spaces and dashes left out.
QString folded(const QString& s)
{
    QString out;
    for (const QChar c : s)
        if (!c.isSpace() && c != QLatin1Char('-'))
            out += c.toLower();
    return out;
}

// Levenshtein distance kept in one row: row[j] holds the previous row until overwritten, and
// diagonal carries the previous row's value at j-1. For example, "hdmi3" against "hdmi2" gives 1.
int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j) - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

} // namespace

QList<ValueWord> settingWords(const QByteArray& mnemonic, uint8_t flags, int window)
{
    const QByteArray m = mnemonic.toUpper();
    const int cls = Session::modelClass(flags);
    // Classes 0x10 and 0x40 get the longer lists below: audio words, a third scaling word, five 3D
    // input words instead of three.
    const bool full = cls == 0x10 || cls == 0x40;
    if (m == "INP") {
        // The window's input list: the item clicked is the value sent.
        const QStringList items = inputLabelsFor(flags, window, false)
                                      .text.split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts);
        QList<ValueWord> out;
        for (int i = 0; i < items.size(); ++i)
            out << ValueWord{items[i], i};
        return out;
    }
    if (m == "OPM") {
        // The preset buttons of the model's group: the button's place is the value sent.
        int count = 0;
        // timingTable reports its length through count, so the loop walks exactly the group's
        // presets.
        const TimingEntry* table = timingTable(timingGroupFor(flags), &count);
        QList<ValueWord> out;
        for (int i = 0; i < count; ++i)
            out << ValueWord{QString::fromLatin1(table[i].caption).trimmed(), i};
        return out;
    }
    // The lists the pages show, as long as the model's page shows them.
    if (m == "MUT")
        return full ? listWords(names::kAudio) : QList<ValueWord>{};
    if (m == "CLR")
        return listWords(names::kColourMode);
    if (m == "ORI")
        return listWords(names::kRotation);
    if (m == "XCL")
        return listWords(names::kScaling).mid(0, full ? 3 : 2);
    if (m == "3DI")
        return cls == 0x20 ? QList<ValueWord>{} : listWords(names::k3dInput).mid(0, full ? 5 : 3);
    if (m == "PIO")
        return listWords(names::kPipMode);
    // Any other mnemonic has plain numeric values.
    return {};
}

QList<ValueWord> formerWords(const QByteArray& mnemonic)
{
    if (mnemonic.toUpper() == "MUT")
        return {{QStringLiteral("source 1"), 0}, {QStringLiteral("source 2"), 1}, {QStringLiteral("muted"), 2}};
    return {};
}

QByteArrayList mnemonicsWithWords()
{
    return {"INP", "OPM", "CLR", "ORI", "XCL", "3DI", "MUT", "PIO"};
}

// One model of each kind whose lists differ: the class, and bit 0 for a second DP input.
const uint8_t kModels[] = {0x14, 0x24, 0x44, 0x41, 0x84};

QStringList anyModelsWords(const QByteArray& mnemonic)
{
    QStringList out;
    // 5 models times 4 windows; a word is kept once, at its first appearance. Only INP differs
    // between windows.
    for (const uint8_t flags : kModels)
        for (int w = 0; w < 4; ++w)
            for (const ValueWord& v : settingWords(mnemonic, flags, w))
                if (!out.contains(v.word))
                    out << v.word;
    return out;
}

QString wordTable()
{
    QString out = QStringLiteral("| mnemonic | models | words (window 1) |\n|---|---|---|\n");
    for (const QByteArray& m : mnemonicsWithWords()) {
        QList<QPair<QStringList, QStringList>> rows;  // words, models
        // Models with identical word lists share one row. A model with no words for this mnemonic
        // gets no row.
        for (const uint8_t flags : kModels) {
            QStringList words;
            for (const ValueWord& w : settingWords(m, flags, 0))
                words << QLatin1Char('`') + w.word + QLatin1Char('`');
            if (words.isEmpty())
                continue;
            // Two upper-case hex digits after 0x, e.g. flags 0x14 gives "0x14".
            const QString model = QStringLiteral("0x") + QString::number(flags, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            auto same = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == words; });
            if (same != rows.end())
                same->second << model;
            else
                rows.append({words, {model}});
        }
        QStringList former;
        for (const ValueWord& w : formerWords(m))
            former << QLatin1Char('`') + w.word + QLatin1Char('`');
        // The former words are added to every row of the mnemonic, since they are taken on any
        // model.
        for (const auto& [words, models] : rows)
            out += QStringLiteral("| `%1` | %2 | %3%4 |\n")
                       .arg(QString::fromLatin1(m), models.join(QLatin1String(", ")), words.join(QLatin1String(", ")),
                            former.isEmpty() ? QString() : QStringLiteral(" (also taken: %1)").arg(former.join(QLatin1String(", "))));
    }
    return out;
}

WordMatch matchWord(const QList<ValueWord>& words, const QString& typed, int* value, QStringList* candidates)
{
    // The exact, case-insensitive pass runs first, so a word that folds the same as another still
    // wins when typed exactly.
    const QString t = typed.trimmed();
    for (const ValueWord& w : words)
        if (w.word.compare(t, Qt::CaseInsensitive) == 0) {
            *value = w.value;
            return WordMatch::Found;
        }
    QStringList fitting, all;
    const QString f = folded(t);
    for (const ValueWord& w : words) {
        all << w.word;
        // An input that folds to nothing (only spaces or dashes) fits no word. *value follows the
        // last fitting word, so callers should read it only after Found.
        if (!f.isEmpty() && folded(w.word) == f) {
            fitting << w.word;
            *value = w.value;
        }
    }
    if (fitting.size() == 1)
        return WordMatch::Found;
    if (fitting.size() > 1) {
        *candidates = fitting;
        return WordMatch::Ambiguous;
    }
    *candidates = closeMatches(t, all);
    return WordMatch::Unknown;
}

QStringList closeMatches(const QString& typed, const QStringList& known, int count)
{
    const QString t = folded(typed);
    if (t.isEmpty())
        return {};
    // A slip costs one or two letters; a short word allows only one.
    const int allowed = t.size() < 4 ? 1 : 2;
    std::vector<std::pair<int, QString>> scored;
    for (const QString& k : known) {
        const QString f = folded(k);
        int d = editDistance(t, f);
        // A prefix of at least two letters counts as a match at the allowed distance. For example,
        // "uhd" against "uhd60" is distance 2, over the allowed 1, but becomes 1 and is kept.
        if (d > allowed && t.size() >= 2 && f.startsWith(t))
            d = allowed;  // the start of the word, typed short
        if (d <= allowed)
            scored.push_back({d, k});
    }
    // Closest first; stable order keeps the list's order among equal distances. Duplicates are
    // dropped, and the list is capped at `count`.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& [distance, word] : scored)
        if (out.size() < count && !out.contains(word))
            out << word;
    return out;
}

} // namespace mx
