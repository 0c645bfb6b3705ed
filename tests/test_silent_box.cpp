// A box that stops answering, freezes, or is left waiting behind a message
// box: the real window (offscreen) against the simulated box on 127.0.0.1.
// At most one message per silence, a visible state, a usable window, a
// disconnect and a close that do not hang, and nothing of the tidy-up lost
// while the box answers.
#include "support/GuiHarness.h"
#include "support/RecordingUi.h"
#include "support/SimLink.h"
#include "support/SimThread.h"

#include "ui/Widgets.h"
#include "model/SettingsFile.h"
#include "protocol/SettingCommand.h"
#include "protocol/Tunables.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace mx;
using mx::test::GuiHarness;

namespace {

struct Rig {
    SimThread sim;
    GuiHarness h;

    explicit Rig(uint8_t flags, uint32_t firmware = BoxSim::kDefaultFirmware)
        : sim([flags, firmware](BoxSim& b) {
              b.setModelFlags(flags);
              b.setFirmwareVersion(firmware);
          })
    {
    }
    Session& s() { return h.session(); }
    bool connect() { return h.connectLocal(sim.port()); }
    void answerFirst(int commands)
    {
        sim.run([commands](BoxSim& b) {
            BoxSim::Faults f = b.faults();
            f.noAnswerAfter = commands;
            b.setFaults(f);
        });
    }
    void silence() { answerFirst(0); }
    void speak() { answerFirst(-1); }
    // Holds the simulated box's thread, as a stopped process would be held.
    // Returns once the box's thread is held.
    std::thread freeze(int ms)
    {
        auto held = std::make_shared<std::atomic<bool>>(false);
        std::thread t([this, ms, held] {
            sim.run([ms, held](BoxSim&) {
                *held = true;
                QThread::msleep(ulong(ms));
            });
        });
        while (!*held)
            QThread::msleep(1);
        return t;
    }
    int said(const QString& part) const
    {
        int n = 0;
        for (const QString& t : h.texts())
            n += t.contains(part) ? 1 : 0;
        return n;
    }
    bool indicatorShown() { return h.find<QLabel>(QStringLiteral("STSilent"))->isVisible(); }
    QList<uint32_t> codesSinceClear() const
    {
        QList<uint32_t> out;
        for (const QByteArray& p : sim.received())
            out << codeOf(p);
        return out;
    }
    QList<QByteArray> settings() const
    {
        QList<QByteArray> out;
        for (const QByteArray& p : sim.receivedWithCode(cmd::Setting))
            out << p.mid(8, 12);
        return out;
    }
};

// Codes only the tidy-up before a disconnect sends.
bool isTidyUp(uint32_t code)
{
    return code == cmd::SelectWindow || code == cmd::TestPattern || code == cmd::Cursor || code == cmd::WindowParam ||
           code == cmd::Setting;
}

void shortBounds()
{
    GuiHarness::quickTimings();
    tunables().statusIntervalMs = 100;
    tunables().replyBoundMs = 300;
}

} // namespace

class TestSilentBox : public QObject {
    Q_OBJECT
private slots:
    void init() { GuiHarness::quickTimings(); }

    void oneMessagePerSilenceAndAQuietPoll()
    {
        shortBounds();
        Rig r(0x14);
        QVERIFY(r.connect());
        QVERIFY(!r.indicatorShown());
        r.silence();
        QTRY_VERIFY_WITH_TIMEOUT(r.indicatorShown(), 5000);
        // Many bounds pass: the poll goes on quietly, no box stacks on the first.
        const int polls = r.sim.receivedWithCode(cmd::StatusPoll).size();
        QTest::qWait(1500);
        QVERIFY(r.sim.receivedWithCode(cmd::StatusPoll).size() >= polls + 5);
        QCOMPARE(r.said(QStringLiteral("does not answer")), 1);
        QVERIFY(r.h.main().isEnabled());
        QVERIFY(r.h.find<QPushButton>(QStringLiteral("LinkBtn"))->isEnabled());

        // The next answer clears the state; a new silence may say so again.
        r.speak();
        QTRY_VERIFY_WITH_TIMEOUT(!r.indicatorShown(), 5000);
        r.silence();
        QTRY_COMPARE_WITH_TIMEOUT(r.said(QStringLiteral("does not answer")), 2, 5000);

        // Disconnect on a box known to be silent: no tidy-up, no wait, no further message.
        r.sim.clearLog();
        const int shown = r.h.messages.size();
        QVERIFY(r.h.click(QStringLiteral("LinkBtn")));
        QVERIFY(!r.s().linkUp());
        QVERIFY(!r.indicatorShown());
        QCOMPARE(r.h.messages.size(), shown);
        for (uint32_t code : r.codesSinceClear())
            QVERIFY2(!isTidyUp(code), qPrintable(QString::number(code, 16)));

        // The box answers again: connecting works as ever.
        r.speak();
        QVERIFY(r.connect());
        QVERIFY(!r.indicatorShown());
        QCOMPARE(r.s().dialogueStep, 0u);
    }

