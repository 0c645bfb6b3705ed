// The Information page against the simulated box over TCP: the texts of
// the output and of each picture for the box's status scenarios, the memo
// lines, and when the box's reported settings replace the tool's.
#include "support/GuiHarness.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "pages/InfoPage.h"
#include "protocol/Tunables.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include <cstring>
#include <map>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// Upper bound in milliseconds for each wait on the simulated box: the connect, a window selection,
// a status reply and the page's own exchanges.
constexpr int kWaitMs = 10000;
// Text a label shows when it has nothing to report. The rows below expect it for a disabled
// output, a missing signal, an unused second picture and a timing that is not valid.
const QString kNone = QStringLiteral("- - - -");

void setVerticalRate(SettingsStore& st, int rate)
{
    // Every window gets the rate in each of its four status-2 blocks, so the value is there
    // whichever block the page reads. The word at offset 2 is the rate in tenths of a hertz: 299
    // shows as 30Hz and MAIN V FREQ:299, and 245 rounds to 25Hz.
    for (int w = 0; w < kWindows; ++w)
        for (int k = 0; k < 4; ++k)
            wr16(st.windowStatus2Block(w, k) + 2, uint16_t(rate));
}

// Changes to the box's state beyond its scenario, by name.
const std::map<QString, std::function<void(SettingsStore&)>>& tweaks()
{
    // Keyed by the tweak column of texts_data, and the empty key changes nothing. at() throws for
    // a name that is not listed, so every row's tweak must be a key here.
    static const std::map<QString, std::function<void(SettingsStore&)>> t = {
        {QString(), [](SettingsStore&) {}},
        {QStringLiteral("rate299"), [](SettingsStore& st) { setVerticalRate(st, 299); }},
        {QStringLiteral("rate245"), [](SettingsStore& st) { setVerticalRate(st, 245); }},
        {QStringLiteral("pip"), [](SettingsStore& st) { st.pip[0].mode = 1; }},
        {QStringLiteral("pipTurned"),
         [](SettingsStore& st) {
             st.pip[0].mode = 1;
             // Mode 1 turns the second picture on. Rotation 1 on its first sub window is what
             // keeps the interlaced rows at the full 1920x1080i; the upright pip row shows
             // 1920x540i instead.
             st.pip[0].sub[0].rotation = 1;
         }},
        {QStringLiteral("pipModeTooLarge"),
         [](SettingsStore& st) {
             // Mode 200 lies far past the page's list of modes. The matching row still expects
             // both pictures with the same texts as mode 1.
             st.pip[0].mode = 200;
         }},
        {QStringLiteral("custom50"),
         [](SettingsStore& st) {
             WindowSettingsRec& ws = st.window[0];
             // Output timing 36 together with custom width, height and rate. The class 0x40 row
             // expects the output label 1920*1080@50, which is built from these three fields.
             ws.outputTiming = 36;
             ws.customWidth = 1920;
             ws.customHeight = 1080;
             ws.customRate = 50;
         }},
        {QStringLiteral("3d"), [](SettingsStore& st) { st.window[0].active3d = 1; }},
        {QStringLiteral("timingInvalid"),
         [](SettingsStore& st) {
             st.pip[0].mode = 1;
             // Clearing byte 7 of the first status-2 block makes the timing not valid. The row
             // then expects only the bare size 1920x1080, kNone for every detail and an empty
             // memo.
             st.windowStatus2Block(0, 0)[7] = 0;
         }},
        {QStringLiteral("oddSource"),
         [](SettingsStore& st) {
             // The odd window's picture is block 1 of its own status.
             for (uint8_t* status : {st.windowStatusBlock(1, 1), st.inputStatus + 32 + 8}) {
                 // The 1280x720 size goes both into block 1 of window 1's status and into the
                 // input status bytes. The odd window therefore reads the same picture whichever
                 // of the two the page uses.
                 wr16(status + 4, 1280);
                 wr16(status + 6, 720);
             }
             // This line word becomes the 45kHz in the expected "1280x720   45kHz/60Hz". The
             // default 1080p picture shows 67kHz instead.
             wr16(st.windowStatus2Block(1, 1), 450);
             st.window[1].outputEnable = 2;
         }},
    };
    return t;
}

// A window connected to a simulated box that has answered a status poll.
struct InfoRig {
    // sim is declared before h. It is therefore built before the harness and destroyed after it,
    // so the box outlives the window that talks to it.
    SimThread sim;
    GuiHarness h;

