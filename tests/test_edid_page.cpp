// The EDID page in the real window: presets, custom sizes with their clock
// checks, refresh lists and Apply against the simulated box (bytes on the
// wire and the box's own record), and what a refresh shows per model.
#include "support/BoxRig.h"

#include "ui/Widgets.h"
#include "model/Timing.h"
#include "pages/EdidPage.h"
#include "protocol/Tunables.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QtTest>

using namespace mx;
using mx::test::BoxRig;
using mx::test::GuiHarness;
using mx::test::bytes;
using mx::test::fromCode;
using mx::test::settingBytes;

namespace {

// Every entry of every window: one size, refresh and preset.
void fillEdid(SettingsStore& st, int width, int height, int refresh, int preset)
{
    // Sets every entry of every EDID record in the store to the same values, so a test can start
    // from a known size wherever the page looks.
    for (auto& rec : st.edid)
        for (EdidEntry& e : rec.entry) {
            e.width = uint16_t(width);
            e.height = uint16_t(height);
            e.refresh = uint16_t(refresh);
            e.preset = uint8_t(preset);
        }
}

// A user's choice in a drop-down list.
bool choose(GuiHarness& h, const QString& name, int item)
{
    auto* list = h.find<QComboBox>(name);
    // Returns false for a list that is missing, disabled, hidden in the window, or shorter than
    // item. A test that expects to choose then fails, instead of setting a value no user could
    // pick.
    if (!list || !list->isEnabled() || !list->isVisibleTo(&h.main()) || item >= list->count())
        return false;
    list->setCurrentIndex(item);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so
    // the signal is emitted here by hand.
    emit list->activated(item);
    return true;
}

// The group boxes that groupsPerModel checks, in the order in which it reports the visible ones.
const char* const kGroupNames[] = {"GBEDID1", "GBEDID2", "GBEDID3", "GBEDID4", "GBEDID5", "GBEDID3M", "GBEDID4M"};

} // namespace

class TestEdidPage : public QObject {
    Q_OBJECT
private slots:
    void init() { GuiHarness::quickTimings(); }

