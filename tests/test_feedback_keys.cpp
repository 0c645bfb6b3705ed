// What the window tells while long work runs and when it ends, the question
// before a file for another window count is written, and the keyboard and
// tooltip help; end to end against the simulated box.
#include "ui/StatusLine.h"
#include "ui/Widgets.h"
#include "pages/Page.h"
#include "protocol/Tunables.h"
#include "tests/support/GuiHarness.h"
#include "tests/support/SimThread.h"
#include "tests/support/Wire.h"

#include <QEventLoop>
#include <QHelpEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstring>

using namespace mx;
using mx::test::GuiHarness;

namespace {

QString statusText(GuiHarness& h)
{
    return h.main().statusLine()->text();
}

QList<QByteArray> settingsOn(const SimThread& sim, const char* mnemonic)
{
    QList<QByteArray> out;
    for (const QByteArray& p : sim.receivedWithCode(cmd::Setting))
        if (p.mid(11, 3) == mnemonic)
            out << p.mid(8, 12);
    return out;
}

// The text a tooltip event over w shows (or would show) right now.
QString tipOver(QWidget* w)
{
    QToolTip::hideText();
    QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &e);
    const QString t = QToolTip::text();
    return t.isEmpty() ? w->toolTip() : t;
}

// A settings file saved from a box of these model flags.
QString fileFrom(uint8_t flags, const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("f%1.BSF").arg(flags, 2, 16, QLatin1Char('0')));
    SimThread sim([flags](BoxSim& b) { b.setModelFlags(flags); });
    GuiHarness h;
    h.main().settingsFiles().chooseFile = [&](bool) { return file; };
    if (!h.connectLocal(sim.port()))
        return QString();
    h.click(QStringLiteral("BtnSaveSetting"));
    h.click(QStringLiteral("LinkBtn"));
    return QFile::exists(file) ? file : QString();
}

} // namespace