    // The lambda captures flags, scenario and tweak by value, so it does not refer to the
    // constructor's arguments. The tweak runs after setScenario, so its values land on top of the
    // scenario's.
    explicit InfoRig(uint8_t flags, const QString& scenario = QStringLiteral("default"), const QString& tweak = QString())
        : sim([=](BoxSim& b) {
              b.setModelFlags(flags);
              b.setScenario(scenario);
              tweaks().at(tweak)(b.store());
          })
    {
    }
    // The page is looked up by its object name on every call, never cached.
    InfoPage* page() { return h.find<InfoPage>(QStringLiteral("TBInfo")); }
    bool idle() { return h.waitAnswered(kWaitMs); }
    // Window 0 needs no selection. Any other window is selected first so that the poll reports on
    // it. The call returns false at the first step that times out.
    bool connectAndPoll(int window = 0)
    {
        if (!h.connectLocal(sim.port(), kWaitMs) || (window != 0 && !h.selectWindow(window, kWaitMs)))
            return false;
        return poll();
    }
    // One status poll now, and its reply handled.
    bool poll()
    {
        // start(0) fires the status timer on the next event-loop pass instead of after its
        // interval. statusSinceConnect turns true once a reply has reached the page, and idle()
        // then waits for that reply's handling to finish.
        h.session().statusTimer().start(0);
        return h.session().waitUntil([this] { return page()->statusSinceConnect(); }, kWaitMs) && idle();
    }
    // The codes the window sent for the last show of the Information page.
    QList<uint32_t> shown;
    // Showing the picture page first makes the Information page be entered afresh. The memo and
    // the packet list are cleared before the switch, so each check sees only what this one show
    // produced.
    bool showInfo()
    {
        h.showPage(MainWindow::PicturePageIdx);
        // Offline there is no exchange to wait for. Online, the switch to the picture page must
        // settle before recording starts, or its packets would count as the Information page's.
        if (h.session().linkUp() && !idle())
            return false;
        h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))->clear();
        shown.clear();
        // The connection has the main window as its context and is removed right after the show.
        // Only packets sent while entering the Information page end up in shown.
        const auto recording = QObject::connect(&h.session(), &Session::packetSent, &h.main(),
                                                [this](const QByteArray& p) { shown << codeOf(p); });
        h.showPage(MainWindow::InfoPageIdx);
        const bool ok = !h.session().linkUp() || idle();
        QObject::disconnect(recording);
        return ok;
    }
    QString text(const QString& name) { return h.find<QLabel>(name)->text(); }
    QStringList memo() { return h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))->toPlainText().split(QLatin1Char('\n')); }
};

// Copies n raw bytes so that whole records can be compared with QCOMPARE, which prints both sides
// on a mismatch.
QByteArray bytesOf(const void* p, size_t n)
{
    return QByteArray(static_cast<const char*>(p), int(n));
}

} // namespace

class TestInfoPage : public QObject {
    Q_OBJECT
private slots:
    void init() { GuiHarness::quickTimings(); }
    void cleanup() { tunables() = Tunables(); }

    void texts_data();
    void texts();
    void groupCaptions_data();
    void groupCaptions();
    void takesOverReportOnlyAfterStatusReply();
    void offlineKeepsSettings();
    void captionsFollowActiveWindow();
    void groupsPerModel_data();
    void groupsPerModel();
};

