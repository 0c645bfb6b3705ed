#include "protocol/SettingWords.h"

#include "model/InputNames.h"
#include "model/Timing.h"
#include "model/ValueNames.h"

#include <QRegularExpression>

#include <algorithm>

namespace mx {

namespace {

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
        const TimingEntry* table = timingTable(timingGroupFor(flags), &count);
        QList<ValueWord> out;
        for (int i = 0; i < count; ++i)
            out << ValueWord{QString::fromLatin1(table[i].caption).trimmed(), i};
        return out;
    }
    if (m == "MUT")
        return {{QStringLiteral("source 1"), 0}, {QStringLiteral("source 2"), 1}, {QStringLiteral("muted"), 2}};
    if (m == "CLR")
        return listWords(names::kColourMode);
    if (m == "ORI")
        return listWords(names::kRotation);
    if (m == "XCL")
        return listWords(names::kScaling);
    if (m == "3DI")
        return listWords(names::k3dInput);
    if (m == "PIO")
        return listWords(names::kPipMode);
    return {};
}

WordMatch matchWord(const QList<ValueWord>& words, const QString& typed, int* value, QStringList* candidates)
{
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
        if (d > allowed && t.size() >= 2 && f.startsWith(t))
            d = allowed;  // the start of the word, typed short
        if (d <= allowed)
            scored.push_back({d, k});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& [distance, word] : scored)
        if (out.size() < count && !out.contains(word))
            out << word;
    return out;
}

} // namespace mx