    void presetChoice_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("item");
        // The preset stored can differ from the list item: with flags 0x24 VGA item 2 stores 4,
        // with 0x84 item 4 stores 6, and VGA Customize (item 5) stores 16.
        QTest::addColumn<QByteArray>("wire");  // empty: nothing sent
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("preset");
        QTest::newRow("HDMI 1") << 0x14 << 0 << "CBEIDID1" << 2 << settingBytes("H1E", "+002") << 0 << 0 << 2;
        QTest::newRow("DP of a bit-4 model") << 0x14 << 0 << "CBEIDID4" << 0 << settingBytes("DPE", "+000") << 0 << 3 << 0;
        QTest::newRow("list B, first HDMI port is entry 1") << 0x24 << 0 << "CBEIDID1" << 14 << settingBytes("H1E", "+014") << 0 << 1
                                                            << 14;
        QTest::newRow("HDMI 2 is entry 0") << 0x24 << 0 << "CBEIDID2" << 0 << settingBytes("H2E", "+000") << 0 << 0 << 0;
        QTest::newRow("DP of a VGA model") << 0x24 << 0 << "CBEIDID3M" << 15 << settingBytes("DPE", "+015") << 0 << 2 << 15;
        QTest::newRow("VGA 1280*720p60 stores 4") << 0x24 << 0 << "CBEIDID4M" << 2 << settingBytes("VGE", "+004") << 0 << 3 << 4;
        QTest::newRow("VGA 1920*1200p60, paired") << 0x84 << 0 << "CBEIDID4M" << 4 << settingBytes("VGE", "+006") << 0 << 3 << 6;
        QTest::newRow("paired odd window edits its pair") << 0x84 << 1 << "CBEIDID1" << 3 << settingBytes("H1E", "+003") << 0 << 1
                                                          << 3;
        QTest::newRow("second DP of the basic family") << 0x03 << 0 << "CBEIDID5" << 1 << settingBytes("D2E", "+001") << 0 << 4 << 1;
        QTest::newRow("Customize sends nothing") << 0x14 << 0 << "CBEIDID1" << 13 << QByteArray() << 0 << 0 << 13;
        QTest::newRow("VGA Customize stores 16") << 0x24 << 0 << "CBEIDID4M" << 5 << QByteArray() << 0 << 3 << 16;
    }
    void presetChoice()
    {
        QFETCH(int, flags);
        QFETCH(int, window);
        QFETCH(QString, list);
        QFETCH(int, item);
        QFETCH(QByteArray, wire);
        QFETCH(int, record);
        QFETCH(int, entry);
        QFETCH(int, preset);
        BoxRig r{uint8_t(flags)};
        QVERIFY(r.settled());
        r.h.showPage(MainWindow::EdidPageIdx);
        if (window)
            QVERIFY(r.h.selectWindow(window));
        // clear drops the packets sent so far, so only those caused by the choice are compared.
        QVERIFY(r.clear());

        QVERIFY(choose(r.h, list, item));
        QVERIFY(r.settled());
        QCOMPARE(r.settings(), wire.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{wire});
        QCOMPARE(int(r.s().store.edid[record].entry[entry].preset), preset);
        // The simulator's own record is checked only when a packet was sent; after Customize only
        // the window's store changes.
        if (!wire.isEmpty())
            QCOMPARE(int(r.sim.store().edid[record].entry[entry].preset), preset);
        // The custom controls follow the choice.
        const QString suffix = list.mid(7);
        // The custom bar and Apply button must be enabled exactly when the choice sent nothing,
        // which in these rows means Customize.
        const bool custom = wire.isEmpty();
        QCOMPARE(r.h.find<ScrollBar>("SBEDID_W" + suffix)->isEnabled(), custom);
        QCOMPARE(r.h.find<QPushButton>("BTNEDID" + suffix)->isEnabled(), custom);
    }

    // A complete custom EDID as a user sets it: Customize, width, height, refresh, Apply.
    void customEdid()
    {
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::EdidPageIdx));
        QVERIFY(!r.h.find<ScrollBar>("SBEDID_W1")->isEnabled());
        QVERIFY(choose(r.h, "CBEIDID1", 13));
        QVERIFY(r.h.dragScrollBar("SBEDID_W1", 1927));
        // The bar keeps 1927 as dragged, while the label and the width later sent read 1920. The
        // height 1081 is kept as dragged.
        QCOMPARE(r.h.find<ScrollBar>("SBEDID_W1")->value(), 1927);
        QCOMPARE(r.h.find<QLabel>("STEW1")->text(), QStringLiteral("1920"));
        QVERIFY(r.h.dragScrollBar("SBEDID_H1", 1081));
        QCOMPARE(r.h.find<QLabel>("STEV1")->text(), QStringLiteral("1081"));
        QVERIFY(choose(r.h, "CBEDIDVSync1", 1));
        QVERIFY(r.h.click("BTNEDID1"));
        QVERIFY(r.settled());
        // Apply sends width, height and refresh first and the preset last. Item 1 of the refresh
        // list goes out as "+030".
        QCOMPARE(r.settings(), (QList<QByteArray>{settingBytes("H1W", "1920"), settingBytes("H1V", "1081"), settingBytes("H1R", "+030"),
                                                  settingBytes("H1E", "+013")}));
        // The window's store and the simulator's record must agree after Apply.
        for (const SettingsStore& st : {r.s().store, r.sim.store()}) {
            const EdidEntry& e = st.edid[0].entry[0];
            QCOMPARE(int(e.preset), 13);
            QCOMPARE(int(e.width), 1920);
            QCOMPARE(int(e.height), 1081);
            QCOMPARE(int(e.refresh), 30);
        }
    }

    // 1920 x 2160 at 120 Hz fits; 3840 x 2160 fits at 60 Hz only.
    void clockChecks_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("mnemonic");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("refresh");
        QTest::addColumn<bool>("accepted");
        // Each row drags one group's width from 1920 to 3840, which fits only at 60 Hz. HDMI 1 at
        // 120 Hz refuses it, HDMI 2 treats refresh 0 as 60, HDMI 3 checks at 60 whatever is
        // stored, and the DP groups are not checked.
        QTest::newRow("HDMI 1 at its 120 Hz: refused") << "1" << QByteArray("H1W") << 0 << 120 << false;
        QTest::newRow("HDMI 2 with refresh 0 counts 60") << "2" << QByteArray("H2W") << 1 << 0 << true;
        QTest::newRow("HDMI 3 always checks at 60 Hz") << "3" << QByteArray("H3W") << 2 << 120 << true;
        QTest::newRow("DP 1 unchecked") << "4" << QByteArray("DPW") << 3 << 120 << true;
        QTest::newRow("DP 2 unchecked") << "5" << QByteArray("D2W") << 4 << 120 << true;
    }
    void clockChecks()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, mnemonic);
        QFETCH(int, entry);
        QFETCH(int, refresh);
        QFETCH(bool, accepted);
        // The clock rule that the rows depend on, checked directly so a change to it fails here
        // first.
        QVERIFY(pixelClockFits(1920, 2160, 120) && !pixelClockFits(3840, 2160, 120) && pixelClockFits(3840, 2160, 60));
        BoxRig r([entry, refresh](BoxSim& s) {
            s.setModelFlags(0x01);
            fillEdid(s.store(), 1920, 2160, 120, 13);
            // Only the tested entry's refresh differs from the 120 Hz set in every other entry.
            s.store().edid[0].entry[entry].refresh = uint16_t(refresh);
        });
        QVERIFY(r.onPage(MainWindow::EdidPageIdx));
        QVERIFY(r.h.dragScrollBar("SBEDID_W" + suffix, 3840));
        const int kept = accepted ? 3840 : 1920;
        QCOMPARE(r.h.find<ScrollBar>("SBEDID_W" + suffix)->value(), kept);
        QCOMPARE(r.h.find<QLabel>("STEW" + suffix)->text(), QString::number(kept));
        QCOMPARE(int(r.s().store.edid[0].entry[entry].width), kept);
        // The end of the scroll sends the last accepted width.
        QVERIFY(r.settled());
        // A drag passes many positions but sends one packet, the final kept width, as "s00", the
        // mnemonic, the number and CRLF.
        QCOMPARE(r.settings(), QList<QByteArray>{"s00" + mnemonic + QByteArray::number(kept) + "\r\n"});
    }

    void refreshListChecksTheClock()
    {
        BoxRig r([](BoxSim& s) {
            s.setModelFlags(0x01);
            fillEdid(s.store(), 3840, 2160, 60, 13);
        });
        QVERIFY(r.onPage(MainWindow::EdidPageIdx));
        auto* list = r.h.find<QComboBox>("CBEDIDVSync1");
        QCOMPARE(list->currentText(), QStringLiteral("@ 60 Hz"));
        // Item 5 (120 Hz) is refused for 3840 x 2160. The list goes back to item 3 and the stored
        // refresh stays 60.
        QVERIFY(choose(r.h, "CBEDIDVSync1", 5));  // 120 Hz does not fit 3840 x 2160
        QCOMPARE(list->currentIndex(), 3);
        QCOMPARE(int(r.s().store.edid[0].entry[0].refresh), 60);
        QVERIFY(choose(r.h, "CBEDIDVSync1", 0));
        QVERIFY(r.settled());
        // Item 0 is accepted and sent as "+024", and the box records 24.
        QCOMPARE(r.settings(), QList<QByteArray>{settingBytes("H1R", "+024")});
        QCOMPARE(int(r.sim.store().edid[0].entry[0].refresh), 24);
    }

    void applyOfEachGroup_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("wire");
        // The last item of each preset list is Customize. It goes out as "+013" for list A and
        // "+016" for the other rows.
        QTest::newRow("list A") << 0x14 << "4" << settingBytes("DPE", "+013");
        QTest::newRow("list B") << 0x24 << "3M" << settingBytes("DPE", "+016");
        QTest::newRow("VGA") << 0x24 << "4M" << settingBytes("V1E", "+016");
        QTest::newRow("HDMI 2, list B") << 0x24 << "2" << settingBytes("H2E", "+016");
    }
    void applyOfEachGroup()
    {
        QFETCH(int, flags);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, wire);
        BoxRig r{uint8_t(flags)};
        QVERIFY(r.onPage(MainWindow::EdidPageIdx));
        auto* list = r.h.find<QComboBox>("CBEIDID" + suffix);
        QVERIFY(choose(r.h, list->objectName(), list->count() - 1));
        QVERIFY(r.h.dragScrollBar("SBEDID_H" + suffix, 1200));
        QVERIFY(r.h.click("BTNEDID" + suffix));
        QVERIFY(r.settled());
        const QList<QByteArray> sent = r.settings();
        // Exactly two packets: the first carries the dragged height of 1200, the last the preset.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last(), wire);
        QVERIFY(sent.first().endsWith("1200\r\n"));
    }

    // Offline: the model's groups, captions and the entries they show.
    void groupsPerModel_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("window");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("captions");  // of the shown groups
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("entryOfFirst");
        // Groups and captions depend on the flags and the window. With flags 0x84, window 4 shows
        // window 3's record (record 2).
        QTest::newRow("bit 4, window 4") << 0x14 << 3 << QStringList{"GBEDID1", "GBEDID2", "GBEDID3", "GBEDID4"}
                                         << QStringList{"HDMI 10", "HDMI 11", "HDMI 12", "DP 4"} << 3 << 0;
        QTest::newRow("bit 5, window 2") << 0x24 << 1 << QStringList{"GBEDID1", "GBEDID2", "GBEDID3M", "GBEDID4M"}
                                         << QStringList{"HDMI 3", "HDMI 4", "DP 2", "VGA 2"} << 1 << 1;
        QTest::newRow("paired, window 3") << 0x84 << 2 << QStringList{"GBEDID1", "GBEDID2", "GBEDID3M", "GBEDID4M"}
                                          << QStringList{"HDMI 3", "HDMI 4", "DP 2", "VGA 2"} << 2 << 1;
        QTest::newRow("paired, window 4 uses window 3") << 0x84 << 3
                                                        << QStringList{"GBEDID1", "GBEDID2", "GBEDID3M", "GBEDID4M"}
                                                        << QStringList{"HDMI 3", "HDMI 4", "DP 2", "VGA 2"} << 2 << 1;
        QTest::newRow("basic with DP, window 2") << 0x03 << 1 << QStringList{"GBEDID1", "GBEDID2", "GBEDID4", "GBEDID5"}
                                                 << QStringList{"HDMI 4", "HDMI 5", "DP 1", "DP 2"} << 1 << 0;
        QTest::newRow("basic, window 3") << 0x04 << 2 << QStringList{"GBEDID1", "GBEDID2", "GBEDID3"}
                                         << QStringList{"HDMI 6", "HDMI 7", "HDMI 8"} << 2 << 0;
    }
    void groupsPerModel()
    {
        QFETCH(int, flags);
        QFETCH(int, window);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, captions);
        QFETCH(int, record);
        QFETCH(int, entryOfFirst);
        GuiHarness h;
        SettingsStore& st = h.session().store;
        st.modelFlags = uint8_t(flags);
        for (int w = 0; w < 4; ++w)
            for (int e = 0; e < 5; ++e)
                st.edid[w].entry[e].width = uint16_t(1024 + 8 * (10 * w + e));
        // The layout is applied after the flags are set, so the page builds for this model.
        h.main().front().applyModelLayout();
        h.showPage(MainWindow::EdidPageIdx);
        QSignalSpy sent(&h.session(), &Session::packetSent);
        h.main().layouts().selectWindowButton(window);
        GuiHarness::settle();
        // Offline the page show sends and starts nothing.
        QCOMPARE(h.session().dialogueStep, 0u);
        QVERIFY(sent.isEmpty());
        QStringList visible, titles;
        for (const char* name : kGroupNames) {
            auto* g = h.find<QGroupBox>(QLatin1String(name));
            // Visibility is judged relative to the EDID page, so it does not depend on whether the
            // window itself is on screen.
            if (g->isVisibleTo(h.main().page(MainWindow::EdidPageIdx))) {
                visible << QLatin1String(name);
                titles << g->title();
            }
        }
        QCOMPARE(visible, shown);
        QCOMPARE(titles, captions);
        QCOMPARE(h.find<QLabel>("STEW1")->text(), QString::number(1024 + 8 * (10 * record + entryOfFirst)));
    }

    void storedValuesShown_data()
    {
        QTest::addColumn<int>("vgaPreset");
        QTest::addColumn<int>("vgaItem");
        QTest::addColumn<int>("refresh");
        QTest::addColumn<int>("refreshItem");
        // Refresh 0 and 75 both show item 3, which reads "@ 60 Hz" in refreshListChecksTheClock.
        // 0x0118 has 0x18 = 24 in its low byte, so it shows item 0 (24 Hz).
        QTest::newRow("VGA 9, refresh 0") << 9 << 0 << 0 << 3;
        QTest::newRow("VGA 16, refresh 75") << 16 << 5 << 75 << 3;
        QTest::newRow("VGA 4, refresh 120") << 4 << 2 << 120 << 5;
        QTest::newRow("VGA 3, refresh 24 in the low byte") << 3 << 1 << 0x0118 << 0;
    }
    void storedValuesShown()
    {
        QFETCH(int, vgaPreset);
        QFETCH(int, vgaItem);
        QFETCH(int, refresh);
        QFETCH(int, refreshItem);
        GuiHarness h;
        SettingsStore& st = h.session().store;
        st.modelFlags = 0x24;
        h.main().front().applyModelLayout();
        st.edid[0].entry[3].preset = uint8_t(vgaPreset);
        h.showPage(MainWindow::EdidPageIdx);
        QCOMPARE(h.find<QComboBox>("CBEIDID4M")->currentIndex(), vgaItem);
        // The model changes to 0x01 for its refresh list. The layout is applied again and onShow
        // is called directly to refresh the page.
        st.modelFlags = 0x01;
        st.edid[0].entry[0].refresh = uint16_t(refresh);
        h.main().front().applyModelLayout();
        h.main().page(MainWindow::EdidPageIdx)->onShow();
        QCOMPARE(h.find<QComboBox>("CBEDIDVSync1")->currentIndex(), refreshItem);
        // Showing the value does not rewrite it: 0x0118 stays stored whole.
        QCOMPARE(int(st.edid[0].entry[0].refresh), refresh);
    }

    // A hidden group shares its entry with a shown one of wider range: the
    // refresh must not cut the stored value down to the hidden bar's range.
    void hiddenGroupKeepsStoredSize()
    {
        GuiHarness h;
        SettingsStore& st = h.session().store;
        st.modelFlags = 0x14;
        h.main().front().applyModelLayout();
        // Entries 2 and 3 both hold 4080. One of them sits behind a group that the 0x14 layout
        // hides.
        for (int e : {2, 3}) {
            st.edid[0].entry[e].width = 4080;
            st.edid[0].entry[e].height = 2160;
        }
        h.showPage(MainWindow::EdidPageIdx);
        // Both labels and both stored widths keep 4080 after the page is shown.
        QCOMPARE(h.find<QLabel>("STEW3")->text(), QStringLiteral("4080"));
        QCOMPARE(h.find<QLabel>("STEW4")->text(), QStringLiteral("4080"));
        QCOMPARE(int(st.edid[0].entry[2].width), 4080);
        QCOMPARE(int(st.edid[0].entry[3].width), 4080);
    }

    // Showing the page, choosing windows and the model layout send nothing.
    void refreshSendsNothing()
    {
        BoxRig r([](BoxSim& s) {
            s.setModelFlags(0x24);
            // A width of 1000 is below the bars' minimum, so the bar clamps it on show.
            fillEdid(s.store(), 1000, 700, 75, 16);  // below the bars' minimum: clamped on show
        });
        QVERIFY(r.settled());
        r.h.showPage(MainWindow::EdidPageIdx);
        QVERIFY(r.h.selectWindow(1));
        QVERIFY(r.h.selectWindow(0));
        QVERIFY(r.settled());
        // Showing the page and switching windows sent no setting packet.
        QCOMPARE(r.settings(), QList<QByteArray>{});
        // The bars' write-back of a clamped position is the page's own rule.
        QCOMPARE(int(r.s().store.edid[0].entry[1].width), 1024);
        // Preset 16 shows as item 16, and the custom bar is enabled for it.
        QCOMPARE(r.h.find<QComboBox>("CBEIDID1")->currentIndex(), 16);
        QVERIFY(r.h.find<ScrollBar>("SBEDID_W1")->isEnabled());
    }
};

QTEST_MAIN(TestEdidPage)
#include "test_edid_page.moc"