void TestInfoPage::texts_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("tweak");
    QTest::addColumn<int>("window");
    QTest::addColumn<QStringList>("expected");  // output res, output detail, window 1 res, detail, window 2 res, detail
    QTest::addColumn<QStringList>("memo");

    // Label texts with the page's padding included. The interlaced line rate of 33kHz is half the
    // progressive 67kHz.
    const QString p1080 = QStringLiteral("1920x1080   67kHz/60Hz");
    const QString i1080 = QStringLiteral("1920x1080i  33kHz/60Hz");
    const QString rgb8 = QStringLiteral("RGB444/8 bits");
    const QString out8 = QStringLiteral("SYNC/RGB-8bits");
    const QStringList mainFreq{QStringLiteral("MAIN V FREQ:600")};
    const QStringList bothFreq{QStringLiteral("MAIN V FREQ:600"), QStringLiteral("PIP1 V FREQ:600")};

    // The row names give flags & 0xF0 as the class: 0x14 is class 0x10, 0x22 is 0x20, 0x44 is 0x40
    // and 0x82 is 0x80. Class 0x10 names the output preset "UHD 60@60", where classes 0x20 and
    // 0x80 show "1920x1080@60".
    QTest::newRow("1080p at 67.5 kHz / 60.0 Hz, preset UHD 60") << 0x14 << "default" << "" << 0
        << QStringList{"UHD 60@60", out8, p1080, rgb8, kNone, kNone} << mainFreq;
    QTest::newRow("59.9 Hz") << 0x14 << "rate599" << "" << 0
        << QStringList{"UHD 60@60", out8, p1080, rgb8, kNone, kNone} << QStringList{"MAIN V FREQ:599"};
    QTest::newRow("29.9 Hz") << 0x14 << "default" << "rate299" << 0
        << QStringList{"UHD 60@60", out8, "1920x1080   67kHz/30Hz", rgb8, kNone, kNone} << QStringList{"MAIN V FREQ:299"};
    QTest::newRow("24.5 Hz") << 0x14 << "default" << "rate245" << 0
        << QStringList{"UHD 60@60", out8, "1920x1080   67kHz/25Hz", rgb8, kNone, kNone} << QStringList{"MAIN V FREQ:245"};
    QTest::newRow("interlaced fields in a turned sub window") << 0x14 << "interlaced" << "pipTurned" << 0
        << QStringList{"UHD 60@60", out8, i1080, rgb8, i1080, rgb8} << bothFreq;
    QTest::newRow("interlaced fields upright") << 0x14 << "interlaced" << "pip" << 0
        << QStringList{"UHD 60@60", out8, "1920x540i  33kHz/60Hz", rgb8, "1920x540i  33kHz/60Hz", rgb8} << bothFreq;
    QTest::newRow("HDCP YUV 4:2:0 10 bits, class 0x10") << 0x14 << "hdcp-yuv420-10" << "pip" << 0
        << QStringList{"UHD 60@60", "SYNC/HDCP/RGB-10bits", p1080, "HDCP/YUV420/10 bits", p1080, "HDCP/YUV420/10 bits"}
        << bothFreq;
    QTest::newRow("HDR on class 0x10") << 0x14 << "hbr-hdr" << "pip" << 0
        << QStringList{"UHD 60@60", out8, p1080, "HDR/" + rgb8, p1080, "HDR/" + rgb8} << bothFreq;
    // Class 0x20 shows HBR on both pictures. The next row, class 0x80, shows HBR on the main
    // picture only and HDR on the second.
    QTest::newRow("HBR on class 0x20") << 0x22 << "hbr-hdr" << "pip" << 0
        << QStringList{"1920x1080@60", out8, p1080, "HBR/" + rgb8, p1080, "HBR/" + rgb8} << bothFreq;
    QTest::newRow("HBR on class 0x80 for the main picture only") << 0x82 << "hbr-hdr" << "pip" << 0
        << QStringList{"1920x1080@60", out8, p1080, "HBR/" + rgb8, p1080, "HDR/" + rgb8} << bothFreq;
    QTest::newRow("output enable bit clear") << 0x14 << "nooutput" << "" << 0
        << QStringList{kNone, kNone, p1080, rgb8, kNone, kNone} << mainFreq;
    // No signal leaves every picture text at kNone and the memo empty, while the output texts
    // stay.
    QTest::newRow("no signal") << 0x14 << "nosignal" << "" << 0
        << QStringList{"UHD 60@60", out8, kNone, kNone, kNone, kNone} << QStringList{};
    QTest::newRow("custom 1920x1080 at 50 Hz") << 0x44 << "default" << "custom50" << 0
        << QStringList{"1920*1080@50", out8, p1080, rgb8, kNone, kNone} << mainFreq;
    QTest::newRow("3D output, class 0x10") << 0x14 << "default" << "3d" << 0
        << QStringList{"UHD 60@60", out8 + "/3D", p1080, rgb8, kNone, kNone} << mainFreq;
    QTest::newRow("3D output, class 0x20 does not show it") << 0x22 << "default" << "3d" << 0
        << QStringList{"1920x1080@60", out8, p1080, rgb8, kNone, kNone} << mainFreq;
    QTest::newRow("timing not valid") << 0x14 << "default" << "timingInvalid" << 0
        << QStringList{"UHD 60@60", kNone, "1920x1080", kNone, "1920x1080", kNone} << QStringList{};
    QTest::newRow("PIP mode beyond the list") << 0x14 << "default" << "pipModeTooLarge" << 0
        << QStringList{"UHD 60@60", out8, p1080, rgb8, p1080, rgb8} << bothFreq;
    // Window 1 is selected before the poll. The first picture group then shows that window's own
    // 1280x720 picture rather than window 0's 1080p.
    QTest::newRow("odd window of a pair shows its own picture") << 0x82 << "default" << "oddSource" << 1
        << QStringList{"1920x1080@60", out8, "1280x720   45kHz/60Hz", rgb8, kNone, kNone}
        << QStringList{"MAIN V FREQ:600"};
}

