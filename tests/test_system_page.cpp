// The System page in the real window against the simulated box: profiles
// through the apply path and the read-back, the resets and the reboot, the
// box ID, and the network configuration over TCP (at the disconnect) and
// USB (at once), with the exact bytes on the wire.
#include "support/BoxRig.h"

#include "ui/ProgressForm.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"
#include "protocol/Tunables.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <cstring>

using namespace mx;
using mx::test::BoxRig;
using mx::test::GuiHarness;
using mx::test::bytes;
using mx::test::fromCode;
using mx::test::settingBytes;

namespace {

// Copies n raw bytes into a QByteArray. The default of 12 covers three four-octet addresses in a
// row, the IP address, mask and gateway, as the network tests read them from offset 4 of the box's
// 16-byte network block.
QByteArray octets(const uint8_t* p, int n = 12)
{
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

// Chooses the static-address radio item, then fills the three address fields. Field 0 is the IP
// address, 1 the subnet mask and 2 the gateway, the same indices badAddress names in its messages.
void setStaticFields(GuiHarness& h, const QString& ip, const QString& mask, const QString& gateway)
{
    QVERIFY(h.click("RBSTATICIP"));
    h.main().netField(0)->setText(ip);
    h.main().netField(1)->setText(mask);
    h.main().netField(2)->setText(gateway);
}

// Expected as the only message from each System-page action when no box is attached; withoutBox
// compares it word for word.
const char* const kNoLink = "No box is connected: nothing was sent.";

} // namespace

// Each test builds its own BoxRig or GuiHarness, so no session, simulated box or message log
// carries over from one test to the next.
class TestSystemPage : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so each starts with the harness's short timings.
    void init() { GuiHarness::quickTimings(); }

    // Profile 10 saved, the box changed, profile 10 loaded: the box takes it
    // back and the window reads it. The load question stays open a while,
    // with status polls going on behind it.
    void profileSaveAndLoad()
    {
        // The argument is the set of model flags handed to the simulated box, as networkOverUsb
        // does by hand with setModelFlags.
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        // The button number is one-based and the wire value zero-based: BtnSvPF10 goes out as
        // "+009", here as a PFV setting.
        QVERIFY(r.h.click("BtnSvPF10"));
        QVERIFY(r.settled());
        QCOMPARE(r.settings(), QList<QByteArray>{settingBytes("PFV", "+009")});
        // A dialogueStep of 0 means no multi-step exchange is still running.
        QCOMPARE(r.s().dialogueStep, 0u);

        // The box's brightness is changed only after the save, so a working load must bring back
        // the saved 50 in place of this 11.
        r.sim.run([](BoxSim& b) { b.store().picture[0].brightness = 11; });
        // The box's receive log and the message list are emptied, so the counts below cover only
        // the load.
        QVERIFY(r.clear());
        r.h.messages.clear();
        // Polls every 50 ms, so the 400 ms the question stays open has room for several polls.
        tunables().statusIntervalMs = 50;
        r.s().statusTimer().start(50);
        int pollsDuringQuestion = 0;
        // Stands in for the message box. It records the request, spins a nested event loop for 400
        // ms, counts the StatusPoll commands the box receives in that time and answers Ok.
        Messages::setInterceptor([&](const MessageRequest& m) {
            r.h.messages << m;
            const int before = r.sim.receivedWithCode(cmd::StatusPoll).size();
            QEventLoop loop;
            QTimer::singleShot(400, &loop, &QEventLoop::quit);
            loop.exec();
            pollsDuringQuestion = r.sim.receivedWithCode(cmd::StatusPoll).size() - before;
            return int(QMessageBox::Ok);
        });
        QStringList said;
        // Collects every status text at each state change, because the "Loading" text is replaced
        // before the load ends.
        QObject::connect(&r.s(), &Session::stateChanged, r.h.main().statusLine(),
                         [&] { said << r.h.main().statusLine()->text(); });
        QVERIFY(r.h.click("BtnLdPF10"));
        QCOMPARE(r.h.messages.size(), 1);
        QCOMPARE(r.h.messages[0].text, QStringLiteral("Do you want to load profile ?"));
        QCOMPARE(r.h.messages[0].title, QStringLiteral("Load Profile"));
        QVERIFY(r.h.messages[0].buttons == MessageRequest::Buttons::OkCancel);
        QVERIFY(pollsDuringQuestion > 0);
        // The load counts as done only once the dialogue is over and the session's own store reads
        // the box's 50 back.
        QVERIFY(QTest::qWaitFor([&] { return r.s().dialogueStep == 0 && r.s().store.picture[0].brightness == 50; },
                                10000));
        // Polling is pushed far out so that settled() is not kept busy by polls.
        tunables().statusIntervalMs = 600000;
        QVERIFY(r.settled());

        // The received packets from the first LoadProfile command to the end.
        const QList<QByteArray> chain = fromCode(r.sim.received(), cmd::LoadProfile);
        QVERIFY(chain.size() > 4);
        // Bytes 8..19 of a packet carry the 12-byte setting text. Loading uses PFA where saving
        // used PFV, with the same "+009" for profile 10.
        QCOMPARE(chain[0].mid(8, 12), settingBytes("PFA", "+009"));
        QCOMPARE(codeOf(chain[1]), cmd::Setting);
        // The box-ID read request that follows the load request.
        QCOMPARE(chain[1].mid(8, 12), QByteArray("S00BID+000\r\n"));
        // The apply request is written over the box-ID request.
        QCOMPARE(codeOf(chain[2]), cmd::ApplySettings);
        QCOMPARE(chain[2].mid(8, 12), bytes({'S', 2, 0, 0, 0x3F, 0, '+', '0', '0', '0', '\r', '\n'}));
        // The exchange ends with an Identify, which starts the read-back.
        QCOMPARE(codeOf(chain[3]), cmd::Identify);
        QCOMPARE(int(r.sim.store().picture[0].brightness), 50);
        // The status line names the profile by its button.
        QVERIFY2(said.contains(QStringLiteral("Loading profile 10; the box applies it…")), qPrintable(said.join('|')));
        QCOMPARE(r.h.main().statusLine()->text(), QStringLiteral("Profile 10 loaded; settings read back."));
        // After the load the window takes input again and the wait dialog is hidden.
        QVERIFY(r.h.main().isEnabled());
        QVERIFY(!r.h.main().waitForm()->isVisible());
    }

