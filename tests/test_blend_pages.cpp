// The Blend 1 and Blend 2 pages against the simulated box over TCP: the edge
// width rule, the texts of the gamma bars, the reset chains (one command per
// reply), the page entry with the marker, the zone and point codes, the
// picture's selection, and the model layout of the multi-window and blend pages.
#include "support/PageRig.h"

#include "ui/Widgets.h"
#include "pages/Blend1Page.h"
#include "pages/Blend2Page.h"
#include "pages/BlendView.h"
#include "protocol/Tunables.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace mx;
using namespace mx::test;

namespace {

// Upper bound for waiting until the page's dialogue with the box has ended after a reset chain is
// cut short.
constexpr int kWaitMsBlend = 10000;
constexpr uint8_t kFullHd = 3;   // output timing code of 1920 x 1080 in every table
constexpr uint8_t kUxga = 8;     // 1600 x 1200 (classes 0x10 and 0x40)

// Returns the setup that the rig applies to the simulated box: model flags and code first, then
// 1920 x 1080 output on every window, then `tweak`. Because `tweak` runs last it may override the
// timing of a window, as edgeRule does with the 1600 x 1200 row.
std::function<void(BoxSim&)> box(uint8_t flags, const std::function<void(SettingsStore&)>& tweak = {},
                                 const QByteArray& modelCode = QByteArray("MVX-4000"))
{
    return [=](BoxSim& b) {
        b.setModelFlags(flags);
        b.setModelCode(modelCode);
        for (WindowSettingsRec& ws : b.store().window)
            ws.outputTiming = kFullHd;
        if (tweak)
            tweak(b.store());
    };
}

// Reads whether the simulated box shows the blend marker of window `w`, by running a lambda
// through `sim.run` and handing back what it wrote into the local flag.
bool markerShown(SimThread& sim, int w)
{
    bool shown = false;
    sim.run([&](BoxSim& b) { shown = b.blendMarkerShown(w); });
    return shown;
}

// Reads the simulated box's edge blending switch in the same way as markerShown.
bool blendingOn(SimThread& sim)
{
    bool on = false;
    sim.run([&](BoxSim& b) { on = b.edgeBlending(); });
    return on;
}

// Packets with code 0x6100 are the setting commands that `describe` and `settingPacket` render as
// mnemonic, sign and three digits; the tests filter the wire with this to ignore every other kind
// of packet.
bool isSetting(const QByteArray& p)
{
    return codeOf(p) == 0x6100;
}

} // namespace

class TestBlendPages : public QObject {
    Q_OBJECT
private slots:
    // Shortened timings keep each case fast.
    void init() { GuiHarness::quickTimings(); }
    // Resets the tunables after each case, so the shorter reply bound set in
    // silentBoxEndsResetChain does not carry over into the next one.
    void cleanup() { tunables() = Tunables(); }

    void edgeRule_data();
    void edgeRule();
    void refreshLowersWidths();
    void barTexts_data();
    void barTexts();
    void resetChains_data();
    void resetChains();
    void silentBoxEndsResetChain();
    void entryAndMarker();
    void offsetAndPoints_data();
    void offsetAndPoints();
    void zoneSelectionShowsStoredZone();
    void pictureSelects();
    void pointTexts();
    void pictureShowsBothOutlines();
    void farPointsKeptInView();
    void modelLayout_data();
    void modelLayout();
};

