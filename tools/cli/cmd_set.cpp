// set MNEMONIC VALUE [--window N]: one setting command, as a page would send it.
#include "tools/cli/CliRunner.h"

#include "protocol/K306.h"
#include "protocol/SettingRules.h"
#include "protocol/SettingTable.h"
#include "protocol/SettingWords.h"

#include <optional>

namespace mx::cli {

namespace {

// The value a word stands for on this box and window, as the window's
// control sends it; false (the one line printed) when the box has no such word.
bool valueOfWord(Runner& r, const QByteArray& mn, const QString& word, int window, int* value)
{
    const QList<ValueWord> words = settingWords(mn, r.s.store.modelFlags, window);
    QStringList candidates;
    const WordMatch match = matchWord(words + formerWords(mn), word, value, &candidates);
    if (match == WordMatch::Found)
        return true;
    const QString what = findSetting(mn)->what;
    QString line;
    if (match == WordMatch::Ambiguous) {
        line = QStringLiteral("\"%1\" fits more than one %2 (%3): %4; give one as shown.")
                   .arg(word, what, QString::fromLatin1(mn), candidates.join(QLatin1String(", ")));
    } else {
        QStringList all;
        for (const ValueWord& w : words)
            all << w.word;
        line = QStringLiteral("window %1 of this box has no %2 \"%3\" (%4): %5")
                   .arg(window + 1)
                   .arg(what, word, QString::fromLatin1(mn),
                        candidates.isEmpty() ? QStringLiteral("it has ") + all.join(QLatin1String(", ")) + QLatin1Char('.')
                                             : QStringLiteral("did you mean ") + candidates.join(QLatin1String(", ")) + QLatin1Char('?'));
    }
    fail(r.err, line + QStringLiteral(" Nothing was sent."));
    r.ui.reported = true;
    return false;
}

// Refuses (the one line printed) a setting whose control the window does not
// offer on this box's model and window in its present state, or, with a
// value, a value the control could not produce.
bool windowCanSend(Runner& r, const SettingInfo& info, int window, std::optional<int> value)
{
    const AllowedValues allowed = allowedValues(info, r.s.store, window);
    if (allowed.refusal.isEmpty() && (!value || allowed.contains(*value)))
        return true;
    const QString mn = QString::fromLatin1(info.mnemonic);
    QString line;
    if (!allowed.refusal.isEmpty()) {
        line = QStringLiteral("%1 (%2): %3.").arg(mn, info.what, allowed.refusal);
    } else {
        QStringList near;
        for (const int v : allowed.nearest(*value))
            near << QString::number(v);
        line = QStringLiteral("on this box %1 (%2) takes %3; the nearest: %4.")
                   .arg(mn, info.what, allowed.described(), near.join(QLatin1String(" or ")));
    }
    fail(r.err, line + QStringLiteral(" Nothing was sent."));
    r.ui.reported = true;
    return false;
}

// A setting with words takes only the numbers its words stand for on this
// box and window (the items of the window's list); false (the one line
// printed) otherwise.
bool windowSendsNumber(Runner& r, const QByteArray& mn, int value, int window)
{
    const QList<ValueWord> words = settingWords(mn, r.s.store.modelFlags, window);
    if (words.isEmpty())
        return true;
    QStringList all;
    for (const ValueWord& w : words) {
        if (w.value == value)
            return true;
        all << QStringLiteral("%1 (%2)").arg(w.value).arg(w.word);
    }
    fail(r.err, QStringLiteral("window %1 of this box takes no %2 %3 (%4): it has %5. Nothing was sent.")
                    .arg(window + 1)
                    .arg(findSetting(mn)->what)
                    .arg(value)
                    .arg(QString::fromLatin1(mn), all.join(QLatin1String(", "))));
    r.ui.reported = true;
    return false;
}

} // namespace

int cmdSet(Runner& r)
{
    const QByteArray mn = r.o.words[0].toUpper().toLatin1();
    bool number = false;
    int value = r.o.words[1].toInt(&number);
    if (!r.open())
        return r.finish(kBoxError);
    // What get refuses, set refuses too.
    if (r.s.deviceKind == 3 && !K306Handler::panelSetting(mn)) {
        fail(r.err, QStringLiteral("a K306 has no %1 (%2); nothing was sent").arg(QString::fromLatin1(mn), findSetting(mn)->what));
        r.ui.reported = true;
        return r.finish(kUsage);
    }
    if (r.o.window >= r.s.store.windows()) {
        fail(r.err, QStringLiteral("the box has %1 window(s)").arg(r.s.store.windows()));
        r.ui.reported = true;
        return r.finish(kUsage);
    }
    // A word names what the window shows; the box gets the number the window sends for it.
    const int window = r.o.window >= 0 ? r.o.window : r.s.store.active();
    const SettingInfo& info = *findSetting(mn);
    if (!windowCanSend(r, info, window, std::nullopt))
        return r.finish(kUsage);
    if (!number && !valueOfWord(r, mn, r.o.words[1], window, &value))
        return r.finish(kUsage);
    if (!windowCanSend(r, info, window, value) || (number && !windowSendsNumber(r, mn, value, window)))
        return r.finish(kUsage);
    const QString text = QString::fromLatin1(settingText(mn.constData(), value).left(10));
    if (r.o.window >= 0) {
        r.s.selectWindow(r.o.window);
        if (!r.settle())
            return r.fail(kBoxError, QStringLiteral("%1 was not sent.").arg(text));
    }
    if (!r.s.sendSetting(mn.constData(), value))
        return r.fail(kBoxError, QStringLiteral("%1 was not sent.").arg(text));
    // Only the box's echo says that it took the setting.
    if (!r.awaitAnswer(cmd::Setting))
        return r.fail(kBoxError, QStringLiteral("%1 was sent but the box did not confirm it; it may not have taken it.").arg(text));
    r.out << "sent " << text << '\n';
    r.out.flush();
    return r.finish(kOk);
}

} // namespace mx::cli
