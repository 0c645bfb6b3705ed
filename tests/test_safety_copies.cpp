// Safety copies in the real window against the simulated box: one copy of
// the store before every action that replaces many settings and one at
// connecting, the newest 20 per box kept, a copy loaded back giving the box
// what it held, and a state folder that takes no file: one message, the
// action asks, nothing lost.
#include "support/BoxRig.h"
#include "support/FirmwareImages.h"

#include "app/SafetyCopies.h"
#include "app/UndoHistory.h"
#include "maintenance/FirmwarePage.h"
#include "model/SettingsFile.h"
#include "protocol/SafetyCopy.h"
#include "protocol/Tunables.h"
#include "ui/StatusLine.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

using namespace mx;
using mx::test::BoxRig;
using mx::test::GuiHarness;

namespace {

constexpr int kWaitMs = 20000;

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A box whose settings are away from the defaults, so a reset or a load
// changes something that a copy must give back.
void movedBox(BoxSim& b)
{
    b.setModelFlags(0x14);
    SettingsStore& st = b.store();
    st.warpGridType[0] = 5;
    for (int i = 0; i < 45; ++i)
        st.warpGrid[0][i] = {uint16_t(100 + 7 * i), uint16_t(200 + 3 * i)};
    st.blendEdges[0].width[0] = 120;
    st.blendEdges[0].shift[1] = 410;
    st.blendColour[0].transition[0] = 150;
    st.blendColour[0].colourGain[2] = 12;
    st.picture[0].brightness = 77;
}

// The copies of a folder, with their full paths, oldest first.
QStringList copies(const QString& folder)
{
    QStringList out;
    for (const QString& name : safetyCopiesIn(folder))
        out << QDir(folder).filePath(name);
    return out;
}

// Every message box stays open a while with the event loop running, as a
// user reading it; the answer is `yes`.
void holdBoxes(GuiHarness& h, bool yes, int ms = 300)
{
    Messages::setInterceptor([&h, yes, ms](const MessageRequest& m) {
        h.messages << m;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return int(yes ? (m.buttons == MessageRequest::Buttons::OkCancel ? QMessageBox::Ok : QMessageBox::Yes)
                       : (m.buttons == MessageRequest::Buttons::OkCancel ? QMessageBox::Cancel : QMessageBox::No));
    });
}

} // namespace