// Each row drags one edge bar against a stored opposite width. The rows show the rule: an edge may
// take at most the output size minus the opposite edge, and a width under 50 is stored as 0 while
// the bar rests at 49. For example, left 1200 against right 1000 on 1920 pixels gives 1920 - 1000
// = 920, and bottom against 1050 on 1080 lines leaves 30, so it is stored as 0.
void TestBlendPages::edgeRule_data()
{
    QTest::addColumn<int>("timing");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("opposite");  // stored width of the opposite edge
    QTest::addColumn<int>("drag");
    QTest::addColumn<int>("position");  // where the bar ends up
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("mnemonic");

    QTest::newRow("left 1200 against right 1000") << int(kFullHd) << "SBEdgeLeft" << 1000 << 1200 << 920 << 920 << "LEB";
    QTest::newRow("left against right 1920: off") << int(kFullHd) << "SBEdgeLeft" << 1920 << 300 << 49 << 0 << "LEB";
    QTest::newRow("left at 49 is off") << int(kFullHd) << "SBEdgeLeft" << 0 << 49 << 49 << 0 << "LEB";
    QTest::newRow("left at 50") << int(kFullHd) << "SBEdgeLeft" << 0 << 50 << 50 << 50 << "LEB";
    QTest::newRow("right that just fits") << int(kFullHd) << "SBEdgeRight" << 920 << 1000 << 1000 << 1000 << "REB";
    QTest::newRow("top 700 against bottom 500") << int(kFullHd) << "SBEdgeTop" << 500 << 700 << 580 << 580 << "TEB";
    QTest::newRow("bottom: 30 left over is off") << int(kFullHd) << "SBEdgeBottom" << 1050 << 600 << 49 << 0 << "BEB";
    QTest::newRow("top on a 1200-line output") << int(kUxga) << "SBEdgeTop" << 200 << 1100 << 1000 << 1000 << "TEB";
}

void TestBlendPages::edgeRule()
{
    QFETCH(int, timing);
    QFETCH(QString, bar);
    QFETCH(int, opposite);
    QFETCH(int, drag);
    QFETCH(int, position);
    QFETCH(int, stored);
    QFETCH(QString, mnemonic);
    // Indices 0-3 are left, right, top and bottom, so `edge ^ 1` picks the opposite edge: 0 and 1
    // swap, and so do 2 and 3.
    const int edge = QStringList{"SBEdgeLeft", "SBEdgeRight", "SBEdgeTop", "SBEdgeBottom"}.indexOf(bar);
    PageRig r(box(0x14, [=](SettingsStore& st) {
        st.window[0].outputTiming = uint8_t(timing);
        st.blendEdges[0].width[edge ^ 1] = uint16_t(opposite);
    }));
    QVERIFY(r.open(MainWindow::Blend1PageIdx));

    // The drag may push the bar past the allowed width; `position` is where the page moves it back
    // to.
    QVERIFY(r.h.dragScrollBar(bar, drag));
    QCOMPARE(r.bar(qPrintable(bar))->value(), position);
    // The label's name comes from swapping the bar's "SB" prefix for "ST" and adding "Val", so
    // "SBEdgeLeft" becomes "STEdgeLeftVal". `replace` changes `bar` in place, and `bar` is not
    // used again afterwards.
    QCOMPARE(r.text(qPrintable(bar.replace(0, 2, QStringLiteral("ST")) + QStringLiteral("Val"))), QString::number(stored));
    QCOMPARE(int(r.h.session().store.blendEdges[0].width[edge]), stored);
    // Only the dragged edge changes; the opposite width stays as the box reported it.
    QCOMPARE(int(r.h.session().store.blendEdges[0].width[edge ^ 1]), opposite);
    const QList<QByteArray> wire = r.onWire(isSetting);
    // One drag sends exactly one setting, carrying the stored width rather than the raw bar value.
    QCOMPARE(wire.size(), 1);
    QCOMPARE(wire[0], settingPacket(qPrintable(mnemonic), stored));
    QCOMPARE(int(r.sim.store().blendEdges[0].width[edge]), stored);
}

void TestBlendPages::refreshLowersWidths()
{
    // The box reports widths that no longer fit a smaller output: the page
    // writes the fitting width back, and sends nothing.
    PageRig r(box(0x14, [](SettingsStore& st) {
        // With the default 1920-pixel output, a left width of 1500 and a right width of 1000 add
        // up to 2500, which does not fit. The page lowers the left width to 1920 - 1000 = 920.
        st.blendEdges[0].width[0] = 1500;
        st.blendEdges[0].width[1] = 1000;
    }));
    QVERIFY(r.h.connectLocal(r.sim.port()));
    QSignalSpy sent(&r.h.session(), &Session::packetSent);
    r.h.showPage(MainWindow::Blend1PageIdx);
    QVERIFY(r.idle());
    QCOMPARE(int(r.h.session().store.blendEdges[0].width[0]), 920);
    QCOMPARE(int(r.h.session().store.blendEdges[0].width[1]), 1000);
    QCOMPARE(r.text("STEdgeLeftVal"), QStringLiteral("920"));
    for (const auto& args : sent)
        QVERIFY(!isSetting(args.at(0).toByteArray()) || settingBytes(args.at(0).toByteArray()).startsWith("s00EBC"));
}