class TestFeedbackKeys : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        GuiHarness::quickTimings();
        tunables().replyBoundMs = 1000;
        tunables().connectTimeoutMs = 400;
    }

    // Connect, save, load: each says what runs and how it ended.
    void connectSaveLoadReport()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("w.BSF"));
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        GuiHarness h;
        h.main().settingsFiles().chooseFile = [&](bool) { return file; };
        QStringList seen;
        auto* line = h.main().statusLine();
        QObject::connect(&h.session(), &Session::stateChanged, line, [&] {
            if (seen.isEmpty() || seen.last() != line->text())
                seen << line->text();
        });
        h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
        QCOMPARE(statusText(h), QStringLiteral("Connecting to 127.0.0.1, port %1…").arg(sim.port()));
        QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp(), 5000);
        // Save during the read-out: nothing written, and the line says why.
        QTRY_VERIFY_WITH_TIMEOUT(h.session().dialogueStep != 0, 5000);
        h.click(QStringLiteral("BtnSaveSetting"));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(statusText(h), QStringLiteral("Not saved: the box is busy; save again when it has finished."));
        QVERIFY(h.session().waitIdle(5000));
        QVERIFY(seen.contains(QStringLiteral("Reading the box's settings…")));
        QVERIFY2(statusText(h).startsWith(QStringLiteral("Connected: settings read from the box")), qPrintable(statusText(h)));
        QVERIFY(statusText(h).endsWith(QStringLiteral("4 windows).")));

        h.click(QStringLiteral("BtnSaveSetting"));
        QCOMPARE(statusText(h), QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(file)));

        seen.clear();
        h.click(QStringLiteral("BtnLoadSetting"));
        QVERIFY(h.session().waitIdle(10000));
        QVERIFY(seen.contains(QStringLiteral("Loading w.BSF into the box…")));
        QCOMPARE(statusText(h), QStringLiteral("Settings loaded into the box: 4 windows"));
        QVERIFY(!sim.receivedWithCode(cmd::BlockWrite).isEmpty());
        QVERIFY(h.texts().isEmpty());

        h.click(QStringLiteral("LinkBtn"));
        QTRY_VERIFY(!h.session().linkUp());
        QCOMPARE(statusText(h), QStringLiteral("Disconnected."));
    }

    // A load the box stops answering in the middle of says that it stopped and why.
    void loadStoppedBySilence()
    {
        QTemporaryDir dir;
        const QString file = fileFrom(0x14, dir);
        QVERIFY(!file.isEmpty());
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        GuiHarness h;
        h.main().settingsFiles().chooseFile = [&](bool) { return file; };
        QVERIFY(h.connectLocal(sim.port()));
        sim.run([](BoxSim& b) {
            BoxSim::Faults f;
            f.noAnswerAfter = 0;
            b.setFaults(f);
        });
        h.click(QStringLiteral("BtnLoadSetting"));
        QTRY_VERIFY_WITH_TIMEOUT(h.session().dialogueStep == 0, 5000);
        QCOMPARE(statusText(h), QStringLiteral("Loading the settings into the box stopped: the box does not answer."));
        QVERIFY(h.main().isEnabled());
    }

    // A new error replaces the one the line showed before.
    void newErrorReplacesOld()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        GuiHarness h;
        h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), port);
        QTRY_VERIFY_WITH_TIMEOUT(statusText(h).startsWith(QStringLiteral("Can't link to 127.0.0.1")), 5000);
        QTRY_VERIFY(h.find(QStringLiteral("LinkBtn"))->isEnabled());
        h.main().linkPanel().connectTo(QStringLiteral("300.1.2.3"), 8);
        QCOMPARE(h.texts().size(), 2);
        QCOMPARE(statusText(h), h.texts().last());
        QVERIFY(statusText(h).contains(QStringLiteral("300.1.2.3")));
    }

    // The Video Wall reset holds the window: the line says so while it lasts,
    // then how the re-read ended.
    void holdShowsBusyText()
    {
        tunables().holdLongMs = 1500;
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        GuiHarness h;
        QVERIFY(h.connectLocal(sim.port()));
        h.showPage(MainWindow::WallPageIdx);
        QVERIFY(h.waitAnswered());
        QString during;
        QTimer::singleShot(400, &h.main(), [&] { during = statusText(h); });
        QVERIFY(h.click(QStringLiteral("BtnReset")));
        QVERIFY(h.waitAnswered());
        QCOMPARE(during, QStringLiteral("Busy: the box takes the change; the window waits 2 s."));
        QCOMPARE(statusText(h), QStringLiteral("Done: wall and PIP settings read back."));
    }

    // A file for four windows into a two-window box: asked first. No writes
    // nothing; Yes (with the question left open while the box's status
    // polls go on behind it) loads the box's two windows.
    void otherWindowCountAsksFirst()
    {
        QTemporaryDir dir;
        const QString file = fileFrom(0x14, dir);
        QVERIFY(!file.isEmpty());
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x12); });
        GuiHarness h;
        h.main().settingsFiles().chooseFile = [&](bool) { return file; };
        QVERIFY(h.connectLocal(sim.port()));
        PictureSettingsRec before[kWindows];
        std::memcpy(before, h.session().store.picture, sizeof before);

        h.setAnswer(false);
        h.click(QStringLiteral("BtnLoadSetting"));
        QCOMPARE(h.messages.size(), 1);
        QCOMPARE(h.messages.first().buttons, MessageRequest::Buttons::YesNo);
        QVERIFY2(h.texts().first().startsWith(QStringLiteral("%1 was made for a box with 4 windows; this box has 2.")
                                                  .arg(QFileInfo(file).fileName())),
                 qPrintable(h.texts().first()));
        QVERIFY(h.texts().first().contains(QStringLiteral("windows 3 to 4 are left out")));
        GuiHarness::settle();
        QVERIFY(sim.receivedWithCode(cmd::BlockWrite).isEmpty());
        QCOMPARE(std::memcmp(before, h.session().store.picture, sizeof before), 0);
        QVERIFY(statusText(h).endsWith(QStringLiteral("not loaded; nothing changed.")));

        // Yes, after a while: the poll runs meanwhile and may start a re-read.
        tunables().statusIntervalMs = 200;
        h.session().enableStatusTimer();
        h.session().statusTimer().setInterval(200);
        const int pollsBefore = sim.receivedWithCode(cmd::StatusPoll).size();
        int pollsWhileOpen = 0;
        Messages::setInterceptor([&](const MessageRequest& m) {
            h.messages << m;
            QEventLoop loop;
            QTimer::singleShot(1200, &loop, &QEventLoop::quit);
            loop.exec();
            pollsWhileOpen = sim.receivedWithCode(cmd::StatusPoll).size() - pollsBefore;
            return int(m.buttons == MessageRequest::Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok);
        });
        h.click(QStringLiteral("BtnLoadSetting"));
        QVERIFY(pollsWhileOpen > 0);
        QTRY_VERIFY_WITH_TIMEOUT(statusText(h) == QStringLiteral("Settings loaded into the box: 2 windows"), 10000);
        // Only the box's two windows were written.
        QList<int> windows;
        for (const QByteArray& p : sim.receivedWithCode(cmd::BlockCommit))
            windows << int(uint8_t(p[8]));
        QCOMPARE(windows, (QList<int>{0, 1}));
    }

    // Ctrl+Tab and Ctrl+Shift+Tab walk the pages that are shown, round the ends;
    // while a dialogue runs they are swallowed like every key.
    void ctrlTabChangesPages()
    {
        GuiHarness h;
        QTabWidget* tabs = h.main().pageControl();
        QWidget* focus = h.find(QStringLiteral("BtnSaveSetting"));
        focus->setFocus();
        QCOMPARE(tabs->currentIndex(), int(MainWindow::PicturePageIdx));
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), int(MainWindow::WallPageIdx));
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        // Past the first page to the last shown one (About is hidden).
        QCOMPARE(tabs->currentIndex(), int(MainWindow::FirmwarePageIdx));
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), int(MainWindow::PicturePageIdx));
        h.session().dialogueStep = 2021;
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), int(MainWindow::PicturePageIdx));
        h.session().dialogueStep = 0;
    }

    // A bar reached with Tab steps with the arrow keys and sends what a click
    // step sends: once per step, and a held key once, when it is let go. On
    // the warp page the arrows stay the page's shortcuts.
    void barKeysSendAsClicks()
    {
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        GuiHarness h;
        QVERIFY(h.connectLocal(sim.port()));
        auto* bar = h.find<ScrollBar>(QStringLiteral("SBBri"));
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
        bar->setFocus();
        QVERIFY(bar->hasFocus());
        const int start = bar->value();

        QTest::keyClick(bar, Qt::Key_Right);
        QVERIFY(h.waitAnswered());
        QCOMPARE(settingsOn(sim, "BRI"), QList<QByteArray>{test::settingBytes("BRI", qPrintable(QString::asprintf("+%03d", start + 1)))});

        // Held: three repeats, one command with the end value.
        QTest::keyPress(bar, Qt::Key_Right);
        for (int i = 0; i < 3; ++i)
            QTest::sendKeyEvent(QTest::KeyAction::Press, bar, Qt::Key_Right, QString(), Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        QVERIFY(h.waitAnswered());
        const QList<QByteArray> sent = settingsOn(sim, "BRI");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last(), test::settingBytes("BRI", qPrintable(QString::asprintf("+%03d", start + 5))));
        QCOMPARE(int(h.session().store.picture[0].brightness), start + 5);
    }

    // Tooltips: the indicator legend, the bars' ranges, and "- - - -" explained.
    void tooltipsExplain()
    {
        GuiHarness h;
        QVERIFY(tipOver(h.find(QStringLiteral("PnlIpt1"))).contains(QStringLiteral("green = a signal")));
        QVERIFY(tipOver(h.find(QStringLiteral("PnlOpt3"))).contains(QStringLiteral("orange")));
        const QString hue = tipOver(h.find(QStringLiteral("SBHUE")));
        QVERIFY2(hue.contains(QStringLiteral("Greyed while the input carries no colour")), qPrintable(hue));
        QVERIFY(hue.contains(QStringLiteral("Range 0 to 100")));
        // The overlap edits keep their own hint.
        QVERIFY(h.find(QStringLiteral("EditOle"))->toolTip().startsWith(QStringLiteral("Press up/down  key")));
        h.showPage(MainWindow::InfoPageIdx);
        QLabel* none = nullptr;
        for (QLabel* l : h.main().page(MainWindow::InfoPageIdx)->findChildren<QLabel*>())
            if (l->text() == QLatin1String("- - - -") && l->isVisible())
                none = l;
        QVERIFY(none);
        QCOMPARE(tipOver(none), QStringLiteral("No signal (or nothing shown in this window)."));
        QCOMPARE(none->text(), QStringLiteral("- - - -"));
    }
};

QTEST_MAIN(TestFeedbackKeys)
#include "test_feedback_keys.moc"