    // A status reply is an answer: the box that answers the poll again
    // leaves "silent" even when the status shows no change (nothing but the
    // poll goes out), and the answered polls keep the bound from running out.
    void aPlainStatusReplyEndsTheSilence()
    {
        shortBounds();
        Rig r(0x14);
        QVERIFY(r.connect());
        // The first status after the connect may start a re-read; the box
        // falls silent only once its status is known and steady.
        QTest::qWait(600);
        QTRY_COMPARE_WITH_TIMEOUT(r.s().dialogueStep, 0u, 5000);
        r.silence();
        QTRY_VERIFY_WITH_TIMEOUT(r.indicatorShown(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(r.s().dialogueStep, 0u, 5000);
        r.sim.clearLog();
        r.speak();
        QTRY_VERIFY_WITH_TIMEOUT(!r.indicatorShown(), 5000);
        for (uint32_t code : r.codesSinceClear())
            QVERIFY2(code == cmd::StatusPoll, qPrintable(QString::number(code, 16)));
        QTest::qWait(1500);  // many bounds, every poll answered
        QVERIFY(!r.indicatorShown());
        QCOMPARE(r.said(QStringLiteral("does not answer")), 1);
    }

    void disconnectAndCloseOnABoxThatJustStopped_data()
    {
        QTest::addColumn<bool>("freeze");  // the box's process held, or it just stops answering
        QTest::addColumn<bool>("close");   // closing the window, or the Disconnect button
        QTest::newRow("stops answering, Disconnect") << false << false;
        QTest::newRow("stops answering, close") << false << true;
        QTest::newRow("frozen, Disconnect") << true << false;
        QTest::newRow("frozen, close") << true << true;
    }
    void disconnectAndCloseOnABoxThatJustStopped()
    {
        QFETCH(bool, freeze);
        QFETCH(bool, close);
        Rig r(0x14);
        QVERIFY(r.connect());
        // Not yet known to be silent: the tidy-up starts and its first wait runs out.
        std::thread held;
        if (freeze)
            held = r.freeze(2500);
        else
            r.silence();
        QSignalSpy closed(&r.s(), &Session::linkClosed);
        if (close)
            r.h.main().close();
        else
            QVERIFY(r.h.click(QStringLiteral("LinkBtn")));
        const bool downAtOnce = !r.s().linkUp();
        if (held.joinable())
            held.join();
        QVERIFY(downAtOnce);
        QCOMPARE(closed.size(), 1);
        // Closing never shows anything; the user's Disconnect says it once.
        QCOMPARE(r.h.messages.size(), close ? 0 : 1);
        if (!close)
            QVERIFY(r.h.texts().first().contains(QStringLiteral("did not answer")));
        QVERIFY(r.h.main().isEnabled());
        // The memo never claims an answer that did not come.
        QCoreApplication::processEvents();
        const QString memo = r.h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))->toPlainText();
        QVERIFY2(memo.contains(QStringLiteral("box not answering")), qPrintable(memo));
        QVERIFY2(!memo.contains(QStringLiteral("box answers again")), qPrintable(memo));
    }