void TestBlendPages::barTexts_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("drag");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");  // the setting's seven characters

    // The transition bar moves in steps of 10, so 227 lands on 220 and 95 on 90. Its text is the
    // value divided by 100. The bias keeps single units, so 221 reads "2.21". The shift text is
    // the bar value minus 300: 200 reads -100 and 800 reads 500.
    QTest::newRow("transition 227 rounds down") << "SCGammaTransR" << 227 << 220 << "2.2" << "EBR+220";
    QTest::newRow("transition 300") << "SCGammaTransG" << 300 << 300 << "3.0" << "EBG+300";
    QTest::newRow("transition 90") << "SCGammaTransB" << 95 << 90 << "0.9" << "EBB+090";
    QTest::newRow("bias 250") << "SCBias" << 250 << 250 << "2.5" << "EBL+250";
    QTest::newRow("bias 221") << "SCBias" << 221 << 221 << "2.21" << "EBL+221";
    QTest::newRow("bias 90") << "SCBias" << 90 << 90 << "0.9" << "EBL+090";
    QTest::newRow("shift 200") << "SBEdgeLeftShift" << 200 << 200 << "-100" << "EFL-100";
    QTest::newRow("shift 800") << "SBEdgeBottomShift" << 800 << 800 << "500" << "EFB+500";
    QTest::newRow("gamma gain") << "SCGammaGainG" << 77 << 77 << "77" << "GGG+077";
    QTest::newRow("colour gain") << "SBColorGainB" << 0 << 0 << "0" << "EGB+000";
    QTest::newRow("colour offset") << "SBColorOffsetR" << 100 << 100 << "100" << "EOR+100";
}

void TestBlendPages::barTexts()
{
    QFETCH(QString, bar);
    QFETCH(int, drag);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    PageRig r(box(0x22));
    QVERIFY(r.open(MainWindow::Blend1PageIdx));
    QVERIFY(r.h.dragScrollBar(bar, drag));
    QCOMPARE(r.bar(qPrintable(bar))->value(), position);
    QString textName = bar;
    textName.replace(0, 2, QStringLiteral("ST"));
    QCOMPARE(r.text(qPrintable(textName + QStringLiteral("Val"))), text);
    const QList<QByteArray> wire = r.onWire(isSetting);
    QCOMPARE(wire.size(), 1);
    QCOMPARE(describe(wire[0]), sent);
}

void TestBlendPages::resetChains_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("edges") << "BtnEdgeReset" << QStringList{"LEB+000", "REB+000", "TEB+000", "BEB+000"};
    QTest::newRow("shifts") << "BtnShiftRst" << QStringList{"EFL+000", "EFR+000", "EFT+000", "EFB+000"};
    QTest::newRow("transition") << "BtnGammaTransReset" << QStringList{"EBR+220", "EBG+220", "EBB+220"};
    QTest::newRow("gamma gain") << "BtnGammaGainReset" << QStringList{"GGR+050", "GGG+050", "GGB+050"};
    QTest::newRow("offset") << "BtnBtnGammaBiasReset" << QStringList{"EBL+220"};
    QTest::newRow("colour gain") << "BTNColorGainReset" << QStringList{"EGR+050", "EGG+050", "EGB+050"};
    QTest::newRow("colour offset") << "BTNColorBiasReset" << QStringList{"EOR+050", "EOG+050", "EOB+050"};
}

