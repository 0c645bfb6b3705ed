// The Picture page, driven in the real window against the simulated box on
// 127.0.0.1: what each control stores, what reaches the box, what a refresh
// shows, and that a refresh sends nothing.
#include "support/BoxRig.h"
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "ui/Widgets.h"
#include "pages/PicturePage.h"
#include "protocol/SettingCommand.h"
#include "protocol/Tunables.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// The window connected to a simulated box of one model.
struct Rig : mx::test::BoxRig {
    explicit Rig(uint8_t flags, const QByteArray& modelCode = {})
        : BoxRig([flags, modelCode](BoxSim& s) {
              s.setModelFlags(flags);
              if (!modelCode.isEmpty())
                  s.setModelCode(modelCode);
          })
    {
    }
    // Every code the box received, status requests included.
    QList<uint32_t> codes() const
    {
        QList<uint32_t> out;
        for (const QByteArray& p : sim.received())
            out << codeOf(p);
        return out;
    }
};

// A field of the active window's records: a PictureSettings offset, or
// WindowSettings offset + 100.
constexpr int kWin = 100;
uint8_t& storedField(Session& s, int field)
{
    const int w = s.store.active();
    return field >= kWin ? reinterpret_cast<uint8_t*>(&s.store.window[w])[field - kWin]
                         : reinterpret_cast<uint8_t*>(&s.store.picture[w])[field];
}

} // namespace

class TestPicturePage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void valueMaps();
    void dragSendsOnceAtTheEnd();
    void barStoresAndSends_data();
    void barStoresAndSends();
    void clickStoresAndSends_data();
    void clickStoresAndSends();
    void colourModeEnablesGains();
    void inputChange_data();
    void inputChange();
    void rotationRefresh_data();
    void rotationRefresh();
    void rotationClicks();
    void refreshSendsNothing_data();
    void refreshSendsNothing();
    void input3dRereadsWallAndPip();
    void modelLayout_data();
    void modelLayout();
    void offlineShowLeavesStep_data();
    void offlineShowLeavesStep();
    void startUpShowsTheStore();
    void troughClickMovesOneStep_data();
    void troughClickMovesOneStep();
};

// With no box attached the page starts from the store's defaults, so each control is compared with
// the record it shows. The sharpness label is the bar value times ten, and hue and saturation stay
// disabled because no signal has been reported.
void TestPicturePage::startUpShowsTheStore()
{
    // Before any box: the page shows the defaults of the store, and the
    // input list is the form's until a model labels it.
    GuiHarness h;
    const PictureSettingsRec& p = h.session().store.picture[0];
    QCOMPARE(h.find<ScrollBar>(QStringLiteral("SBXha"))->value(), int(p.sharpness));
    QCOMPARE(h.find<QLabel>(QStringLiteral("STXha"))->text(), QString::number(p.sharpness * 10));
    QCOMPARE(h.find<ScrollBar>(QStringLiteral("SBBri"))->value(), int(p.brightness));
    // No signal reported: hue and saturation cannot be changed.
    QVERIFY(!h.find<ScrollBar>(QStringLiteral("SBHUE"))->isEnabled());
    QVERIFY(!h.find<ScrollBar>(QStringLiteral("SBXat"))->isEnabled());
    auto* input = h.find<RadioGroup>(QStringLiteral("RGInput"));
    // The input list keeps the form's five labels until a model layout replaces them; modelLayout
    // checks the per-model lists.
    QCOMPARE(input->items(), (QStringList{QStringLiteral("HDMI 1"), QStringLiteral("HDMI 2"), QStringLiteral("HDMI 3"),
                                          QStringLiteral("DP 1"), QStringLiteral("DP 2")}));
    // No dialogue has started yet, so the session's step is still zero.
    QCOMPARE(h.session().dialogueStep, 0u);
}

// Each row names a bar, the three-letter mnemonic its setting carries, and the factor from bar
// value to sent value. A sharpness bar at 7 sends 70.
void TestPicturePage::troughClickMovesOneStep_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QByteArray>("mnemonic");
    QTest::addColumn<int>("scale");
    QTest::newRow("sharpness") << "SBXha" << QByteArray("XHA") << 10;
    QTest::newRow("brightness") << "SBBri" << QByteArray("BRI") << 1;
}