    // A box that takes the profile command and then falls silent: one
    // message, the wait dialog gone, the window usable and connected.
    void profileLoadOnSilentBox()
    {
        // Both bounds are shortened to 300 ms, so the unanswered request gives up within the 10 s
        // wait below.
        tunables().replyBoundMs = 300;
        tunables().applyBoundMs = 300;
        // These model flags differ from the other tests' 0x14.
        BoxRig r{0x04};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        r.sim.run([](BoxSim& b) {
            BoxSim::Faults f;
            // The box answers its first command only, so the Setting request that follows the load
            // goes unanswered.
            f.noAnswerAfter = 1;
            b.setFaults(f);
        });
        QVERIFY(r.h.click("BtnLdPF2"));
        // Two messages: the load question, then the critical failure report.
        QVERIFY(QTest::qWaitFor([&] { return r.h.messages.size() == 2; }, 10000));
        QVERIFY(r.h.messages[1].icon == MessageRequest::Icon::Critical);
        QCOMPARE(r.s().dialogueStep, 0u);
        QVERIFY(r.h.main().isEnabled());
        QVERIFY(!r.h.main().waitForm()->isVisible());
        QVERIFY(r.s().linkUp());
        // Only the first two codes are checked: the load command and the unanswered Setting
        // request.
        QCOMPARE(r.codes().mid(0, 2), (QList<uint32_t>{cmd::LoadProfile, cmd::Setting}));
        // The link must still be usable, so disconnecting through LinkBtn has to take it down.
        QVERIFY(r.h.click("LinkBtn"));
        QVERIFY(QTest::qWaitFor([&] { return !r.s().linkUp(); }, 10000));
    }

