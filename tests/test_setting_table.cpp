// The table of setting mnemonics against what the window really sends: every
// control of every page is worked through its whole range on several models,
// and every setting command that reaches the box must be in the table, with
// under the command the table names, with its value inside the table's range.
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "ui/Widgets.h"
#include "pages/OutputPage.h"
#include "pages/PIPForm.h"
#include "model/SettingsStore.h"
#include "protocol/SettingRules.h"
#include "protocol/SettingTable.h"
#include "protocol/SettingWords.h"
#include "protocol/Tunables.h"

#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <map>
#include <set>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// The value of a setting command's four characters, as the box reads them.
int valueOf(const QByteArray& text12)
{
    const QByteArray f = text12.mid(6, 4);
    const int digits = f.mid(1).toInt();
    switch (f[0]) {
    case '+': return digits;
    case '-': return -digits;
    case '9': return -(1000 + digits);
    default: return (f[0] - '0') * 1000 + digits;
    }
}

struct Seen {
    int minimum = INT_MAX, maximum = INT_MIN;
};

// Controls that end the session or wait for a file: not part of a sweep.
const QRegularExpression kSkip(
    QStringLiteral("^(LinkBtn|ProgBtn|BtnLoad|BtnReboot|BtnSetNet|BSetNet1|BtnSaveSetting|BtnLoadSetting)$"));

} // namespace

class TestSettingTable : public QObject {
    Q_OBJECT
private:
    std::map<std::pair<QByteArray, uint32_t>, Seen> m_seen;

    void record(const QByteArray& p)
    {
        const uint32_t code = codeOf(p);
        if (code < cmd::Setting || code > cmd::FactoryReset || p.size() < 20)
            return;
        const QByteArray text = p.mid(8, 12);
        Seen& s = m_seen[{text.mid(3, 3), code}];
        const int v = valueOf(text);
        s.minimum = qMin(s.minimum, v);
        s.maximum = qMax(s.maximum, v);
    }