void TestPicturePage::troughClickMovesOneStep()
{
    // A form bar without a page step of its own moves by 1 per click in its trough.
    QFETCH(QString, bar);
    QFETCH(QByteArray, mnemonic);
    QFETCH(int, scale);
    // Flags 0x14 give the plain, unmapped layout; clear() is expected to leave the rig with no
    // received traffic before the click.
    Rig r(0x14);
    QVERIFY(r.clear());
    auto* b = r.h.find<ScrollBar>(bar);
    const int before = b->value();
    // If the bar were already at its maximum the click could not add one, so the test needs
    // headroom first.
    QVERIFY(before < b->maximum());
    // A point 26 pixels in from the right edge, at mid height, is taken to fall in the trough
    // beyond the handle rather than on it.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 26, b->height() / 2));
    QCOMPARE(b->value(), before + 1);
    QVERIFY(r.settled());
    // The single setting carries the new bar value times the row's scale. For sharpness at 5
    // before the click, the bar moves to 6 and the text carries 60.
    QCOMPARE(r.settings(), QList<QByteArray>{settingText(mnemonic.constData(), (before + 1) * scale)});
}

// QtTest calls this before every test function. Each test starts from default tunables, so a value
// changed in one test never leaks into the next.
void TestPicturePage::init()
{
    tunables() = Tunables();
    // A zero readout pace keeps the simulated exchange from waiting between steps.
    tunables().readoutPaceMs = 0;
    tunables().statusIntervalMs = 600000;  // no poll re-reads the store under a test
    tunables().holdShortMs = 300;
}

// Gain bars of the mapped models run 0..100 while the stored gain runs 0..255. The pairs fit
// rounding p × 2.55: 49 gives 124.95, so 125, and 51 gives 130.05, so 131.
void TestPicturePage::valueMaps()
{
    const int gains[][2] = {{0, 0}, {1, 3}, {49, 125}, {50, 128}, {51, 131}, {99, 252}, {100, 255}};
    for (const auto& g : gains)
        QCOMPARE(positionToGain(g[0]), g[1]);
    // The reverse map lands back on the same bar positions for the ends and the middle.
    QCOMPARE(gainToPosition(255), 100);
    QCOMPARE(gainToPosition(128), 50);
    QCOMPARE(gainToPosition(0), 0);
    // A position beyond the bar of the mapped models never wraps the byte.
    QCOMPARE(positionToGain(255), 255);

    // For flags 0x24 and 0x84, box code c is shown as item mapped[c]. Code 0 appears as item 3 and
    // code 2 as item 0.
    const int mapped[4] = {3, 1, 0, 2};
    for (uint8_t flags : {uint8_t(0x24), uint8_t(0x84)}) {
        for (int c = 0; c < 4; ++c)
            QCOMPARE(inputCodeMap(flags, c), mapped[c]);
        // The code kept for an item shows that item again.
        for (int item = 0; item < 4; ++item)
            QCOMPARE(inputCodeMap(flags, inputCodeForItem(flags, item)), item);
        // A code outside the four-entry map passes through unchanged.
        QCOMPARE(inputCodeMap(flags, 7), 7);
    }
    // Flags 0x14 and 0x41 use the identity map in both directions for the first six codes.
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(inputCodeMap(0x14, c), c);
        QCOMPARE(inputCodeForItem(0x41, c), c);
    }
}

// While the slider is held down, each position updates the label and the store but sends nothing.
// Releasing it sends one setting with the final value.
void TestPicturePage::dragSendsOnceAtTheEnd()
{
    Rig r(0x14);
    QVERIFY(r.clear());
    auto* bar = r.h.find<ScrollBar>("SBBri");
    auto* text = r.h.find<QLabel>("STBri");
    // 50 is the brightness the simulated box reports after clear(); the drag below starts one step
    // above it.
    QCOMPARE(bar->value(), 50);

    bar->setSliderDown(true);
    for (int v = 51; v <= 80; ++v) {
        bar->setSliderPosition(v);
        QCOMPARE(text->text(), QString::number(v));
        QCOMPARE(int(r.s().store.picture[0].brightness), v);
    }
    // Releasing the handle ends the scroll, and only then does the setting go out.
    bar->setSliderDown(false);
    QVERIFY(r.settled());
    // A setting's wire text is "s00", the mnemonic, a sign, three digits and CR LF.
    QCOMPARE(r.settings(), QList<QByteArray>{"s00BRI+080\r\n"});

    // Each key step ends its own scroll.
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Right);
    QVERIFY(r.settled());
    QCOMPARE(r.settings(), (QList<QByteArray>{"s00BRI+080\r\n", "s00BRI+081\r\n", "s00BRI+082\r\n"}));
    // The simulated box's own store shows that the last setting arrived and was applied.
    QCOMPARE(r.sim.store().picture[0].brightness, uint8_t(82));
}