void TestBlendPages::resetChains()
{
    QFETCH(QString, button);
    QFETCH(QStringList, sent);
    // Every value away from its default, on the box and in the tool.
    PageRig r(box(0x14, [](SettingsStore& st) {
        // Widths 100-103, shifts 400-403, transitions 150, and colour groups 10-12 per channel put
        // every value away from the defaults that the rows of resetChains_data expect on the wire.
        BlendEdgesRec& e = st.blendEdges[0];
        BlendColourRec& c = st.blendColour[0];
        for (int i = 0; i < 4; ++i) {
            e.width[i] = uint16_t(100 + i);
            e.shift[i] = uint16_t(400 + i);
        }
        for (int i = 0; i < 3; ++i) {
            c.transition[i] = 150;
            c.gammaGain[i] = c.colourGain[i] = c.colourOffset[i] = uint8_t(10 + i);
        }
        c.bias = 99;
    }));
    // The box answers slowly: a chain that did not wait for each reply
    // would have all its commands out before the first answer.
    r.sim.run([](BoxSim& b) {
        BoxSim::Faults f;
        f.delayMs = 30;
        b.setFaults(f);
    });
    QVERIFY(r.open(MainWindow::Blend1PageIdx));
    Session& s = r.h.session();
    QStringList events;
    // Both connections log into one list in the order the signals fire. That order is what shows
    // one command per reply.
    QObject::connect(&s, &Session::packetSent, &r.h.main(), [&](const QByteArray& p) {
        if (isSetting(p))
            events << describe(p);
    });
    QObject::connect(&s, &Session::packetArrived, &r.h.main(), [&] { events << QStringLiteral("reply"); });

    QVERIFY(r.h.click(button));
    QVERIFY(r.idle());
    // A step of 0 means the page's dialogue is over once the chain has ended.
    QCOMPARE(s.dialogueStep, 0u);

    QStringList expected;
    // Expected log: each mnemonic of the row followed directly by one "reply".
    for (const QString& m : sent)
        expected << m << QStringLiteral("reply");
    QCOMPARE(events, expected);
    // The defaults are in the tool, on the bars and in the box.
    const SettingsStore box = r.sim.store();
    for (const SettingsStore* st : std::initializer_list<const SettingsStore*>{&s.store, &box}) {
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&st->blendEdges[0]), 16),
                 QByteArray(reinterpret_cast<const char*>(&s.store.blendEdges[0]), 16));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&st->blendColour[0]), 16),
                 QByteArray(reinterpret_cast<const char*>(&s.store.blendColour[0]), 16));
    }
    if (button == QLatin1String("BtnEdgeReset")) {
        // After the edge reset the top edge is off, which the bar shows as 49 and the label as 0,
        // as in the edgeRule rows.
        QCOMPARE(r.bar("SBEdgeTop")->value(), 49);
        QCOMPARE(r.text("STEdgeTopVal"), QStringLiteral("0"));
        QCOMPARE(int(s.store.blendEdges[0].width[3]), 0);
    } else if (button == QLatin1String("BtnGammaTransReset")) {
        QCOMPARE(r.text("STGammaTransBVal"), QStringLiteral("2.2"));
        QCOMPARE(int(box.blendColour[0].transition[2]), 220);
    } else if (button == QLatin1String("BtnBtnGammaBiasReset")) {
        QCOMPARE(r.text("STBiasVal"), QStringLiteral("2.2"));
        // Red colour gain keeps the 10 that the setup gave it (10 + 0), so the bias reset touches
        // only the bias.
        QCOMPARE(int(s.store.blendColour[0].colourGain[0]), 10);  // the other groups stay
    } else if (button == QLatin1String("BTNColorBiasReset")) {
        QCOMPARE(int(box.blendColour[0].colourOffset[2]), 50);
        // Blue colour gain keeps its 12 (10 + 2) while the colour offsets return to 50.
        QCOMPARE(int(box.blendColour[0].colourGain[2]), 12);
    }
}

void TestBlendPages::silentBoxEndsResetChain()
{
    // A shorter reply bound lets the unanswered second command of the chain time out well inside
    // kWaitMsBlend.
    tunables().replyBoundMs = 400;
    PageRig r(box(0x14));
    QVERIFY(r.open(MainWindow::Blend1PageIdx));
    r.sim.run([](BoxSim& b) {
        BoxSim::Faults f;
        f.noAnswerAfter = 1;  // the first command of the chain is answered, then silence
        b.setFaults(f);
    });
    Session& s = r.h.session();
    QVERIFY(r.h.click(QStringLiteral("BtnEdgeReset")));
    QVERIFY(s.waitUntil([&s] { return s.dialogueStep == 0; }, kWaitMsBlend));
    // The short pause gives a third command time to reach the box's log if the chain had gone on,
    // before the log is read.
    QTest::qWait(200);
    QStringList wire;
    for (const QByteArray& p : r.sim.received())
        wire << describe(p);
    // LEB is answered; REB gets no answer, and the chain ends there without sending TEB or BEB.
    QCOMPARE(wire, (QStringList{"LEB+000", "REB+000"}));
    // Exactly one message tells the user about the missing reply, and the window stays enabled.
    QCOMPARE(r.h.messages.size(), 1);
    QVERIFY(r.h.main().isEnabled());
    // The defaults are kept; the page goes on working.
    QCOMPARE(int(s.store.blendEdges[0].width[3]), 0);
    QVERIFY(r.h.dragScrollBar(QStringLiteral("SCBias"), 230));
    QCOMPARE(r.text("STBiasVal"), QStringLiteral("2.3"));
}