    void work(GuiHarness& h, QWidget* w)
    {
        Session& s = h.session();
        // Holds and waits disable the window for a while; the next control waits for it.
        auto idle = [&] {
            s.waitIdle(5000);
            (void)QTest::qWaitFor([&] { return h.main().isEnabled() && !s.busy(); }, 8000);
        };
        if (!w->isEnabled() || !w->isVisibleTo(&h.main()) || kSkip.match(w->objectName()).hasMatch())
            return;
        if (auto* group = qobject_cast<RadioGroup*>(w->parentWidget()); group && qobject_cast<QRadioButton*>(w)) {
            // A radio group's items from the last to the first: the group ends
            // on its usual choice, so later pages meet the usual state (a 3D
            // input format limits the multi-window modes).
            if (w != group->button(0))
                return;
            for (int item = group->count() - 1; item >= 0; --item)
                if (QRadioButton* b = group->button(item); b && b->isEnabled() && group->isEnabled()) {
                    b->click();
                    idle();
                }
        } else if (auto* bar = qobject_cast<ScrollBar*>(w)) {
            for (int v : {bar->minimum(), bar->maximum(), (bar->minimum() + bar->maximum()) / 2}) {
                bar->setValue(v);
                bar->emitEndScroll();
                idle();
            }
        } else if (auto* slider = qobject_cast<QSlider*>(w)) {
            for (int v : {slider->minimum(), slider->maximum()}) {
                slider->setValue(v);
                idle();
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
                idle();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->click();
            idle();
        } else if (auto* tabs = qobject_cast<QTabBar*>(w); tabs && !qobject_cast<QTabWidget*>(tabs->parentWidget())) {
            // A tab row of its own (the sub windows): every tab, as clicks would.
            for (int i = tabs->count() - 1; i >= 0; --i) {
                tabs->setCurrentIndex(i);
                idle();
            }
        }
    }

    void sweep(uint8_t flags, const QByteArray& modelCode = QByteArray())
    {
        SimThread sim([flags, modelCode](BoxSim& b) {
            b.setModelFlags(flags);
            if (!modelCode.isEmpty())
                b.setModelCode(modelCode);
            // Sources with colour information: hue and saturation can be set.
            for (int w = 0; w < 4; ++w)
                b.store().windowStatusBlock(w, 0)[1] = 1;
        });
        GuiHarness h;
        h.main().settingsFiles().chooseFile = [](bool) { return QString(); };
        QObject::connect(&h.session(), &Session::packetSent, &h.main(), [this](const QByteArray& p) { record(p); });
        QVERIFY(h.connectLocal(sim.port()));
        QTabWidget* pc = h.main().pageControl();
        if (auto* out = pc->findChild<OutputPage*>())
            out->setDialogRunner([&](CusOutput& d) {
                d.show();
                for (ScrollBar* bar : {d.widthBar(), d.heightBar()})
                    for (int v : {bar->minimum(), bar->maximum(), 1920})
                        bar->setValue(v), bar->emitEndScroll(), GuiHarness::settle();
                for (int i = 0; i < d.rateList()->count(); ++i) {
                    d.rateList()->setCurrentIndex(i);
                    emit d.rateList()->activated(i);
                    GuiHarness::settle();
                }
                return int(QDialog::Rejected);
            });
        for (int i = 0; i < pc->count(); ++i) {
            if (!pc->isTabVisible(i))
                continue;
            h.showPage(i);
            h.session().waitIdle(5000);
            (void)QTest::qWaitFor([&] { return h.main().isEnabled() && !h.session().busy(); }, 8000);
            if (!h.session().linkUp())
                QVERIFY(h.connectLocal(sim.port()));
            const QList<QWidget*> controls = pc->widget(i)->findChildren<QWidget*>();
            for (QWidget* w : controls) {
                if (!h.session().linkUp())
                    break;
                work(h, w);
            }
            // The other tabs of the page's own tab groups (gamma gain, offsets).
            for (QTabWidget* inner : pc->widget(i)->findChildren<QTabWidget*>())
                for (int t = 1; t < inner->count() && h.session().linkUp(); ++t) {
                    inner->setCurrentIndex(t);
                    for (QWidget* w : inner->widget(t)->findChildren<QWidget*>())
                        work(h, w);
                }
        }
    }

    // The K306 panel instead of the pages: its own controls only, the power
    // buttons last (switching the box off disables the rest).
    void sweepK306()
    {
        SimThread sim([](BoxSim& b) { b.setK306(true); });
        GuiHarness h;
        QObject::connect(&h.session(), &Session::packetSent, &h.main(), [this](const QByteArray& p) { record(p); });
        QVERIFY(h.connectLocal(sim.port()));
        QVERIFY(h.main().layouts().k306());
        QWidget* panel = h.main().layouts().k306Panel();
        QList<QWidget*> controls = panel->findChildren<QWidget*>();
        QList<QWidget*> power;
        for (const char* name : {"PowerBtn1", "PowerBtn2"})
            power << panel->findChild<QWidget*>(QLatin1String(name));
        for (QWidget* w : controls)
            if (!power.contains(w))
                work(h, w);
        for (QWidget* w : power)
            work(h, w);
        QVERIFY(h.session().linkUp());
    }

private slots:
    void initTestCase()
    {
        GuiHarness::quickTimings();
        tunables().holdShortMs = tunables().holdLongMs = 20;
        tunables().pipModeWaitMs = tunables().subInputWaitMs = 20;
        // The status poll ends the wait after an input change.
        tunables().statusIntervalMs = 100;
    }

    void everythingTheWindowSendsIsInTheTable()
    {
        // Models with and without warp and blend, both input layouts, paired windows.
        sweep(0x14);
        sweep(0x22);
        sweep(0x41, "MVXS1B02");  // the audio variant, with a volume bar
        sweep(0x84);
        sweepK306();
        QVERIFY(m_seen.size() > 20);
        QStringList faults;
        for (const auto& [key, seen] : m_seen) {
            const SettingInfo* info = findSetting(key.first, key.second);
            const QString name = QString::fromLatin1(key.first);
            if (!info || info->code != key.second)
                faults << QStringLiteral("%1 (command 0x%2) is not in the table").arg(name).arg(key.second, 0, 16);
            else if (seen.minimum < info->minimum || seen.maximum > info->maximum)
                faults << QStringLiteral("%1 sent %2..%3, table %4..%5")
                              .arg(name)
                              .arg(seen.minimum)
                              .arg(seen.maximum)
                              .arg(info->minimum)
                              .arg(info->maximum);
        }
        // And the other way round: nothing in the table that the window never sends.
        for (const SettingInfo& i : settingTable())
            if (!m_seen.count({i.mnemonic, i.code}))
                faults << QStringLiteral("%1 (command 0x%2) is in the table but never sent")
                              .arg(QString::fromLatin1(i.mnemonic))
                              .arg(i.code, 0, 16);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
    }

    // Every value the table allows fits the four characters without being
    // read back as another (the box reads 9xxx as negative).
    void tableFitsTheField()
    {
        for (const SettingInfo& i : settingTable()) {
            QVERIFY2(i.minimum >= -1999 && i.maximum <= 8999 && i.minimum <= i.maximum, i.mnemonic.constData());
            QCOMPARE(i.mnemonic.size(), 3);
            QCOMPARE(findSetting(i.mnemonic.toLower(), i.code), &i);
        }
    }

    // The words of a choice on every model and window: each a value the
    // window's control can produce there (none where the model's window has
    // no such control), and each typed back, also without spaces and dashes,
    // finds its own value.
    void wordsOfChoices()
    {
        for (const uint8_t flags : {0x14, 0x22, 0x84, 0x01, 0x04})
            for (int w = 0; w < 4; ++w)
                for (const QByteArray& mn : mnemonicsWithWords()) {
                    const QList<ValueWord> words = settingWords(mn, flags, w);
                    const SettingInfo* info = findSetting(mn);
                    QVERIFY(info);
                    SettingsStore st;
                    st.setModelFlags(flags);
                    const AllowedValues allowed = allowedValues(*info, st, w);
                    QVERIFY2(words.isEmpty() == !allowed.refusal.isEmpty(),
                             qPrintable(QStringLiteral("%1 on 0x%2").arg(QLatin1String(mn)).arg(flags, 0, 16)));
                    for (const ValueWord& word : words) {
                        const QString where = QStringLiteral("%1 %2 on 0x%3 window %4").arg(QLatin1String(mn), word.word).arg(flags, 0, 16).arg(w + 1);
                        QVERIFY2(allowed.contains(word.value), qPrintable(where));
                        for (const QString& typed : {word.word, word.word.toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('-'))}) {
                            int value = -1;
                            QStringList candidates;
                            QVERIFY2(matchWord(words, typed, &value, &candidates) == WordMatch::Found, qPrintable(where));
                            QVERIFY2(value == word.value, qPrintable(where));
                        }
                    }
                }
    }