// field is a storedField offset and stored is the byte expected there. For mapped models the wire
// carries the bar position while the store keeps the gain.
void TestPicturePage::barStoresAndSends_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("modelCode");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("stored");
    QTest::newRow("brightness") << 0x14 << QByteArray() << "SBBri" << 80 << "80" << QByteArray("s00BRI+080\r\n") << 0 << 80;
    QTest::newRow("sharpness in tens") << 0x14 << QByteArray() << "SBXha" << 7 << "70" << QByteArray("s00XHA+070\r\n") << 2 << 7;
    QTest::newRow("plain gain") << 0x14 << QByteArray() << "SBGGN" << 200 << "200" << QByteArray("s00GGN+200\r\n") << 7 << 200;
    // Flags 0x24 map gains: position 50 is stored as 128, but the setting still sends 50.
    QTest::newRow("mapped gain, middle") << 0x24 << QByteArray() << "SBRGN" << 50 << "50" << QByteArray("s00RGN+050\r\n") << 6 << 128;
    QTest::newRow("mapped gain, top") << 0x24 << QByteArray() << "SBRGN" << 100 << "100" << QByteArray("s00RGN+100\r\n") << 6 << 255;
    // Paired models (0x84) map the same way: 30 × 2.55 = 76.5 rounds to 77.
    QTest::newRow("mapped gain, paired") << 0x84 << QByteArray() << "SBBGN" << 30 << "30" << QByteArray("s00BGN+030\r\n") << 8 << 77;
    // Volume is held in the window record, 22 bytes in, hence kWin + 22.
    QTest::newRow("volume") << 0x41 << QByteArray("MVXS1B02") << "SBVolume" << 30 << "30" << QByteArray("s00VOL+030\r\n")
                            << kWin + 22 << 30;
}

void TestPicturePage::barStoresAndSends()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, modelCode);
    QFETCH(QString, bar);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(int, field);
    QFETCH(int, stored);
    // Brace initialisation with uint8_t(flags) narrows the int column explicitly.
    Rig r{uint8_t(flags), modelCode};
    QVERIFY(r.clear());
    // dragScrollBar is expected to move the handle and release it, so the setting is sent once the
    // link settles.
    QVERIFY(r.h.dragScrollBar(bar, position));
    // The label's name is the bar's name with "SB" replaced by "ST", for example SBBri and STBri.
    QCOMPARE(r.h.find<QLabel>(QLatin1String("ST") + bar.mid(2))->text(), text);
    QCOMPARE(int(storedField(r.s(), field)), stored);
    QVERIFY(r.settled());
    QCOMPARE(r.settings(), QList<QByteArray>{wire});
}

// fields is a flat list of triples: storedField offset, value seeded before the click, value
// expected after it.
void TestPicturePage::clickStoresAndSends_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("item");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QList<int>>("fields");   // field, value before, value after, ...
    // For 0x14 the third scaling item is stored as 5, not as its index 2, yet the wire carries 2.
    QTest::newRow("1 To 1") << 0x14 << "RGScaling" << 2 << QByteArray("s00XCL+002\r\n") << QList<int>{10, 0, 5};
    QTest::newRow("Original AR") << 0x24 << "RGScaling" << 1 << QByteArray("s00XCL+001\r\n") << QList<int>{10, 0, 1};
    // Clicking audio item 2 sets the first window byte to 1 and leaves the second, already 1,
    // unchanged.
    QTest::newRow("MUTE On keeps the source") << 0x14 << "RGAudio" << 2 << QByteArray("s00MUT+002\r\n")
                                              << QList<int>{kWin + 16, 0, 1, kWin + 17, 1, 1};
    // Clicking audio item 1 clears the first byte and sets the second.
    QTest::newRow("PIP/POP") << 0x14 << "RGAudio" << 1 << QByteArray("s00MUT+001\r\n")
                             << QList<int>{kWin + 16, 1, 0, kWin + 17, 0, 1};
}