void TestBlendPages::entryAndMarker()
{
    PageRig r(box(0x14));
    QVERIFY(r.open(MainWindow::PicturePageIdx, 1));
    Session& s = r.h.session();
    // The marker wish is set in the tool's store for window 1 before the Blend 1 page is entered,
    // and the page's checkbox follows it.
    s.store.tool[1].blendMarker = 1;
    r.h.showPage(MainWindow::Blend1PageIdx);
    QVERIFY(r.idle());
    QVERIFY(r.h.find<QCheckBox>(QStringLiteral("BlendMarkerEn"))->isChecked());

    // Test pattern off, warp cursor off, blending on, the window's marker.
    const QList<QByteArray> wire = r.sim.received();
    QCOMPARE(wire.size(), 4);
    QCOMPARE(wire[0], packet(0x6201, {0xA5, 0}));
    QCOMPARE(wire[1], packet(0x6200, {0xA0, 2, 0xFF, 0xFF}));
    QCOMPARE(settingBytes(wire[2]), QByteArray("s00EBC+001\r\n"));
    QCOMPARE(wire[3], packet(0x6120, {1, 4, 1, 0, 0xAE, 2, 1, 0}));
    QVERIFY(blendingOn(r.sim));
    QVERIFY(markerShown(r.sim, 1));

    r.sim.clearLog();
    QVERIFY(r.h.click(QStringLiteral("BlendMarkerEn")));
    // Switching the marker off sends the same 0x6120 packet as on entry, except that its seventh
    // listed value is now 0.
    QCOMPARE(r.onWire(0x6120).value(0), packet(0x6120, {1, 4, 1, 0, 0xAE, 2, 0, 0}));
    QCOMPARE(int(s.store.tool[1].blendMarker), 0);
    QVERIFY(!markerShown(r.sim, 1));

    // Another page switches the marker off on the box, the tool keeps the wish.
    r.h.click(QStringLiteral("BlendMarkerEn"));
    QVERIFY(r.idle());
    r.h.showPage(MainWindow::Blend2PageIdx);
    QVERIFY(r.idle());
    QVERIFY(!markerShown(r.sim, 1));
    QCOMPARE(int(s.store.tool[1].blendMarker), 1);
}

void TestBlendPages::offsetAndPoints_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");

    // The 16-bit values go out low byte first: 1800 is 0x0708 and gives 0x08, 0x07; 901 is 0x0385
    // and gives 0x85, 0x03.
    QTest::newRow("centre zone, green 40") << "RBOffset4" << "SBOffsetG" << 40
                                           << packet(0x6210, {0xAF, 2, 78, 1, 40, 0});
    QTest::newRow("top-left zone, red 255") << "RBOffset0" << "SBOffsetR" << 255
                                            << packet(0x6210, {0xAF, 2, 0, 0, 255, 0});
    QTest::newRow("bottom-right zone, blue 7") << "RBOffset8" << "SBOffsetB" << 7
                                               << packet(0x6210, {0xAF, 2, 152, 2, 7, 0});
    QTest::newRow("corner right, x 0") << "RBCorner4" << "SBCornerX" << 0 << packet(0x6211, {0xB0, 2, 84, 0, 0, 0});
    QTest::newRow("corner bottom-right, y 1800") << "RBCorner7" << "SBCornerY" << 1800
                                                 << packet(0x6211, {0xB0, 2, 152, 1, 0x08, 0x07});
    QTest::newRow("mask bottom, y 901") << "RBMask6" << "SBMaskY" << 901 << packet(0x6212, {0xB1, 2, 144, 1, 0x85, 0x03});
    QTest::newRow("mask left, x 1800") << "RBMask3" << "SBMaskX" << 1800 << packet(0x6212, {0xB1, 2, 68, 0, 0x08, 0x07});
}