    void tidyUpOfABoxThatAnswers_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("delayMs");  // the box's answer time
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("close") << true << 0x14 << 0 << QList<int>{0, 1, 2, 3, 0};
        QTest::newRow("Disconnect") << false << 0x14 << 0 << QList<int>{0, 1, 2, 3, 0};
        // Slow, but answering: still tidied up on the user's disconnect.
        QTest::newRow("Disconnect, slow box") << false << 0x11 << 600 << QList<int>{0, 0};
    }
    void tidyUpOfABoxThatAnswers()
    {
        QFETCH(bool, close);
        QFETCH(int, flags);
        QFETCH(int, delayMs);
        QFETCH(QList<int>, selected);
        Rig r{uint8_t(flags)};
        QVERIFY(r.connect());
        r.sim.run([delayMs](BoxSim& b) {
            BoxSim::Faults f;
            f.delayMs = delayMs;
            b.setFaults(f);
        });
        r.sim.clearLog();
        if (close)
            r.h.main().close();
        else
            QVERIFY(r.h.click(QStringLiteral("LinkBtn")));
        QVERIFY(!r.s().linkUp());
        QVERIFY(r.h.messages.isEmpty());
        QVERIFY(!r.s().tidyUpFailed());
        // Every window's aids off, window 0 again, blending back on.
        QTRY_VERIFY(!r.settings().isEmpty() && r.settings().last() == QByteArray("s00EBC+001\r\n"));
        QList<int> windows;
        for (const QByteArray& p : r.sim.receivedWithCode(cmd::SelectWindow))
            windows << byteOf(p, 8);
        QCOMPARE(windows, selected);
    }

    // A message box inside a step stays open while the status poll goes on
    // behind it: its answer waits in the queue and is not missing, and a box
    // that really is silent meanwhile is told once, after the first box.
    void messageBoxInsideAStepStaysOpen_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("box answers") << false;
        QTest::newRow("box falls silent") << true;
    }
    void messageBoxInsideAStepStaysOpen()
    {
        QFETCH(bool, silent);
        shortBounds();
        tunables().statusIntervalMs = 50;
        tunables().replyBoundMs = 200;
        Rig r(0x14, 230813);
        if (silent)
            r.answerFirst(2);  // identity and its read; the polls go unanswered
        int depth = 0, deepest = 0;
        QStringList shown;
        Messages::setInterceptor([&](const MessageRequest& m) {
            shown << m.text;
            deepest = qMax(deepest, ++depth);
            if (m.text == QLatin1String("Firmware version is too old!!")) {
                QEventLoop loop;
                QTimer::singleShot(1500, &loop, &QEventLoop::quit);
                loop.exec();
            }
            --depth;
            return int(QMessageBox::Ok);
        });
        r.s().connectTcp(QStringLiteral("127.0.0.1"), r.sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(depth == 0, 10000);
        QTest::qWait(800);
        QCOMPARE(deepest, 1);
        QCOMPARE(shown.first(), QStringLiteral("Firmware version is too old!!"));
        if (silent) {
            QCOMPARE(shown.size(), 2);
            QVERIFY(shown.last().contains(QStringLiteral("does not answer")));
        } else {
            QCOMPARE(shown.size(), 1);
            QVERIFY(r.s().statusSinceConnect);  // the poll answer waited, then was taken
        }
        QVERIFY(r.s().linkUp());
    }

    // The silence message itself left open: the poll and the bounds run on
    // behind it, and no second box opens on top or after it.
    void silenceMessageLeftOpen()
    {
        shortBounds();
        Rig r(0x14);
        QVERIFY(r.connect());
        int depth = 0, deepest = 0, pollsWhileOpen = 0;
        QStringList shown;
        Messages::setInterceptor([&](const MessageRequest& m) {
            shown << m.text;
            deepest = qMax(deepest, ++depth);
            const int before = r.sim.receivedWithCode(cmd::StatusPoll).size();
            QEventLoop loop;
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);
            loop.exec();
            pollsWhileOpen += r.sim.receivedWithCode(cmd::StatusPoll).size() - before;
            --depth;
            return int(QMessageBox::Ok);
        });
        r.silence();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && depth == 0, 10000);
        QVERIFY(pollsWhileOpen > 0);  // the poll went on behind the box
        QTest::qWait(1000);
        QCOMPARE(deepest, 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY(r.indicatorShown());
        QVERIFY(r.s().linkUp());
        QCOMPARE(r.s().dialogueStep, 0u);
    }

    // The link drops while the user reads a question: the news follows once
    // the question is closed, never on top of it.
    void linkLostWhileAQuestionIsOpen()
    {
        Rig r(0x14);
        QVERIFY(r.connect());
        r.h.showPage(MainWindow::SystemPageIdx);
        QVERIFY(r.h.waitAnswered());
        int depth = 0, deepest = 0;
        QStringList shown;
        Messages::setInterceptor([&](const MessageRequest& m) {
            shown << m.text;
            deepest = qMax(deepest, ++depth);
            if (m.buttons != MessageRequest::Buttons::Ok) {
                r.sim.run([](BoxSim& b) { b.dropClient(); });
                QEventLoop loop;
                QTimer::singleShot(400, &loop, &QEventLoop::quit);
                loop.exec();
            }
            --depth;
            return int(QMessageBox::Cancel);
        });
        QVERIFY(r.h.click(QStringLiteral("BtnLdPF1")));
        QVERIFY(!r.s().linkUp());
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 5000);
        QCOMPARE(deepest, 1);
        QCOMPARE(shown.first(), QStringLiteral("Do you want to load profile ?"));
        QVERIFY(shown.last().startsWith(QStringLiteral("The connection to the box was lost")));
    }

    // The poll restarts after a watchdog expiry only where it starts at connect.
    void pollFollowsTheKind_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("polled");
        QTest::newRow("TCP, main family") << false << 0 << true;
        QTest::newRow("TCP, K306") << false << 3 << true;
        QTest::newRow("USB, main family") << true << 0 << true;
        QTest::newRow("USB, kind 1") << true << 1 << false;
        QTest::newRow("USB, kind 2") << true << 2 << false;
        QTest::newRow("USB, K306") << true << 3 << false;
    }
    void pollFollowsTheKind()
    {
        QFETCH(bool, usb);
        QFETCH(int, kind);
        QFETCH(bool, polled);
        tunables().replyBoundMs = 50;
        tunables().statusIntervalMs = 30;
        BoxSim sim;
        Session s;
        RecordingUi ui;
        s.setUi(&ui);
        auto link = std::make_unique<SimLink>(&sim);
        SimLink* l = link.get();
        l->setKind(usb ? Link::Kind::Usb : Link::Kind::Tcp);
        l->goSilentAfter(0);
        s.adoptLink(std::move(link), kind);
        s.statusTimer().stop();
        QSignalSpy expired(&s, &Session::watchdogExpired);
        s.setStep(2021);
        QVERIFY(expired.wait(5000));
        QTest::qWait(300);
        QCOMPARE(l->sentCodes().contains(cmd::StatusPoll), polled);
        QCOMPARE(ui.messages.size(), 1);  // one silence, one message, however many polls went unanswered
    }

    void tabClickedDuringTheTidyUp()
    {
        Rig r(0x14);
        QVERIFY(r.connect());
        r.sim.clearLog();
        bool clicked = false;
        QObject::connect(&r.s(), &Session::stateChanged, &r.h.main(), [&] {
            if (!clicked && r.s().dialogueStep == 2027) {
                clicked = true;
                r.h.showPage(MainWindow::WallPageIdx);
            }
        });
        QVERIFY(r.h.click(QStringLiteral("LinkBtn")));
        QVERIFY(clicked);
        QVERIFY(!r.s().linkUp());
        QCOMPARE(r.h.main().pageControl()->currentIndex(), int(MainWindow::WallPageIdx));
        QTRY_VERIFY(!r.settings().isEmpty() && r.settings().last() == QByteArray("s00EBC+001\r\n"));
        QList<int> selected;
        for (const QByteArray& p : r.sim.receivedWithCode(cmd::SelectWindow))
            selected << byteOf(p, 8);
        QCOMPARE(selected, (QList<int>{0, 1, 2, 3, 0}));
        QCOMPARE(r.sim.receivedWithCode(cmd::TestPattern).size(), 4);
    }

    void loadingFewerWindowsKeepsTheBoxId()
    {
        Rig r(0x24);
        QVERIFY(r.connect());
        SettingsStore file;
        file.setModelFlags(0x22);
        file.overlapCentre = 1800;
        file.resetAllWindows();
        file.window[0].boxId = 42;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("two.BSF"));
        QString error;
        QVERIFY2(writeSettingsFile(file, path, &error), qPrintable(error));
        r.sim.clearLog();
        r.h.main().settingsFiles().chooseFile = [&](bool) { return path; };
        QVERIFY(r.h.click(QStringLiteral("BtnLoadSetting")));
        QVERIFY(r.h.waitAnswered(20000));
        QVERIFY(r.settings().contains(QByteArray("S00BID+042\r\n")));
        // The only box: the question about the file's window count (answered Yes).
        QCOMPARE(r.h.messages.size(), 1);
        QCOMPARE(r.h.messages.first().buttons, MessageRequest::Buttons::YesNo);
        QVERIFY(r.h.texts().first().startsWith(QStringLiteral("two.BSF was made for a box with 2 windows; this box has 4.")));
    }
};

QTEST_MAIN(TestSilentBox)
#include "test_silent_box.moc"