void TestPicturePage::clickStoresAndSends()
{
    QFETCH(int, flags);
    QFETCH(QString, group);
    QFETCH(int, item);
    QFETCH(QByteArray, wire);
    QFETCH(QList<int>, fields);
    Rig r{uint8_t(flags)};
    QVERIFY(r.clear());
    // Seeding the "before" values makes a change visible when the expected value differs from the
    // seed.
    for (int i = 0; i < fields.size(); i += 3)
        storedField(r.s(), fields[i]) = uint8_t(fields[i + 1]);
    QVERIFY(r.h.clickRadioItem(group, item));
    for (int i = 0; i < fields.size(); i += 3)
        QCOMPARE(int(storedField(r.s(), fields[i])), fields[i + 2]);
    QVERIFY(r.settled());
    QCOMPARE(r.settings(), QList<QByteArray>{wire});
}

// Colour mode index 3 keeps the three gain bars enabled and index 0 disables them. Each change of
// the combo sends one CLR setting.
void TestPicturePage::colourModeEnablesGains()
{
    Rig r(0x14);
    QVERIFY(r.clear());
    auto* colour = r.h.find<QComboBox>("CBColor");
    QCOMPARE(colour->currentIndex(), 3);
    QVERIFY(r.h.find<ScrollBar>("SBRGN")->isEnabled());
    // Home selects the first entry. The store takes 0 at once, before any reply.
    QTest::keyClick(colour, Qt::Key_Home);
    for (const char* name : {"SBRGN", "SBGGN", "SBBGN"})
        QVERIFY(!r.h.find<ScrollBar>(name)->isEnabled());
    QCOMPARE(r.s().store.picture[0].colourMode, uint8_t(0));
    // End selects the last entry, which the sent CLR+003 shows to be index 3.
    QTest::keyClick(colour, Qt::Key_End);
    QVERIFY(r.h.find<ScrollBar>("SBBGN")->isEnabled());
    QVERIFY(r.settled());
    QCOMPARE(r.settings(), (QList<QByteArray>{"s00CLR+000\r\n", "s00CLR+003\r\n"}));
}

// newCode is the code expected in the store after clicking item. With −1, the click picks the item
// already shown, so nothing changes and nothing is sent.
void TestPicturePage::inputChange_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("storedCode");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("newCode");  // -1: nothing happens
    QTest::newRow("selected input") << 0x14 << 0 << 1 << 1 << -1;
    // With flags 0x24, stored code 0 is shown as item 3, so clicking item 3 is no change.
    QTest::newRow("selected input through the map") << 0x24 << 0 << 0 << 3 << -1;
    QTest::newRow("other input") << 0x14 << 0 << 0 << 2 << 2;
    // Item 0 maps back to code 2, per the inverse map checked in valueMaps.
    QTest::newRow("other input through the map") << 0x24 << 0 << 1 << 0 << 2;
    // For the odd window of a pair (0x84, window 1), item 2 maps to code 3.
    QTest::newRow("odd window of a pair") << 0x84 << 1 << 1 << 2 << 3;
}