void TestBlendPages::offsetAndPoints()
{
    QFETCH(QString, radio);
    QFETCH(QString, bar);
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    PageRig r(box(0x14));
    QVERIFY(r.open(MainWindow::Blend2PageIdx));
    QSignalSpy sent(&r.h.session(), &Session::packetSent);
    QVERIFY(r.h.click(radio));
    // Choosing a zone or point with its radio button only changes what the bars edit; nothing goes
    // out until a bar moves.
    QCOMPARE(sent.size(), 0);  // choosing sends nothing
    QVERIFY(r.h.dragScrollBar(bar, value));
    const uint32_t code = codeOf(expected);
    const QList<QByteArray> wire = r.onWire(code);
    QCOMPARE(wire.size(), 1);
    QCOMPARE(wire[0], expected);

    // The radio button's last digit is the zone or point number that the page shows, for example 4
    // in "RBOffset4".
    const int tag = radio.right(1).toInt();
    const SettingsStore box = r.sim.store();
    for (const SettingsStore* st : std::initializer_list<const SettingsStore*>{&r.h.session().store, &box}) {
        if (code == 0x6210) {
            // Maps the zone number shown to the index stored in `zone`. Top-left (0) is stored as
            // zone 5, and the centre (4) as zone 0.
            static const int stored[9] = {5, 3, 6, 1, 0, 2, 7, 4, 8};
            // Byte 11 of the expected packet holds the fourth value listed in the rows: the
            // channel 0-2 for offsets, and 0 for x or 1 for y for corner and mask points.
            QCOMPARE(int(st->blendOffset[0].zone[stored[tag]][int(byteOf(expected, 11))]), value);
        } else {
            const Point16& pt = code == 0x6211 ? st->blendCorners[0][tag] : st->edgeMask[0][tag];
            QCOMPARE(int(byteOf(expected, 11) ? pt.y : pt.x), value);
        }
    }
}

void TestBlendPages::zoneSelectionShowsStoredZone()
{
    PageRig r(box(0x14, [](SettingsStore& st) {
        for (int z = 0; z < 9; ++z)
            for (int c = 0; c < 3; ++c)
                st.blendOffset[0].zone[z][c] = uint8_t(10 * z + c);
        // Offset values are 10 * zone + channel, so stored zone 5 reads 50, 51 and 52 for red,
        // green and blue.
        st.blendCorners[0][2] = {100, 1700};
        st.edgeMask[0][5] = {0, 1800};
    }));
    QVERIFY(r.open(MainWindow::Blend2PageIdx));
    QVERIFY(r.h.click(QStringLiteral("RBOffset0")));  // top-left: stored zone 5
    QCOMPARE(r.bar("SBOffsetR")->value(), 50);
    QCOMPARE(r.bar("SBOffsetB")->value(), 52);
    QCOMPARE(r.text("STOffsetGVal"), QStringLiteral("51"));
    QVERIFY(r.h.click(QStringLiteral("RBCorner2")));
    // Corner x is shown relative to 1200 and y relative to 900: (100, 1700) reads -1100 and 800.
    // Mask points are shown relative to 900 on both axes, so (0, 1800) reads -900 and 900.
    QCOMPARE(r.text("STCornerXVal"), QStringLiteral("-1100"));
    QCOMPARE(r.text("STCornerYVal"), QStringLiteral("800"));
    QVERIFY(r.h.click(QStringLiteral("RBMask5")));
    QCOMPARE(r.text("STMaskX"), QStringLiteral("-900"));
    QCOMPARE(r.text("STMaskY"), QStringLiteral("900"));

    // Each window keeps its own choice; coming back shows it again.
    QVERIFY(r.h.selectWindow(1));
    QVERIFY(r.h.find<QRadioButton>(QStringLiteral("RBOffset0"))->isChecked());
    // A window not yet visited starts with zone 0 chosen, and choosing zone 8 there leaves the
    // choices of window 0 as they were.
    QCOMPARE(int(r.h.session().store.tool[1].offsetZoneSel), 0);
    QVERIFY(r.h.click(QStringLiteral("RBOffset8")));
    QVERIFY(r.h.selectWindow(0));
    QVERIFY(r.h.find<QRadioButton>(QStringLiteral("RBOffset0"))->isChecked());
    QVERIFY(r.h.find<QRadioButton>(QStringLiteral("RBMask5"))->isChecked());
    QCOMPARE(r.bar("SBOffsetR")->value(), 50);
}