    // The README's table of words is this list's own.
    void readmeShowsTheWords()
    {
        QFile readme(QFINDTESTDATA("../README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const QString begin = QStringLiteral("<!-- words -->\n"), end = QStringLiteral("<!-- /words -->");
        const int from = text.indexOf(begin), to = text.indexOf(end);
        QVERIFY2(from >= 0 && to > from, "README.md has no <!-- words --> table");
        const QString shown = text.mid(from + begin.size(), to - from - begin.size());
        QVERIFY2(shown == wordTable(), qPrintable(QStringLiteral("README.md's table should read:\n") + wordTable()));
    }

    // The window's rules: a value between the steps gets the two around it,
    // one outside the range the nearest end; a mode that offers no value refuses all.
    void allowedValuesOfTheWindow_data()
    {
        QTest::addColumn<QByteArray>("mnemonic");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("colourMode");
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<int>>("nearest");  // empty: allowed
        QTest::addColumn<bool>("refused");
        QTest::newRow("sharpness on a step") << QByteArray("XHA") << 0x14 << 3 << 50 << QList<int>{} << false;
        QTest::newRow("sharpness between steps") << QByteArray("XHA") << 0x14 << 3 << 55 << QList<int>{50, 60} << false;
        QTest::newRow("sharpness past the end") << QByteArray("XHA") << 0x14 << 3 << 101 << QList<int>{100} << false;
        QTest::newRow("EDID width off the grid of 8") << QByteArray("H1W") << 0x14 << 3 << 1925 << QList<int>{1920, 1928} << false;
        QTest::newRow("gain, full range") << QByteArray("RGN") << 0x14 << 3 << 200 << QList<int>{} << false;
        QTest::newRow("gain beyond the bar of this model") << QByteArray("RGN") << 0x22 << 3 << 200 << QList<int>{100} << false;
        QTest::newRow("gain outside the colour mode Custom") << QByteArray("GGN") << 0x14 << 1 << 50 << QList<int>{} << true;
        QTest::newRow("scaling 1 To 1 on a model without it") << QByteArray("XCL") << 0x84 << 3 << 2 << QList<int>{1} << false;
        QTest::newRow("audio on a model without it") << QByteArray("MUT") << 0x22 << 3 << 0 << QList<int>{} << true;
        QTest::newRow("volume on a model without a bar") << QByteArray("VOL") << 0x14 << 3 << 50 << QList<int>{} << true;
        QTest::newRow("3D input on a model without it") << QByteArray("3DI") << 0x22 << 3 << 0 << QList<int>{} << true;
    }
    void allowedValuesOfTheWindow()
    {
        QFETCH(QByteArray, mnemonic);
        QFETCH(int, flags);
        QFETCH(int, colourMode);
        QFETCH(int, value);
        QFETCH(QList<int>, nearest);
        QFETCH(bool, refused);
        SettingsStore st;
        st.setModelFlags(uint8_t(flags));
        st.picture[0].colourMode = uint8_t(colourMode);
        const AllowedValues a = allowedValues(*findSetting(mnemonic), st, 0);
        QCOMPARE(!a.refusal.isEmpty(), refused);
        QCOMPARE(a.contains(value), !refused && nearest.isEmpty());
        if (!refused && !nearest.isEmpty())
            QCOMPARE(a.nearest(value), nearest);
    }

    void matchingAWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("match");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("candidates");
        const int found = int(WordMatch::Found), ambiguous = int(WordMatch::Ambiguous), unknown = int(WordMatch::Unknown);
        QTest::newRow("as shown") << "Side by Side" << found << 1 << QStringList{};
        QTest::newRow("as shown beats spaces left out") << "sbs" << found << 2 << QStringList{};
        QTest::newRow("spaces left out, one fits") << "sidebyside" << found << 1 << QStringList{};
        QTest::newRow("spaces left out, two fit") << "s-b s" << ambiguous << -1 << QStringList{"SBS", "S BS"};
        QTest::newRow("a letter off") << "Side by Sida" << unknown << -1 << QStringList{"Side by Side"};
        QTest::newRow("nothing like it") << "Sequential" << unknown << -1 << QStringList{};
        QTest::newRow("empty") << "" << unknown << -1 << QStringList{};
    }
    void matchingAWord()
    {
        QFETCH(QString, typed);
        QFETCH(int, match);
        QFETCH(int, value);
        QFETCH(QStringList, candidates);
        const QList<ValueWord> words{{"Automatic", 0}, {"Side by Side", 1}, {"SBS", 2}, {"S BS", 3}};
        int got = -1;
        QStringList close;
        QCOMPARE(int(matchWord(words, typed, &got, &close)), match);
        if (match == int(WordMatch::Found))
            QCOMPARE(got, value);
        else
            QCOMPARE(close, candidates);
    }

    void closeMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("first");
        QTest::newRow("one letter off") << "BRX" << "BRI";
        QTest::newRow("lower case, letters swapped") << "bir" << "BRI";
        QTest::newRow("edge family") << "LEX" << "LEB";
    }
    void closeMatches()
    {
        QFETCH(QString, typed);
        QFETCH(QString, first);
        QVERIFY(!findSetting(typed.toLatin1()) || typed.toUpper() == first);
        const QStringList close = closeSettings(typed.toLatin1());
        QVERIFY2(!close.isEmpty() && close.first() == first, qPrintable(close.join(' ')));
    }
};

QTEST_MAIN(TestSettingTable)
#include "test_setting_table.moc"