void TestPicturePage::inputChange()
{
    QFETCH(int, flags);
    QFETCH(int, window);
    QFETCH(int, storedCode);
    QFETCH(int, item);
    QFETCH(int, newCode);
    Rig r{uint8_t(flags)};
    QVERIFY(r.settled());
    // Window 0 is already active after connecting. Another window is selected through the layouts
    // panel and given time to settle.
    if (window) {
        r.h.main().layouts().selectWindowButton(window);
        QVERIFY(r.settled());
    }
    SettingsStore& st = r.s().store;
    // An odd window of a pair keeps its input in the previous window's PIP record, first sub
    // window. It is seeded there, and both places are checked after the click.
    const bool odd = st.oddOfPair(window);
    (odd ? st.pip[window - 1].sub[0].input : st.window[window].input) = uint8_t(storedCode);
    // onShow makes the page show the seeded code before the click.
    r.h.main().page(MainWindow::PicturePageIdx)->onShow();
    QVERIFY(r.clear());
    auto* list = r.h.find<RadioGroup>("RGInput");
    // The list shows the item the model's map gives for the stored code.
    QCOMPARE(list->itemIndex(), inputCodeMap(uint8_t(flags), storedCode));

    QVERIFY(r.h.clickRadioItem("RGInput", item));
    const bool changes = newCode >= 0;
    // A real change raises the wait flag, disables the main window and marks the change as the
    // user's. A click on the shown item does none of these.
    QCOMPARE(bool(r.s().linkFlags & lf::WaitDialog), changes);
    QCOMPARE(r.h.main().isEnabled(), !changes);
    QCOMPARE(bool(r.s().linkFlags & lf::UserChange), changes);
    // The window record takes the new code at once, before the box answers.
    QCOMPARE(int(st.window[window].input), changes ? newCode : storedCode);
    if (odd)
        QCOMPARE(int(st.pip[window - 1].sub[0].input), changes ? newCode : storedCode);
    QVERIFY(r.settled());
    // The wire carries the item index, not the mapped code. Built as a single digit, this works
    // only for items 0 to 9.
    QCOMPARE(r.settings(), changes ? QList<QByteArray>{QByteArray("s00INP+00") + char('0' + item) + "\r\n"}
                                   : QList<QByteArray>{});
    if (changes) {
        // A refresh shows the user's choice again.
        list->setItemIndex(-1);
        {
            // The guard lives only across the refresh call.
            RefreshGuard guard(r.s());
            r.h.main().page(MainWindow::PicturePageIdx)->refresh();
        }
        QCOMPARE(list->itemIndex(), item);
        // The next status reply re-reads the box, which ends the wait with
        // the box's own input code shown.
        r.s().statusTimer().start(0);
        QVERIFY(QTest::qWaitFor([&] { return !(r.s().linkFlags & lf::WaitDialog); }, 10000));
        QVERIFY(r.settled());
        // The re-read that follows the status reply includes an identity read.
        QVERIFY(r.codes().contains(cmd::ReadIdentity));
        QVERIFY(r.h.main().isEnabled());
        QCOMPARE(int(st.window[window].input), newCode);
        QCOMPARE(list->itemIndex(), item);
    }
}

// sources packs two status bytes: the low byte goes to windowStatus[0] and the high byte to
// windowStatus[2], so 0x101 sets both to 1. In the enabled mask, 0x3F enables all six buttons,
// 0x39 leaves buttons 1 and 2 disabled, and 0 disables every button.
void TestPicturePage::rotationRefresh_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("pipMode");
    QTest::addColumn<int>("sources");   // bytes 0 and 2 of the window's status block
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("enabled");   // bit t: BtnRot<t> enabled
    QTest::addColumn<int>("storedAfter");
    // Rotation 7 is out of range: it is shown as 0 and the store is set to 0 as well. This is the
    // only row where storedAfter differs from rotation.
    QTest::newRow("rotation 7 is 0") << 0x14 << 0 << 0 << 7 << 0 << 0x3F << 0;
    // Here the page shows 0 while the store keeps 1.
    QTest::newRow("class 0x20, PIP on, 90") << 0x24 << 1 << 0 << 1 << 0 << 0x39 << 1;
    QTest::newRow("class 0x20, PIP off, 270") << 0x24 << 0 << 0 << 2 << 2 << 0x3F << 2;
    QTest::newRow("class 0x20, PIP on, mirror") << 0x24 << 3 << 0 << 3 << 3 << 0x39 << 3;
    QTest::newRow("paired, both sources, 90") << 0x84 << 0 << 0x101 << 1 << 0 << 0x39 << 1;
    QTest::newRow("paired, one source, 90") << 0x84 << 0 << 0x001 << 1 << 1 << 0x3F << 1;
    QTest::newRow("others, layout 9") << 0x41 << 9 << 0 << 3 << 3 << 0x00 << 3;
    QTest::newRow("others, layout 8") << 0x41 << 8 << 0 << 5 << 5 << 0x3F << 5;
}