class TestSafetyCopies : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        GuiHarness::quickTimings();
        tunables().holdLongMs = 50;
        m_state = std::make_unique<QTemporaryDir>();
        m_oldState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
    }
    void cleanup()
    {
        Messages::setInterceptor({});
        qputenv("XDG_STATE_HOME", m_oldState);
        m_state.reset();
    }

    // The folder is named by the box ID and the address; whatever a host
    // name or a device path holds, the name stays one folder below the root.
    void folderNameStaysInTheRoot_data()
    {
        QTest::addColumn<int>("boxId");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("folder");
        QTest::newRow("port 8") << 7 << "192.168.0.100:8" << "box07_192.168.0.100";
        QTest::newRow("other port") << 12 << "127.0.0.1:5555" << "box12_127.0.0.1_5555";
        QTest::newRow("IPv6") << 0 << "::1:8" << "box00___1";
        QTest::newRow("USB") << 3 << "USB /dev/hidraw4" << "box03_usb-hidraw4";
        QTest::newRow("climbing host") << 1 << "../../etc/x:8" << "box01_.._.._etc_x";
        QTest::newRow("slashes and blanks") << 255 << "a/b c\\d:8" << "box255_a_b_c_d";
    }
    void folderNameStaysInTheRoot()
    {
        QFETCH(int, boxId);
        QFETCH(QString, peer);
        QFETCH(QString, folder);
        QCOMPARE(safetyFolderName(boxId, peer), folder);
        QCOMPARE(safetyCopiesRoot(), m_state->path() + QStringLiteral("/morvex-control-tool/safety"));
    }

    void bulkActionTakesOneCopyOfTheStore_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::newRow("Load Setting") << 0 << "BtnLoadSetting" << "Load Setting";
        QTest::newRow("profile load") << int(MainWindow::SystemPageIdx) << "BtnLdPF3" << "Load profile 3";
        QTest::newRow("all reset") << int(MainWindow::SystemPageIdx) << "BtnAllReset" << "All reset";
        QTest::newRow("factory reset") << int(MainWindow::SystemPageIdx) << "FRstBtn" << "Factory reset";
        QTest::newRow("warp reset") << int(MainWindow::WarpPageIdx) << "BtnWPReset" << "Warp reset";
        QTest::newRow("raw grid reset") << int(MainWindow::WarpPageIdx) << "BtnGridRest" << "Raw grid reset";
        QTest::newRow("blend edges") << int(MainWindow::Blend1PageIdx) << "BtnEdgeReset" << "Blend edge reset";
        QTest::newRow("blend shift") << int(MainWindow::Blend1PageIdx) << "BtnShiftRst" << "Blend shift reset";
        QTest::newRow("blend transition") << int(MainWindow::Blend1PageIdx) << "BtnGammaTransReset"
                                          << "Blend transition reset";
        QTest::newRow("blend colour gain") << int(MainWindow::Blend1PageIdx) << "BTNColorGainReset"
                                           << "Blend colour gain reset";
        QTest::newRow("video wall") << int(MainWindow::WallPageIdx) << "BtnReset" << "Video wall reset";
        QTest::newRow("firmware update") << int(MainWindow::FirmwarePageIdx) << "ProgBtn" << "Firmware update";
    }
    // Each action writes one copy, before it changes anything: the copy is
    // the store as it stood, its name carries the action, and taken() names
    // it for the history.
    void bulkActionTakesOneCopyOfTheStore()
    {
        QFETCH(int, page);
        QFETCH(QString, button);
        QFETCH(QString, action);
        BoxRig r(movedBox);
        QVERIFY(r.onPage(page));
        const QString folder = r.h.main().safetyCopies().boxFolder();
        QCOMPARE(copies(folder).size(), 1);  // as found

        QTemporaryDir files;
        if (button == QLatin1String("BtnLoadSetting")) {
            SettingsStore other = r.s().store;
            other.picture[0].brightness = 33;
            const QString file = files.filePath(QStringLiteral("other.BSF"));
            QVERIFY(writeSettingsFile(other, file, nullptr));
            r.h.main().settingsFiles().chooseFile = [file](bool) { return file; };
        } else if (button == QLatin1String("BtnGridRest")) {
            QVERIFY(r.h.click(QStringLiteral("BtnGrid")));
            QVERIFY(r.clear());
        } else if (button == QLatin1String("ProgBtn")) {
            auto* fw = qobject_cast<FirmwarePage*>(r.h.main().page(MainWindow::FirmwarePageIdx));
            const QString image = files.filePath(QStringLiteral("image.BIN"));
            QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(1024)));
            fw->chooseFile = [image] { return image; };
            QVERIFY(r.h.click(QStringLiteral("BtnLoad")));
        }
        const QByteArray before = settingsFileImage(r.s().store);
        QSignalSpy taken(&r.h.main().safetyCopies(), &SafetyCopies::taken);
        QVERIFY(r.h.click(button));
        QCOMPARE(taken.size(), 1);
        const QStringList now = copies(folder);
        QCOMPARE(now.size(), 2);
        QCOMPARE(taken[0][0].toString(), action);
        QCOMPARE(taken[0][1].toString(), now.last());
        QVERIFY2(now.last().endsWith(QLatin1Char('_') + action.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) +
                                     QStringLiteral(".BSF")),
                 qPrintable(now.last()));
        QVERIFY(contents(now.last()) == before);
        QVERIFY(r.h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))
                    ->toPlainText()
                    .contains(QStringLiteral("safety copy (%1): %2").arg(action, now.last())));
        // The action went ahead; nothing else asked or failed.
        QVERIFY(r.s().waitUntil([&] { return r.s().dialogueStep == 0; }, kWaitMs));
        for (const MessageRequest& m : r.h.messages)
            QVERIFY2(!m.text.contains(QStringLiteral("safety copy")), qPrintable(m.text));
    }

    // The copy at connecting holds what was read out; with older copies in
    // the folder the newest 20 stay, and files of other names are left alone.
    // The menu entry opens the box's folder, greyed with the reason before.
    void connectCopyKeepsTheNewestTwenty()
    {
        BoxRig r(movedBox, false);
        auto* open = r.h.find<QAction>(QStringLiteral("ActOpenSafetyFolder"));
        QVERIFY(open && !open->isEnabled());
        QCOMPARE(open->text(), QStringLiteral("Open safety copies folder (no box connected yet)"));

        const int boxId = r.sim.store().window[0].boxId;
        const QString folder = safetyCopiesRoot() + QLatin1Char('/') +
                               safetyFolderName(boxId, QStringLiteral("127.0.0.1:%1").arg(r.sim.port()));
        QVERIFY(QDir().mkpath(folder));
        const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-3);
        QStringList older;
        for (int i = 0; i < 25; ++i) {
            const QString path = QDir(folder).filePath(safetyCopyName(first.addSecs(60 * i), QStringLiteral("warp reset")));
            QVERIFY(mx::test::writeFile(path, QByteArray("older")));
            older << path;
        }
        const QString notes = QDir(folder).filePath(QStringLiteral("notes.BSF"));
        QVERIFY(mx::test::writeFile(notes, QByteArray("mine")));

        r.h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), r.sim.port());
        QVERIFY(r.settled());
        QCOMPARE(r.h.main().safetyCopies().boxFolder(), folder);
        const QStringList kept = copies(folder);
        QCOMPARE(kept.size(), kSafetyCopiesKept);
        QCOMPARE(kept.mid(0, 19), older.mid(6));
        QVERIFY(kept.last().endsWith(QStringLiteral("_as-found.BSF")));
        QVERIFY(contents(kept.last()) == settingsFileImage(r.s().store));
        QVERIFY(QFileInfo::exists(notes));
        QVERIFY(r.h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))
                    ->toPlainText()
                    .contains(QStringLiteral("safety copy (as found): ") + QDir::toNativeSeparators(kept.last())));
        QVERIFY(r.h.main().statusLine()->text().startsWith(QStringLiteral("Connected: ")));

        QVERIFY(open->isEnabled());
        QCOMPARE(open->text(), QStringLiteral("Open safety copies folder"));
        QList<QUrl> opened;
        r.h.main().safetyCopies().openUrl = [&](const QUrl& u) { return opened << u, true; };
        QVERIFY(QDir(folder).removeRecursively());
        open->trigger();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(QFileInfo(folder).isDir());
    }

    // A calibrated grid reset on the box, then Undo: its copy is loaded back
    // as Load Setting loads a file and the box holds the whole grid again;
    // Redo loads what the reset had left.
    void warpResetUndone()
    {
        BoxRig r(movedBox);
        QVERIFY(r.onPage(MainWindow::WarpPageIdx));
        const SettingsStore found = r.sim.store();
        QSignalSpy taken(&r.h.main().safetyCopies(), &SafetyCopies::taken);
        QVERIFY(r.h.click(QStringLiteral("BtnWPReset")));
        QVERIFY(r.settled());
        const SettingsStore reset = r.sim.store();
        QVERIFY(std::memcmp(reset.warpGrid[0], found.warpGrid[0], sizeof found.warpGrid[0]) != 0);
        QCOMPARE(taken.size(), 1);

        UndoHistory& history = r.h.main().history();
        QVERIFY(history.canUndo());
        QSignalSpy finished(&history, &UndoHistory::finished);
        QTest::keyClick(&r.h.main(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
        QCOMPARE(finished[0][0].toBool(), true);
        QVERIFY(r.settled());
        QCOMPARE(taken.size(), 1);  // the load back is no new action
        SettingsStore box = r.sim.store();
        QVERIFY(std::memcmp(box.warpGrid, found.warpGrid, sizeof box.warpGrid) == 0);
        QVERIFY(std::memcmp(box.warpCorners, found.warpCorners, sizeof box.warpCorners) == 0);
        QCOMPARE(box.warpGridType[0], found.warpGridType[0]);

        QVERIFY(history.canRedo());
        history.redo();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWaitMs);
        QCOMPARE(finished[1][0].toBool(), true);
        QVERIFY(r.settled());
        box = r.sim.store();
        QVERIFY(std::memcmp(box.warpGrid, reset.warpGrid, sizeof box.warpGrid) == 0);
    }

    // A file loaded, then the copy taken before it loaded back: the box
    // equals the copy (read back with a save of its store).
    void loadSettingUndoneByItsCopy()
    {
        BoxRig r(movedBox);
        QVERIFY(r.settled());
        QTemporaryDir files;
        SettingsStore other = r.s().store;
        other.picture[0].brightness = 33;
        other.warpGrid[0][4] = {5, 6};
        const QString file = files.filePath(QStringLiteral("other.BSF"));
        QVERIFY(writeSettingsFile(other, file, nullptr));
        r.h.main().settingsFiles().chooseFile = [file](bool) { return file; };
        QSignalSpy taken(&r.h.main().safetyCopies(), &SafetyCopies::taken);
        QVERIFY(r.h.click(QStringLiteral("BtnLoadSetting")));
        QVERIFY(r.settled());
        QCOMPARE(int(r.sim.store().picture[0].brightness), 33);
        QCOMPARE(taken.size(), 1);

        const QString copy = taken[0][1].toString();
        QVERIFY(r.h.main().safetyCopies().loadCopy(copy));
        QVERIFY(r.settled());
        QCOMPARE(int(r.sim.store().picture[0].brightness), 77);
        // The box read back equals the copy, byte for byte.
        const QString saved = files.filePath(QStringLiteral("after.BSF"));
        r.h.main().settingsFiles().chooseFile = [saved](bool) { return saved; };
        QVERIFY(r.h.click(QStringLiteral("BtnSaveSetting")));
        QCOMPARE(contents(saved), contents(copy));
    }

    // A state folder that takes no copy: said once at connecting (on the
    // status line and in the memo, no box), then each action asks once,
    // with its box left open a while. No: nothing is sent. Yes: the action
    // runs without a copy. The copies already there are untouched and no
    // half-written file is left.
    void unwritableStateFolder_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("folder blocked, stop") << false << false;
        QTest::newRow("folder blocked, go on") << false << true;
        QTest::newRow("disk full, stop") << true << false;
        QTest::newRow("disk full, go on") << true << true;
    }
    void unwritableStateFolder()
    {
        QFETCH(bool, fullDisk);
        QFETCH(bool, goOn);
        BoxRig r(movedBox, false);
        const QString root = safetyCopiesRoot();
        const QString folder = root + QLatin1Char('/') +
                               safetyFolderName(r.sim.store().window[0].boxId,
                                                QStringLiteral("127.0.0.1:%1").arg(r.sim.port()));
        QString earlier;
        if (fullDisk) {
            QVERIFY(writeSafetyCopy(r.sim.store(), folder, QStringLiteral("warp reset"), &earlier, nullptr,
                                    QDateTime::currentDateTimeUtc().addDays(-1)));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(root).path()));
            QVERIFY(mx::test::writeFile(root, QByteArray("a file where the folder goes")));
        }
        const QByteArray earlierBytes = fullDisk ? contents(earlier) : QByteArray();
        // A file may grow to 4 KiB: a settings file does not fit.
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (fullDisk) {
            struct rlimit small = old;
            small.rlim_cur = 4096;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        });

        r.h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), r.sim.port());
        QVERIFY(r.settled());
        QVERIFY(r.h.messages.isEmpty());
        QVERIFY2(r.h.main().statusLine()->text().startsWith(QStringLiteral("No safety copy as found: ")),
                 qPrintable(r.h.main().statusLine()->text()));
        QVERIFY(r.h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))->toPlainText().contains(QStringLiteral("safety copy failed: ")));

        QVERIFY(r.onPage(MainWindow::WarpPageIdx));
        const SettingsStore box = r.sim.store();
        holdBoxes(r.h, goOn);
        QSignalSpy taken(&r.h.main().safetyCopies(), &SafetyCopies::taken);
        QVERIFY(r.h.click(QStringLiteral("BtnWPReset")));
        QVERIFY(r.settled());
        QCOMPARE(r.h.messages.size(), 1);
        const MessageRequest& asked = r.h.messages[0];
        QVERIFY(asked.buttons == MessageRequest::Buttons::YesNo);
        QVERIFY2(asked.text.startsWith(QStringLiteral("No safety copy of the box's settings could be written before Warp reset:\n")),
                 qPrintable(asked.text));
        QVERIFY(asked.text.endsWith(QStringLiteral("Go on without one?")));
        QCOMPARE(taken.size(), 0);
        if (goOn) {
            QCOMPARE(r.codes().first(), 0x6120u);
            QVERIFY(std::memcmp(r.sim.store().warpGrid[0], box.warpGrid[0], sizeof box.warpGrid[0]) != 0);
        } else {
            QCOMPARE(r.sent, 0);
            QVERIFY(std::memcmp(r.sim.store().warpGrid, box.warpGrid, sizeof box.warpGrid) == 0);
            QCOMPARE(r.h.main().statusLine()->text(), QStringLiteral("Warp reset not done; nothing changed."));
        }
        QVERIFY(r.h.main().isEnabled());
        if (fullDisk) {
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(earlier).fileName()});
            QCOMPARE(contents(earlier), earlierBytes);
        } else {
            QCOMPARE(contents(root), QByteArray("a file where the folder goes"));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_state;
    QByteArray m_oldState;
};

QTEST_MAIN(TestSafetyCopies)
#include "test_safety_copies.moc"