void TestInfoPage::texts()
{
    QFETCH(int, flags);
    QFETCH(QString, scenario);
    QFETCH(QString, tweak);
    QFETCH(int, window);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, memo);
    InfoRig r{uint8_t(flags), scenario, tweak};
    QVERIFY(r.connectAndPoll(window));
    QVERIFY(r.showInfo());

    const QStringList names{"STInfoOutRes", "STInfoOutDetail", "STInfoWin1Res", "STInfoWin1Detail", "STInfoWin2Res",
                            "STInfoWin2Detail"};
    QStringList actual;
    for (const QString& n : names)
        actual << r.text(n);
    QCOMPARE(actual, expected);
    // A display page: nothing of its own goes out, only its entry chain.
    const QList<uint32_t> entry{cmd::TestPattern, cmd::Cursor, cmd::WindowParam};
    // Flags with any bit of 0xB0 expect the entry chain: 0x14, 0x22 and 0x82 have one. 0x44 & 0xB0
    // is 0, so class 0x40 expects nothing sent at all.
    QCOMPARE(r.shown, (flags & 0xB0) ? entry : QList<uint32_t>{});
    // Each expected memo line is checked by containment, so the memo may hold more lines than the
    // row lists.
    for (const QString& line : memo)
        QVERIFY2(r.memo().contains(line), qPrintable(line));
    // Splitting an empty text yields one empty string. A row with no memo lines therefore requires
    // the memo to be wholly empty.
    if (memo.isEmpty())
        QCOMPARE(r.memo(), QStringList{QString()});
}

void TestInfoPage::groupCaptions_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("input");     // the window's input code
    QTest::addColumn<int>("subInput");  // sub window 0's source code
    QTest::addColumn<QString>("win1");
    QTest::addColumn<QString>("win2");

    // Class 0x10 takes the code as a position in its list: input 1 is HDMI-2 and sub input 3 is
    // DP-1. Class 0x20 maps codes to items instead: 0 is VGA-1 and 2 is HDMI-1.
    QTest::newRow("class 0x10 lists codes in order") << 0x14 << 1 << 3 << "WINDOW 1 HDMI-2" << "WINDOW 2 DP-1";
    QTest::newRow("class 0x20 maps codes to items") << 0x22 << 0 << 2 << "WINDOW 1 VGA-1" << "WINDOW 2 HDMI-1";
    // A code past the list leaves only "WINDOW n " with its trailing space.
    QTest::newRow("codes beyond the list name nothing") << 0x14 << 9 << 200 << "WINDOW 1 " << "WINDOW 2 ";
}

void TestInfoPage::groupCaptions()
{
    QFETCH(int, flags);
    QFETCH(int, input);
    QFETCH(int, subInput);
    QFETCH(QString, win1);
    QFETCH(QString, win2);
    InfoRig r{uint8_t(flags)};
    QVERIFY(r.connectAndPoll());
    // The tool's own view of the inputs; the box reports its own on the copy.
    r.h.session().store.boxWindowSettings[3] = uint8_t(input);
    r.h.session().store.pip[0].sub[0].input = uint8_t(subInput);
    QVERIFY(r.showInfo());
    QCOMPARE(r.h.find<QGroupBox>(QStringLiteral("GBWin1Info"))->title(), win1);
    QCOMPARE(r.h.find<QGroupBox>(QStringLiteral("GBWin2Info"))->title(), win2);
}

void TestInfoPage::takesOverReportOnlyAfterStatusReply()
{
    InfoRig r(0x14);
    QVERIFY(r.h.connectLocal(r.sim.port(), kWaitMs));
    // Connected, but no poll reply yet, so the page has no report it could take over.
    QVERIFY(!r.page()->statusSinceConnect());
    SettingsStore& st = r.h.session().store;
    // The tool's records differ from what the box reports.
    st.window[0].volume = 77;
    // The box copy is filled with 0xEE and the volume set to 77. The volume still reading 77 after
    // the show proves that nothing was taken over.
    std::memset(st.boxWindowSettings, 0xEE, sizeof st.boxWindowSettings);
    QVERIFY(r.showInfo());
    QCOMPARE(int(st.window[0].volume), 77);

    // A status poll brings the box's report; the next show takes it over.
    QVERIFY(r.poll());
    QVERIFY(r.showInfo());
    // After the takeover the window records equal the box's byte for byte. The window status
    // equals the first sizeof windowStatus bytes of the box's input status.
    QCOMPARE(bytesOf(st.window, sizeof st.window), bytesOf(r.sim.store().window, sizeof st.window));
    QCOMPARE(bytesOf(st.windowStatus, sizeof st.windowStatus), bytesOf(r.sim.store().inputStatus, sizeof st.windowStatus));

    // After the link is gone the report is stale again.
    r.h.session().disconnectLink();
    // The disconnect clears statusSinceConnect, so the next show must leave the tool's records
    // alone again.
    QVERIFY(!r.page()->statusSinceConnect());
    st.window[0].volume = 77;
    QVERIFY(r.showInfo());
    QCOMPARE(int(st.window[0].volume), 77);
}