void TestPicturePage::rotationRefresh()
{
    QFETCH(int, flags);
    QFETCH(int, pipMode);
    QFETCH(int, sources);
    QFETCH(int, rotation);
    QFETCH(int, shown);
    QFETCH(int, enabled);
    QFETCH(int, storedAfter);
    // No box and no rig: the store is set directly and only onShow runs, so the checks cover the
    // refresh alone.
    GuiHarness h;
    SettingsStore& st = h.session().store;
    st.setModelFlags(uint8_t(flags));
    st.pip[0].mode = uint8_t(pipMode);
    st.windowStatus[0] = uint8_t(sources & 0xFF);
    st.windowStatus[2] = uint8_t(sources >> 8);
    st.picture[0].rotation = uint8_t(rotation);
    h.main().page(MainWindow::PicturePageIdx)->onShow();
    // The tool button BtnRot t and the radio button RBRot t+1 stand for the same rotation. The
    // radio names count from 1.
    for (int t = 0; t < 6; ++t) {
        auto* b = h.find<QToolButton>(QStringLiteral("BtnRot%1").arg(t));
        QCOMPARE(b->isChecked(), t == shown);
        QCOMPARE(b->isEnabled(), bool(enabled & (1 << t)));
        QCOMPARE(h.find<QRadioButton>(QStringLiteral("RBRot%1").arg(t + 1))->isChecked(), t == shown);
    }
    QCOMPARE(int(st.picture[0].rotation), storedAfter);
}

// A tool button click stores its own index. A picture click checks the matching radio button, and
// that radio's click stores the radio number minus one and sends it.
void TestPicturePage::rotationClicks()
{
    Rig r(0x14);
    QVERIFY(r.clear());
    QVERIFY(r.h.click("BtnRot3"));
    QCOMPARE(r.s().store.picture[0].rotation, uint8_t(3));
    // The picture checks its radio button, whose click sends.
    auto* img = r.h.find<QWidget>("ImgRot5");
    QTest::mouseClick(img, Qt::LeftButton, {}, img->rect().center());
    QVERIFY(r.h.find<QRadioButton>("RBRot5")->isChecked());
    QCOMPARE(r.s().store.picture[0].rotation, uint8_t(4));
    QVERIFY(r.settled());
    // The picture of the rotation already checked changes nothing.
    QTest::mouseClick(img, Qt::LeftButton, {}, img->rect().center());
    QCOMPARE(r.s().store.picture[0].rotation, uint8_t(4));
    QVERIFY(r.settled());
    // Only the two real changes went out: 3 from the button and 4 from the picture.
    QCOMPARE(r.settings(), (QList<QByteArray>{"s00ORI+003\r\n", "s00ORI+004\r\n"}));
    QCOMPARE(r.sim.store().picture[0].rotation, uint8_t(4));
}

// entry lists the codes expected on the wire when the Output page and then the Picture page are
// shown. For 0x14 each page entry sends the same three commands, hence the chain twice. For 0x24
// nothing is sent.
void TestPicturePage::refreshSendsNothing_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<uint32_t>>("entry");
    const QList<uint32_t> chain{cmd::TestPattern, cmd::Cursor, cmd::WindowParam};
    QTest::newRow("entry chain") << 0x14 << chain + chain;
    QTest::newRow("no entry chain") << 0x24 << QList<uint32_t>{};
}