    // The icon travels as an int, and yesNo chooses between the YesNo and OkCancel button sets.
    // The network text ends in a space and is compared exactly.
    void questionsAnsweredNo_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("yesNo");
        using I = MessageRequest::Icon;
        QTest::newRow("load") << "BtnLdPF1" << "Do you want to load profile ?" << "Load Profile" << int(I::Question) << false;
        QTest::newRow("save") << "BtnSvPF1" << "Do you want to save profile ?" << "Save Profile" << int(I::None) << false;
        QTest::newRow("all reset") << "BtnAllReset" << "Do you want to do all reset?" << "" << int(I::Information) << true;
        QTest::newRow("reboot") << "BtnReboot" << "Do you want to reboot system?" << "" << int(I::Question) << true;
        QTest::newRow("factory reset") << "FRstBtn" << "Do you want to do Factory reset?" << "" << int(I::Question) << true;
        QTest::newRow("network") << "BtnSetNet" << "Update Ethernet setting will auto disconnect device!! " << ""
                                 << int(I::Information) << true;
    }
    void questionsAnsweredNo()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(bool, yesNo);
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        // Only the window's copy is set to 11. A reset that ran in spite of the refusal would show
        // up here, because allReset shows the local store reset at once.
        r.s().store.picture[0].brightness = 11;
        // Every question from here on is answered with No or Cancel.
        r.h.setAnswer(false);
        QVERIFY(r.h.click(button));
        QCOMPARE(r.h.messages.size(), 1);
        const MessageRequest m = r.h.messages[0];
        QCOMPARE(m.text, question);
        QCOMPARE(m.title, title);
        QCOMPARE(int(m.icon), icon);
        QVERIFY(m.buttons == (yesNo ? MessageRequest::Buttons::YesNo : MessageRequest::Buttons::OkCancel));
        QVERIFY(r.settled());
        // A refused question must leave the box without a single packet.
        QCOMPARE(r.sim.receivedCount(), 0);
        QVERIFY(r.s().linkUp());
        QCOMPARE(int(r.s().store.picture[0].brightness), 11);
        QCOMPARE(r.s().dialogueStep, 0u);
    }

    void allReset()
    {
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        // Both the window's store and the box get the non-default 11, so the reset can be seen on
        // each side.
        r.s().store.picture[1].brightness = 11;
        r.sim.run([](BoxSim& b) { b.store().picture[1].brightness = 11; });
        QVERIFY(r.h.click("BtnAllReset"));
        // Checked straight after the click, before anything settles: the reset reaches the local
        // store before the box answers.
        QCOMPARE(int(r.s().store.picture[1].brightness), 50);
        // While the reset runs, the dialogue step is 2011 and the progress bar's maximum is 110;
        // after it the maximum is back to 100.
        QCOMPARE(r.s().dialogueStep, 2011u);
        QCOMPARE(r.h.main().waitForm()->progress()->maximum(), 110);
        QVERIFY(r.settled());
        const QList<QByteArray> sent = r.sim.received();
        QCOMPARE(codeOf(sent[0]), cmd::ResetAll);
        // The reset command carries the RXT setting with "+001".
        QCOMPARE(sent[0].mid(8, 12), settingBytes("RXT", "+001"));
        // After the reset come a Setting request, an apply and an Identify, the same read-back
        // order as the profile load.
        QCOMPARE(r.codes().mid(0, 4), (QList<uint32_t>{cmd::ResetAll, cmd::Setting, cmd::ApplySettings, cmd::Identify}));
        QCOMPARE(int(r.sim.store().picture[1].brightness), 50);
        QCOMPARE(r.h.main().waitForm()->progress()->maximum(), 100);
        QVERIFY(r.h.main().isEnabled());
    }

    void rebootAndFactoryReset_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<uint32_t>("code");
        QTest::addColumn<QByteArray>("wire");  // bytes 8..19
        // An empty wire value skips the byte check, since only the factory reset carries setting
        // text.
        QTest::newRow("reboot") << "BtnReboot" << cmd::Reboot << QByteArray();
        QTest::newRow("factory reset") << "FRstBtn" << cmd::FactoryReset << settingBytes("VKY", "+250");
    }
    void rebootAndFactoryReset()
    {
        QFETCH(QString, button);
        QFETCH(uint32_t, code);
        QFETCH(QByteArray, wire);
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        r.s().store.picture[0].brightness = 11;
        QVERIFY(r.h.click(button));
        // The box restarts: the TCP link is closed without a word, and
        // nothing is tidied up on the way.
        QVERIFY(QTest::qWaitFor([&] { return !r.s().linkUp(); }, 10000));
        // Waits until the box has received every packet the session sent, so the count of one
        // below is final.
        QVERIFY(QTest::qWaitFor([&] { return r.sim.receivedCount() == r.sent; }, 10000));
        QCOMPARE(r.h.messages.size(), 1);
        const QList<QByteArray> sent = r.sim.received();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(codeOf(sent[0]), code);
        if (!wire.isEmpty())
            QCOMPARE(sent[0].mid(8, 12), wire);
        // The factory reset also returns the window's brightness to 50, while a reboot leaves the
        // 11.
        QCOMPARE(int(r.s().store.picture[0].brightness), code == cmd::FactoryReset ? 50 : 11);
        QCOMPARE(r.h.find<QPushButton>("LinkBtn")->text(), QStringLiteral("Connect"));
    }

    void boxId()
    {
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        // Dragging to 42 updates the label and the store at once and sends one BID setting of
        // "+042".
        QVERIFY(r.h.dragScrollBar("SBBoxID", 42));
        QCOMPARE(r.h.find<QLabel>("STBoxID")->text(), QStringLiteral("42"));
        QCOMPARE(int(r.s().store.window[0].boxId), 42);
        QVERIFY(r.settled());
        QCOMPARE(r.settings(), QList<QByteArray>{settingBytes("BID", "+042")});
        QCOMPARE(int(r.sim.store().window[0].boxId), 42);
        // Held arrow key: the text follows every step, one command at the end.
        auto* bar = r.h.find<ScrollBar>("SBBoxID");
        bar->setFocus();
        // Key presses without a release count as a held key: the label follows each step, 43, 44,
        // 45.
        for (int i = 0; i < 3; ++i) {
            QTest::keyPress(bar, Qt::Key_Right);
            QCOMPARE(r.h.find<QLabel>("STBoxID")->text(), QString::number(43 + i));
        }
        // While the key is held nothing new is sent, so the count stays at the single drag
        // setting.
        QVERIFY(r.settled());
        QCOMPARE(r.settings().size(), 1);
        // The release sends one setting with the last value, 42 plus 3 steps giving "+045".
        QTest::keyRelease(bar, Qt::Key_Right);
        QVERIFY(r.settled());
        QCOMPARE(r.settings(), (QList<QByteArray>{settingBytes("BID", "+042"), settingBytes("BID", "+045")}));
        // Showing the page again shows the stored box ID and sends nothing of its own.
        r.s().store.window[0].boxId = 7;
        r.h.showPage(MainWindow::AboutPageIdx);
        r.h.showPage(MainWindow::SystemPageIdx);
        QCOMPARE(r.h.find<ScrollBar>("SBBoxID")->value(), 7);
        QCOMPARE(r.h.find<QLabel>("STBoxID")->text(), QStringLiteral("7"));
        QVERIFY(r.settled());
        QCOMPARE(r.settings().size(), 2);
    }

    // Over TCP nothing goes out at once: the configuration follows the
    // tidy-up of the disconnect, written over its last packet. The box
    // reports it at once and uses it from its next start.
    void networkOverTcp_data()
    {
        QTest::addColumn<bool>("dhcp");
        QTest::newRow("static") << false;
        QTest::newRow("DHCP") << true;
    }
    void networkOverTcp()
    {
        QFETCH(bool, dhcp);
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        if (dhcp)
            QVERIFY(r.h.click("RBDHCP"));
        else
            setStaticFields(r.h, QStringLiteral("10.1.2.3"), QStringLiteral("255.255.0.0"), QStringLiteral("10.1.0.1"));
        QVERIFY(r.h.click("BtnSetNet"));
        // Over TCP the configuration leaves only with the disconnect, so the test waits for the
        // link to drop.
        QVERIFY(QTest::qWaitFor([&] { return !r.s().linkUp(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return r.sim.receivedCount() == r.sent; }, 10000));
        const QList<QByteArray> sent = r.sim.received();
        QVERIFY(sent.size() > 2);
        // Exactly one NetworkConfig packet, and since the list from it to the end holds one
        // packet, it is the last one sent.
        QCOMPARE(fromCode(sent, cmd::NetworkConfig).size(), 1);  // the last one
        const QByteArray& net = sent.last();
        const QByteArray& before = sent[sent.size() - 2];
        // The tidy-up's last packet is the EBC setting with "+001".
        QCOMPARE(before.mid(8, 12), settingBytes("EBC", "+001"));
        // Byte 8 is the DHCP flag; the static addresses follow from byte 9, each octet of IP, mask
        // and gateway in turn.
        QCOMPARE(net.left(9), bytes({0, 0, 0, 0, 0x20, 0x60, 0, 0, dhcp ? 1 : 0}));
        if (dhcp)
            QCOMPARE(net.mid(9), before.mid(9));
        else
            QCOMPARE(net.mid(9, 12), bytes({10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1}));
        QCOMPARE(r.h.texts(), QStringList{"Update Ethernet setting will auto disconnect device!! "});

        // 16-byte network blocks: the stored one the box reports, and the one its current start
        // uses.
        uint8_t reported[16], inUse[16];
        r.sim.run([&](BoxSim& b) {
            std::memcpy(reported, b.store().networkSettings, 16);
            std::memcpy(inUse, b.networkInUse(), 16);
        });
        // Byte 0 of the stored block is the DHCP flag.
        QCOMPARE(int(reported[0]), dhcp ? 1 : 0);
        QCOMPARE(int(inUse[0]), 0);  // the start-up configuration still serves
        if (!dhcp) {
            // Bytes 4..15 of the block hold the IP address, mask and gateway.
            QCOMPARE(octets(reported + 4), bytes({10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1}));
            // Connected again, the page shows what the box reports.
            r.h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), r.sim.port());
            QVERIFY(r.settled());
            QCOMPARE(r.h.main().netField(0)->text(), QStringLiteral("10.1.2.3"));
            QCOMPARE(r.h.main().netField(2)->text(), QStringLiteral("10.1.0.1"));
            QVERIFY(r.h.find<QRadioButton>("RBSTATICIP")->isChecked());
            // The box's next start puts it into use.
            r.h.showPage(MainWindow::SystemPageIdx);
            // The reboot is the box's next start. The wait ends once the in-use block matches the
            // stored one.
            QVERIFY(r.h.click("BtnReboot"));
            QVERIFY(QTest::qWaitFor([&] { return !r.s().linkUp(); }, 10000));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    bool started = false;
                    r.sim.run([&](BoxSim& b) {
                        started = std::memcmp(b.networkInUse(), b.store().networkSettings, 16) == 0;
                    });
                    return started;
                },
                10000));
        }
    }

    // Over USB the configuration is sent at once, before the tidy-up.
    void networkOverUsb()
    {
        // The USB link is built by hand: a SimLink of kind Usb, handed to the session, logs every
        // packet it carries.
        GuiHarness h;
        BoxSim sim;
        sim.setModelFlags(0x14);
        // The log is shared, so the test can still read it after the link is moved into the
        // session.
        auto log = std::make_shared<QList<QByteArray>>();
        auto link = std::make_unique<SimLink>(&sim, log);
        link->setKind(Link::Kind::Usb);
        h.session().adoptLink(std::move(link), 0);
        QVERIFY(h.waitAnswered());
        h.showPage(MainWindow::SystemPageIdx);
        QVERIFY(h.waitAnswered());
        // Emptied after connecting and showing the page, so the log holds only what the button
        // causes.
        log->clear();
        setStaticFields(h, QStringLiteral("172.16.0.9"), QStringLiteral("255.240.0.0"), QStringLiteral("172.16.0.1"));
        QVERIFY(h.click("BtnSetNet"));
        QVERIFY(QTest::qWaitFor([&] { return !h.session().linkUp(); }, 10000));
        QVERIFY(log->size() > 1);
        QCOMPARE(codeOf(log->first()), cmd::NetworkConfig);
        QCOMPARE(log->first().mid(8, 13), bytes({0, 172, 16, 0, 9, 255, 240, 0, 0, 172, 16, 0, 1}));
        // No second configuration follows in the tidy-up, unlike over TCP.
        QCOMPARE(fromCode(log->mid(1), cmd::NetworkConfig).size(), 0);
        // The disconnect's tidy-up still ends with the EBC setting.
        QCOMPARE(log->last().mid(8, 12), settingBytes("EBC", "+001"));
        QCOMPARE(octets(sim.store().networkSettings + 4), bytes({172, 16, 0, 9, 255, 240, 0, 0, 172, 16, 0, 1}));
    }

    // An address outside 0..255 (or not four numbers) is refused before the
    // question: one message, nothing sent, still connected.
    void badAddress_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        // Each row names the field index, the text typed into it and the word the error message
        // must contain.
        QTest::newRow("octet 256") << 0 << "10.0.0.256" << "IP address";
        QTest::newRow("octet 300, mask") << 1 << "300.255.0.0" << "subnet mask";
        QTest::newRow("three octets") << 2 << "10.0.1" << "gateway";
        QTest::newRow("five octets") << 0 << "10.0.0.1.5" << "IP address";
        QTest::newRow("empty") << 2 << "" << "gateway";
        QTest::newRow("letters") << 0 << "a.b.c.d" << "IP address";
    }
    void badAddress()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        BoxRig r{0x14};
        QVERIFY(r.onPage(MainWindow::SystemPageIdx));
        // All three fields start out valid, so each row's error comes only from the field it
        // overwrites.
        setStaticFields(r.h, QStringLiteral("10.0.0.5"), QStringLiteral("255.255.255.0"), QStringLiteral("10.0.0.1"));
        r.h.main().netField(field)->setText(typed);
        QVERIFY(r.h.click("BtnSetNet"));
        QCOMPARE(r.h.messages.size(), 1);
        QVERIFY(r.h.messages[0].icon == MessageRequest::Icon::Critical);
        QVERIFY2(r.h.messages[0].text.contains(named), qPrintable(r.h.messages[0].text));
        QVERIFY(r.settled());
        QCOMPARE(r.sim.receivedCount(), 0);
        QVERIFY(r.s().linkUp());
        // The refused address queues nothing for the next disconnect.
        QVERIFY(!(r.s().linkFlags & lf::NetworkPending));
        // Corrected, the same page goes on.
        r.h.main().netField(field)->setText(field == 1 ? QStringLiteral("255.255.255.0") : QStringLiteral("10.0.0.7"));
        QVERIFY(r.h.click("BtnSetNet"));
        QVERIFY(QTest::qWaitFor([&] { return !r.s().linkUp(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return r.sim.receivedCount() == r.sent; }, 10000));
        QCOMPARE(codeOf(r.sim.received().last()), cmd::NetworkConfig);
    }

    // Without a box every action says so instead of seeming to work.
    void withoutBox_data()
    {
        QTest::addColumn<QString>("button");
        // One row per button, each row named after its button.
        for (const char* b : {"BtnLdPF3", "BtnSvPF3", "BtnAllReset", "BtnReboot", "FRstBtn", "BtnSetNet"})
            QTest::newRow(b) << b;
    }
    void withoutBox()
    {
        QFETCH(QString, button);
        // The harness never adopts a link, so the session has no box.
        GuiHarness h;
        h.showPage(MainWindow::SystemPageIdx);
        // The window's store is set to 11, so an action that ran without a box would show up as a
        // changed value.
        h.session().store.picture[0].brightness = 11;
        QVERIFY(h.click(button));
        QCOMPARE(h.texts(), QStringList{QLatin1String(kNoLink)});
        QCOMPARE(h.session().dialogueStep, 0u);
        QCOMPARE(int(h.session().store.picture[0].brightness), 11);
        // The link button still offers to connect, so no link came up as a side effect.
        QCOMPARE(h.find<QPushButton>("LinkBtn")->text(), QStringLiteral("Connect"));
    }
};

QTEST_MAIN(TestSystemPage)
#include "test_system_page.moc"