void TestBlendPages::pictureSelects()
{
    // No simulated box is used here. The model flags and the timing go straight into the session's
    // store, and `applyModelLayout` lays out the pages from them.
    GuiHarness h;
    h.session().store.setModelFlags(0x14);
    h.session().store.window[0].outputTiming = kFullHd;
    h.session().applyModelLayout();
    h.showPage(MainWindow::Blend2PageIdx);
    auto* page = qobject_cast<Blend2Page*>(h.main().page(MainWindow::Blend2PageIdx));
    BlendView* view = page->view();
    // The middle of the picture is the centre zone; a click there chooses it.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->pictureRect().center().toPoint());
    QVERIFY(h.find<QRadioButton>(QStringLiteral("RBOffset4"))->isChecked());
    QCOMPARE(int(h.session().store.tool[0].offsetZoneSel), 4);
}

void TestBlendPages::pointTexts()
{
    GuiHarness h;
    h.showPage(MainWindow::Blend2PageIdx);
    // Bars are set directly while offline. Corner x 0 reads -1200 against a maximum of 2400, and
    // mask y 1800 reads 900 against a maximum of 1800.
    h.find<ScrollBar>(QStringLiteral("SBCornerX"))->setValue(0);
    h.find<ScrollBar>(QStringLiteral("SBMaskY"))->setValue(1800);
    QCOMPARE(h.find<QLabel>(QStringLiteral("STCornerXVal"))->text(), QStringLiteral("-1200"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("STMaskY"))->text(), QStringLiteral("900"));
    QCOMPARE(h.find<ScrollBar>(QStringLiteral("SBCornerX"))->maximum(), 2400);
    QCOMPARE(h.find<ScrollBar>(QStringLiteral("SBCornerY"))->maximum(), 1800);
}

// Pixels of the view's picture close to colour c.
int pixelsNear(const QImage& image, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 40)
                ++n;
        }
    return n;
}

void TestBlendPages::pictureShowsBothOutlines()
{
    // At the defaults the corner and mask points all lie on the border:
    // both outlines and both kinds of handle are to be seen.
    PageRig r(box(0x14));
    QVERIFY(r.open(MainWindow::Blend2PageIdx));
    BlendView* view = qobject_cast<Blend2Page*>(r.h.main().page(MainWindow::Blend2PageIdx))->view();
    const QImage image = view->grab().toImage();
    // More than 20 near-matching pixels is taken as proof that the outline in that colour is
    // drawn.
    QVERIFY2(pixelsNear(image, QColor(0xF0, 0x8A, 0x24)) > 20, "no corner outline to be seen");
    QVERIFY2(pixelsNear(image, QColor(0x3C, 0xD0, 0xC4)) > 20, "no mask outline to be seen");
}

void TestBlendPages::farPointsKeptInView()
{
    // A mask point far above the picture is drawn at the view's edge and
    // marked as lying beyond; one in its place is drawn where it is.
    PageRig r(box(0x14, [](SettingsStore& st) { st.edgeMask[0][0].y = 0; }));
    QVERIFY(r.open(MainWindow::Blend2PageIdx));
    BlendView* view = qobject_cast<Blend2Page*>(r.h.main().page(MainWindow::Blend2PageIdx))->view();
    bool outside = false;
    // `outside` reports whether the point had to be drawn somewhere other than its true place.
    const QPointF far = view->drawnPosition(BlendView::Mask, 0, &outside);
    QVERIFY(outside);
    QVERIFY(QRectF(view->rect()).contains(far));
    QVERIFY(far.y() < view->pictureRect().top());
    // Only the y is clamped to the view: the far point keeps the picture's left x.
    QVERIFY(qAbs(far.x() - view->pictureRect().left()) < 1);
    const QPointF near = view->drawnPosition(BlendView::Mask, 7, &outside);
    QVERIFY(!outside);
    // Mask point 7, left at its default, is drawn exactly on the picture's bottom-right corner.
    QCOMPARE(near, view->pictureRect().bottomRight());
    // A click on the drawn point picks it.
    QTest::mouseClick(view, Qt::LeftButton, {}, far.toPoint());
    QVERIFY(r.h.find<QRadioButton>(QStringLiteral("RBMask0"))->isChecked());
}