void TestPicturePage::refreshSendsNothing()
{
    QFETCH(int, flags);
    QFETCH(QList<uint32_t>, entry);
    Rig r{uint8_t(flags)};
    QVERIFY(r.clear());
    SettingsStore& st = r.s().store;
    PictureSettingsRec& p = st.picture[0];
    p.brightness = 20;
    // 130 falls between positions 50 (128) and 51 (131). A refresh that wrote the bar's value back
    // would change it to 131, and the memcmp below would catch that.
    p.gain[0] = 130;  // between two bar positions of the mapped models
    p.rotation = 4;
    p.scaling = 5;
    WindowSettingsRec& ws = st.window[0];
    ws.input = 2;
    ws.input3d = 1;
    ws.audioMuted = 1;
    ws.volume = 40;
    // A whole copy of the store is taken after seeding, so later comparisons see only what the
    // refresh did.
    const SettingsStore before = st;
    // Both pages of this family refresh on show: neither may echo a value.
    r.h.showPage(MainWindow::OutputPageIdx);
    QVERIFY(r.settled());
    r.h.showPage(MainWindow::PicturePageIdx);
    QVERIFY(r.settled());
    QCOMPARE(r.codes(), entry);
    QCOMPARE(r.h.find<ScrollBar>("SBBri")->value(), 20);
    QCOMPARE(r.h.find<QLabel>("STBri")->text(), QStringLiteral("20"));
    // Models with bit 0x20 or 0x80 show the mapped position: 130 / 2.55 ≈ 50.98, so 51. Flags 0x14
    // show the raw gain.
    QCOMPARE(r.h.find<ScrollBar>("SBRGN")->value(), (flags & 0xA0) ? 51 : 130);
    QVERIFY(r.h.find<QToolButton>("BtnRot4")->isChecked());
    QCOMPARE(r.h.find<RadioGroup>("RB3DInput")->itemIndex(), 1);
    // Nothing the refresh moved is written back.
    QVERIFY(std::memcmp(&before.picture, &st.picture, sizeof st.picture) == 0);
    QVERIFY(std::memcmp(&before.window, &st.window, sizeof st.window) == 0);
}

// A 3D input change sends its setting and then a wall read and a PIP read, with the main window
// disabled while each read goes out.
void TestPicturePage::input3dRereadsWallAndPip()
{
    Rig r(0x14);
    QVERIFY(r.clear());
    QList<bool> enabledAtReread;
    // The slot records the window's enabled state at the moment each wall or PIP read is sent.
    QObject::connect(&r.s(), &Session::packetSent, &r.h.main(), [&](const QByteArray& p) {
        if (codeOf(p) == cmd::ReadWall || codeOf(p) == cmd::ReadPip)
            enabledAtReread << r.h.main().isEnabled();
    });
    QVERIFY(r.h.clickRadioItem("RB3DInput", 1));
    QCOMPARE(r.s().store.window[0].input3d, uint8_t(1));
    QVERIFY(r.settled());
    QVERIFY(r.h.main().isEnabled());
    // Exactly two reads are expected, and the window was disabled at both.
    QCOMPARE(enabledAtReread, (QList<bool>{false, false}));
    const QList<uint32_t> codes = r.codes();
    // The setting goes first, then the two reads in that order.
    QCOMPARE(codes.mid(0, 3), (QList<uint32_t>{cmd::Setting, cmd::ReadWall, cmd::ReadPip}));
    QCOMPARE(r.settings().first(), QByteArray("s003DI+001\r\n"));
}

void TestPicturePage::modelLayout_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("modelCode");
    // gainMax is 100 for the mapped models and 255 otherwise. input3dItems 0 means the group is
    // hidden, though it still holds three items.
    QTest::addColumn<int>("gainMax");
    QTest::addColumn<int>("scalingItems");
    QTest::addColumn<int>("input3dItems");   // 0: hidden
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("volume");
    QTest::addColumn<QString>("inputs");
    QTest::newRow("class 0x10") << 0x14 << QByteArray("MVXS1B02") << 255 << 3 << 5 << true << false
                                << "HDMI-1 HDMI-2 HDMI-3 DP-1";
    QTest::newRow("class 0x20") << 0x24 << QByteArray() << 100 << 2 << 0 << false << false << "HDMI-1 HDMI-2 DP-1 VGA-1";
    // The two 0x41 rows differ only in model code, and that difference alone decides whether
    // volume is shown.
    QTest::newRow("class 0x40 with volume") << 0x41 << QByteArray("MVXS1B02") << 255 << 3 << 5 << true << true
                                            << "HDMI-1 HDMI-2 HDMI-3 DP-1 DP-2";
    QTest::newRow("class 0x40, volume 0") << 0x41 << QByteArray("MVXS1B00") << 255 << 3 << 5 << true << false
                                          << "HDMI-1 HDMI-2 HDMI-3 DP-1 DP-2";
    QTest::newRow("no class bits") << 0x02 << QByteArray("MVXS1B02") << 255 << 3 << 5 << true << false
                                   << "HDMI-1 HDMI-2 HDMI-3";
    QTest::newRow("class 0x80") << 0x84 << QByteArray() << 100 << 2 << 3 << false << false << "HDMI-1 HDMI-2 DP-1 VGA-1";
    // With bits 0x40 and 0x80 together, the input list is the 0x80 list, while gains and volume
    // follow the 0x40 rows.
    QTest::newRow("bits 0x40 and 0x80") << 0xC2 << QByteArray("MVXS1B02") << 255 << 3 << 5 << true << true
                                        << "HDMI-1 HDMI-2 DP-1 VGA-1";
}