void TestInfoPage::offlineKeepsSettings()
{
    GuiHarness h;
    SettingsStore& st = h.session().store;
    st.window[0].outputTiming = 3;
    st.window[0].outputEnable = 1;
    st.window[0].volume = 33;
    std::memset(st.boxWindowSettings, 0, sizeof st.boxWindowSettings);
    std::memset(st.inputStatus, 0, sizeof st.inputStatus);
    st.windowStatusBlock(0, 0)[0] = 1;
    const QByteArray window = bytesOf(st.window, sizeof st.window);
    const QByteArray status = bytesOf(st.windowStatus, sizeof st.windowStatus);
    // A non-zero step is planted so that the page clearing it back to 0 can be seen.
    h.session().dialogueStep = 1234;

    h.showPage(MainWindow::InfoPageIdx);

    QCOMPARE(bytesOf(st.window, sizeof st.window), window);
    QCOMPARE(bytesOf(st.windowStatus, sizeof st.windowStatus), status);
    // The page's request is not sent, which leaves no dialogue behind.
    QCOMPARE(h.session().dialogueStep, 0u);
    // No model yet: the general list, where code 3 is "1920x1080".
    QCOMPARE(h.find<QLabel>(QStringLiteral("STInfoOutRes"))->text(), QStringLiteral("1920x1080@60"));
}

void TestInfoPage::captionsFollowActiveWindow()
{
    // The window changed without its button (as a clean-up may do): the
    // page labels the inputs for the window it shows.
    GuiHarness h;
    SettingsStore& st = h.session().store;
    st.setModelFlags(0x14);
    // This sets the class 0x10 layout without any connect, which a page needs before it can name
    // inputs.
    h.session().applyModelLayout();
    st.activeWindow = 3;
    st.window[3].input = 0;
    st.pip[3].sub[0].input = 3;
    h.showPage(MainWindow::InfoPageIdx);
    // Window 3 with input 0 reads HDMI-10, where window 0's code 1 read HDMI-2. The input names
    // depend on the active window as well as on the code.
    QCOMPARE(h.find<QGroupBox>(QStringLiteral("GBWin1Info"))->title(), QStringLiteral("WINDOW 1 HDMI-10"));
    QCOMPARE(h.find<QGroupBox>(QStringLiteral("GBWin2Info"))->title(), QStringLiteral("WINDOW 2 DP-4"));
}

void TestInfoPage::groupsPerModel_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<bool>>("shown");  // GBWin2Info, GBWin3Info, GBWin4Info

    QTest::newRow("class 0x10") << 0x14 << QList<bool>{true, true, true};
    QTest::newRow("class 0x20") << 0x22 << QList<bool>{true, false, false};
    QTest::newRow("class 0x40") << 0x44 << QList<bool>{true, true, true};
    QTest::newRow("class 0x80") << 0x82 << QList<bool>{false, false, false};
}

void TestInfoPage::groupsPerModel()
{
    QFETCH(int, flags);
    QFETCH(QList<bool>, shown);
    InfoRig r{uint8_t(flags)};
    // Only a connect, with no poll. The model from the connect alone decides which groups appear.
    QVERIFY(r.h.connectLocal(r.sim.port(), kWaitMs));
    QVERIFY(r.showInfo());
    // A group a model lacks must be both hidden and disabled. Class 0x80 keeps only the first
    // group, and GBWin1Info stays visible on every model.
    for (int n = 2; n <= 4; ++n) {
        auto* g = r.h.find<QGroupBox>(QStringLiteral("GBWin%1Info").arg(n));
        QCOMPARE(g->isVisible(), shown[n - 2]);
        QCOMPARE(g->isEnabled(), shown[n - 2]);
    }
    QVERIFY(r.h.find<QGroupBox>(QStringLiteral("GBWin1Info"))->isVisible());
}

QTEST_MAIN(TestInfoPage)
#include "test_info_page.moc"