void TestBlendPages::modelLayout_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("modelCode");
    QTest::addColumn<bool>("pip");        // pages 2 and 3
    QTest::addColumn<bool>("pipColour");  // GBPIPColor and the shift buttons
    QTest::addColumn<bool>("blend1");
    QTest::addColumn<bool>("blend2");
    QTest::addColumn<bool>("offsetCorner");
    QTest::addColumn<QString>("page7");
    QTest::addColumn<int>("overlapMax");

    // Model codes with "L" in place of the dash hide Blend 1 and the offset and corner groups.
    // They also rename the Blend 2 tab "Warp Adjust 2". The flag classes 0x20 and 0x80 give an
    // overlap maximum of 3600 instead of 5120.
    QTest::newRow("class 0x10") << 0x14 << QByteArray("MVX-4000") << true << true << true << true << true << "Blend 2" << 5120;
    QTest::newRow("class 0x10, L") << 0x14 << QByteArray("MVXL400") << true << true << false << true << false
                                   << "Warp Adjust 2" << 5120;
    QTest::newRow("class 0x20") << 0x22 << QByteArray("MVX-2000") << true << false << true << true << true << "Blend 2"
                                << 3600;
    QTest::newRow("class 0x40") << 0x41 << QByteArray("MVXL100") << true << true << false << false << true << "Blend 2"
                                << 5120;
    QTest::newRow("class 0x80") << 0x82 << QByteArray("MVX-8000") << false << false << true << true << true << "Blend 2"
                                << 3600;
    QTest::newRow("class 0x80, L") << 0x82 << QByteArray("MVXL800") << false << false << false << true << false
                                   << "Warp Adjust 2" << 3600;
}

void TestBlendPages::modelLayout()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, modelCode);
    QFETCH(bool, pip);
    QFETCH(bool, pipColour);
    QFETCH(bool, blend1);
    QFETCH(bool, blend2);
    QFETCH(bool, offsetCorner);
    QFETCH(QString, page7);
    QFETCH(int, overlapMax);
    PageRig r(box(uint8_t(flags), {}, modelCode));
    QVERIFY(r.h.connectLocal(r.sim.port()));
    QTabWidget* pc = r.h.main().pageControl();
    QCOMPARE(pc->isTabVisible(MainWindow::PipPageIdx), pip);
    // The picture-in-picture page and the sub-window page are shown or hidden together.
    QCOMPARE(pc->isTabVisible(MainWindow::SubWinPageIdx), pip);
    QCOMPARE(pc->isTabVisible(MainWindow::Blend1PageIdx), blend1);
    QCOMPARE(pc->isTabVisible(MainWindow::Blend2PageIdx), blend2);
    QCOMPARE(pc->tabText(MainWindow::Blend2PageIdx), page7);
    for (const char* name : {"GBPIPColor", "BtnPShiftL", "BtnPShiftR", "BtnPShiftU", "BtnPShiftD"}) {
        QWidget* w = r.h.find<QWidget>(QLatin1String(name));
        // `isVisibleTo(parentWidget())` checks the widget's own hidden state, whatever tab happens
        // to be showing.
        QCOMPARE(w->isVisibleTo(w->parentWidget()), pipColour);
        QCOMPARE(w->isEnabled(), pipColour);
    }
    if (blend2) {
        for (const char* name : {"GBOffset", "GBCorner"}) {
            QWidget* w = r.h.find<QWidget>(QLatin1String(name));
            QCOMPARE(w->isVisibleTo(w->parentWidget()), offsetCorner);
        }
        // The edge mask is there on every model with the page.
        QWidget* mask = r.h.find<QWidget>(QStringLiteral("GBMask"));
        QVERIFY(mask->isVisibleTo(mask->parentWidget()));
    }
    // All four overlap bars share the same maximum for a model.
    for (const char* name : {"SBPIPOverlapL", "SBPIPOverlapR", "SBPIPOverlapT", "SBPIPOverlapB"})
        QCOMPARE(r.bar(name)->maximum(), overlapMax);
}

QTEST_MAIN(TestBlendPages)
#include "test_blend_pages.moc"