void TestPicturePage::modelLayout()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, modelCode);
    QFETCH(int, gainMax);
    QFETCH(int, scalingItems);
    QFETCH(int, input3dItems);
    QFETCH(bool, audio);
    QFETCH(bool, volume);
    QFETCH(QString, inputs);
    GuiHarness h;
    SettingsStore& st = h.session().store;
    st.setModelFlags(uint8_t(flags));
    // Only modelCode.size() bytes are copied, so the rest of the code field keeps what the store
    // already held.
    std::memcpy(st.modelCode, modelCode.constData(), size_t(modelCode.size()));
    for (uint8_t& g : st.picture[0].gain)
        g = 200;  // what a clamped bar would write differs from this
    const SettingsStore before = st;
    // Applying the layout runs without any box. Only the widgets are expected to change.
    h.session().applyModelLayout();

    for (const char* name : {"SBRGN", "SBGGN", "SBBGN"}) {
        auto* bar = h.find<ScrollBar>(name);
        QCOMPARE(bar->maximum(), gainMax);
        // name + 2 skips "SB", so each gain bar's label is compared with the value the bar shows
        // after clamping.
        QCOMPARE(h.find<QLabel>(QLatin1String("ST") + QLatin1String(name + 2))->text(), QString::number(bar->value()));
    }
    auto* scaling = h.find<RadioGroup>("RGScaling");
    // The scaling items are the first scalingItems of the three labels, laid out one per column in
    // a single row.
    QCOMPARE(scaling->items(), (QStringList{"Full Screen", "Original AR", "1 To 1"}.mid(0, scalingItems)));
    QCOMPARE(scaling->columns(), scalingItems);
    auto* in3d = h.find<RadioGroup>("RB3DInput");
    QCOMPARE(in3d->isHidden(), input3dItems == 0);
    QCOMPARE(in3d->isEnabled(), input3dItems != 0);
    // A hidden 3D group still holds three items, laid out in a single row.
    QCOMPARE(in3d->count(), input3dItems ? input3dItems : 3);
    QCOMPARE(in3d->columns(), in3d->count());
    QCOMPARE(h.find<QWidget>("RGAudio")->isHidden(), !audio);
    QCOMPARE(h.find<QWidget>("RGAudio")->isEnabled(), audio);
    QCOMPARE(h.find<QWidget>("GBVolume")->isHidden(), !volume);
    QCOMPARE(h.find<QWidget>("SBVolume")->isEnabled(), volume);
    QCOMPARE(h.find<RadioGroup>("RGInput")->items().join(QLatin1Char(' ')), inputs);
    // Bars the layout clamps do not write the store.
    QVERIFY(std::memcmp(&before.picture, &st.picture, sizeof st.picture) == 0);
}

void TestPicturePage::offlineShowLeavesStep_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("Picture") << int(MainWindow::PicturePageIdx);
    QTest::newRow("Video Wall") << int(MainWindow::WallPageIdx);
    QTest::newRow("Output") << int(MainWindow::OutputPageIdx);
}

void TestPicturePage::offlineShowLeavesStep()
{
    // Without a link a page only refreshes: nothing is sent and the step
    // of whatever else runs stays as it is.
    QFETCH(int, page);
    // A harness with no box has no link, so the pages can only refresh.
    GuiHarness h;
    h.session().store.setModelFlags(0x94);
    h.session().applyModelLayout();
    int sent = 0;
    QObject::connect(&h.session(), &Session::packetSent, &h.main(), [&] { ++sent; });
    // Any value will do here, as long as the page leaves it unchanged.
    h.session().dialogueStep = 1234;
    h.main().page(page)->onShow();
    QCOMPARE(h.session().dialogueStep, 1234u);
    // No packet of any kind may be sent while the link is down.
    QCOMPARE(sent, 0);
}

QTEST_MAIN(TestPicturePage)
#include "test_picture_page.moc"
