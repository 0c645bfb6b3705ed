// "Find boxes…" in the window, against simulated boxes on addresses of their
// own in 127.0.0.0/8: the table fills as boxes answer (kinds 0 and 3, a
// silent one left out), a double-click or Connect connects the window,
// several boxes are backed up or updated at once with each box's state in
// its column, and the address field keeps the boxes reached last.
#include "app/BoxFinder.h"
#include "app/Remembered.h"
#include "ui/GreyReason.h"
#include "protocol/Tunables.h"
#include "support/BoxProcesses.h"
#include "support/FirmwareImages.h"
#include "support/GuiHarness.h"
#include "support/SimThread.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace mx;
using mx::test::GuiHarness;

namespace {

QTableWidget* tableOf(BoxFinder* f) { return f->findChild<QTableWidget*>(QStringLiteral("BoxTable")); }
QString stateOf(BoxFinder* f) { return f->findChild<QLabel*>(QStringLiteral("FinderState"))->text(); }

int rowOf(BoxFinder* f, const QString& address)
{
    QTableWidget* t = tableOf(f);
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text().startsWith(address + QLatin1Char(':')))
            return r;
    return -1;
}

void chooseRows(BoxFinder* f, const QList<int>& rows)
{
    QTableWidget* t = tableOf(f);
    t->clearSelection();
    for (int r : rows)
        t->selectionModel()->select(t->model()->index(r, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class TestBoxFinder : public QObject {
    Q_OBJECT

    mx::test::BoxProcesses m_sims;

    // The window with its finder open over 127.0.0.2-9, the scan over.
    BoxFinder* openFinder(GuiHarness& h, const QString& range = QStringLiteral("127.0.0.2-9"))
    {
        h.main().linkPanel().setDefaultPort(m_sims.port());
        h.main().linkPanel().setScanRange(range);
        if (!h.click(QStringLiteral("BtnFindBoxes")))
            return nullptr;
        BoxFinder* f = h.main().linkPanel().finder();
        if (!f || !QTest::qWaitFor([f] { return !f->busy(); }, 10000))
            return nullptr;
        return f;
    }

private slots:
    void initTestCase()
    {
        GuiHarness::quickTimings();
        // .2 a box, .3 a K306, .4 silent, .5 a box that reports a wrong firmware checksum.
        QVERIFY(m_sims.start(QStringLiteral("127.0.0.2")));
        QVERIFY(m_sims.start(QStringLiteral("127.0.0.3"), {"--k306"}));
        QVERIFY(m_sims.start(QStringLiteral("127.0.0.4"), {"--no-answer-after", "0"}));
        QVERIFY(m_sims.start(QStringLiteral("127.0.0.5"), {"--bad-checksum", "--model-flags", "0x22", "--model-code", "MVX-2L"}));
    }
    void cleanupTestCase() { m_sims.stopAll(); }

    void findsAndConnects()
    {
        GuiHarness h;
        BoxFinder* f = openFinder(h);
        QVERIFY(f);
        QVERIFY(f->isVisible());
        QCOMPARE(f->findChild<QLineEdit*>(QStringLiteral("ScanRange"))->text(), QStringLiteral("127.0.0.2-9"));
        QTableWidget* t = tableOf(f);
        QCOMPARE(t->rowCount(), 3);
        QVERIFY2(stateOf(f).startsWith(QStringLiteral("3 boxes found")), qPrintable(stateOf(f)));
        QCOMPARE(rowOf(f, QStringLiteral("127.0.0.4")), -1);  // silent: not listed
        const int k306 = rowOf(f, QStringLiteral("127.0.0.3"));
        const int plain = rowOf(f, QStringLiteral("127.0.0.2"));
        const int other = rowOf(f, QStringLiteral("127.0.0.5"));
        QVERIFY(k306 >= 0 && plain >= 0 && other >= 0);
        QCOMPARE(t->item(k306, 4)->text(), QStringLiteral("K306"));
        QCOMPARE(t->item(plain, 4)->text(), QStringLiteral("box"));
        QCOMPARE(t->item(other, 1)->text(), QStringLiteral("MVX-2L"));

        // A double-click connects the window to that box.
        const QRect cell = t->visualItemRect(t->item(plain, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp() && !h.session().busy(), 10000);
        QVERIFY(h.session().peerName().contains(QStringLiteral("127.0.0.2")));
        QCOMPARE(h.session().deviceKind, 0);

        // Connect on another row: the window lets the first box go and takes the K306.
        chooseRows(f, {k306});
        QVERIFY(f->findChild<QPushButton*>(QStringLiteral("BtnConnectBox"))->isEnabled());
        f->findChild<QPushButton*>(QStringLiteral("BtnConnectBox"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp() && h.session().deviceKind == 3 && !h.session().busy(), 10000);
        QVERIFY(h.session().peerName().contains(QStringLiteral("127.0.0.3")));
        const QString port = QString::number(m_sims.port());
        QCOMPARE(h.main().linkPanel().addressHistory(), (QStringList{"127.0.0.3:" + port, "127.0.0.2:" + port}));
        // The scan never went past the identity of the silent box.
        QVERIFY(!m_sims.logOf(QStringLiteral("127.0.0.4")).contains(QStringLiteral("RX 00006001")));
        // Stop ends a scan at once and says so; the dialog stays usable.
        f->findChild<QLineEdit*>(QStringLiteral("ScanRange"))->setText(QStringLiteral("127.0.1.0/24"));
        QVERIFY(f->startScan());
        QVERIFY(f->busy());
        f->findChild<QPushButton*>(QStringLiteral("BtnStop"))->click();
        QVERIFY(!f->busy());
        QVERIFY2(stateOf(f).startsWith(QStringLiteral("Stopped")), qPrintable(stateOf(f)));
        // A range that is none is said in the dialog; nothing starts.
        f->findChild<QLineEdit*>(QStringLiteral("ScanRange"))->setText(QStringLiteral("127.0.0.0/8"));
        QVERIFY(!f->startScan());
        QVERIFY(!f->busy());
        QVERIFY2(stateOf(f).contains(QStringLiteral("127.0.0.0/8")), qPrintable(stateOf(f)));
    }

    // Ranges that share addresses ask each once, and the status says so.
    void overlappingRangesAreSaid()
    {
        GuiHarness h;
        BoxFinder* f = openFinder(h, QStringLiteral("127.0.0.2-3, 127.0.0.3"));
        QVERIFY(f);
        QCOMPARE(tableOf(f)->rowCount(), 2);
        QCOMPARE(stateOf(f), QStringLiteral("2 boxes found; 0 addresses without a box. The ranges 127.0.0.2-3 and "
                                            "127.0.0.3 overlap; each address is asked once."));
    }

    // The box the window is connected to is listed from what the window
    // knows and marked; the scan never opens a second connection to it. The
    // mark follows the window.
    void connectedBoxIsListedAndMarked()
    {
        GuiHarness h;
        h.main().linkPanel().setDefaultPort(m_sims.port());
        h.main().linkPanel().connectTo(QStringLiteral("127.0.0.2"), m_sims.port());
        QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp() && !h.session().busy(), 10000);
        const QString before = m_sims.logOf(QStringLiteral("127.0.0.2"));
        BoxFinder* f = openFinder(h);
        QVERIFY(f);
        QTableWidget* t = tableOf(f);
        QCOMPARE(t->rowCount(), 3);
        const int here = rowOf(f, QStringLiteral("127.0.0.2"));
        QVERIFY(here >= 0);
        QCOMPARE(t->item(here, BoxFinder::kStatusColumn)->text(), QStringLiteral("connected (this window)"));
        QCOMPARE(t->item(here, 1)->text(), QStringLiteral("MVX-4S"));
        QCOMPARE(t->item(here, 3)->text(), QStringLiteral("231017"));
        QCOMPARE(t->item(here, 4)->text(), QStringLiteral("box"));
        const QString after = m_sims.logOf(QStringLiteral("127.0.0.2"));
        QCOMPARE(after.count(QStringLiteral(" connected")), before.count(QStringLiteral(" connected")));
        QCOMPARE(after.count(QStringLiteral("another client waits")), before.count(QStringLiteral("another client waits")));
        // Connect to the box the window has says why it is grey; so do the
        // runs for several boxes that hold it.
        auto* connectBtn = f->findChild<QPushButton*>(QStringLiteral("BtnConnectBox"));
        chooseRows(f, {here});
        QVERIFY(!connectBtn->isEnabled());
        QVERIFY2(greyReason(connectBtn).contains(QStringLiteral("connected to this box")), qPrintable(greyReason(connectBtn)));
        QVERIFY(greyReason(f->findChild<QPushButton*>(QStringLiteral("BtnBackupBoxes"))).contains(QStringLiteral("127.0.0.2")));
        // Disconnected, the row is a found box again; connected, marked again.
        QVERIFY(h.click(QStringLiteral("LinkBtn")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.session().linkUp(), 10000);
        QCOMPARE(t->item(here, BoxFinder::kStatusColumn)->text(), QStringLiteral("found"));
        QVERIFY(connectBtn->isEnabled());
        connectBtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp() && !h.session().busy(), 10000);
        QCOMPARE(t->item(here, BoxFinder::kStatusColumn)->text(), QStringLiteral("connected (this window)"));
    }

    // Every button says what it does, and a grey one why; a range that is
    // none clears the table and names the bad part once; "Find boxes…" is
    // the next Tab stop after the address and opens with Ctrl+F.
    void buttonsSayWhyAndBadRange()
    {
        GuiHarness h;
        QVERIFY(h.click(QStringLiteral("RBTCP")));
        auto* ip = h.find(QStringLiteral("IPAddress"));
        h.main().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.main()));
        ip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ip, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 QStringLiteral("BtnFindBoxes"));
        h.main().linkPanel().setDefaultPort(m_sims.port());
        h.main().linkPanel().setScanRange(QStringLiteral("127.0.0.2-9"));
        QTest::keyClick(&h.main(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(h.main().linkPanel().finder(), 5000);  // the button shows its press first
        BoxFinder* f = h.main().linkPanel().finder();
        QTRY_VERIFY_WITH_TIMEOUT(!f->busy(), 10000);
        QTableWidget* t = tableOf(f);
        QCOMPARE(t->rowCount(), 3);

        for (QPushButton* b : f->findChildren<QPushButton*>())
            QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
        struct Grey {
            QList<int> rows;
            const char* button;
            const char* why;
        };
        const Grey greys[] = {
            {{0, 1}, "BtnConnectBox", "2 boxes are chosen"},
            {{}, "BtnConnectBox", "no box is chosen"},
            {{}, "BtnBackupBoxes", "no box is chosen"},
            {{}, "BtnFirmwareBoxes", "no box is chosen"},
            {{0}, "BtnStop", "nothing is going on"},
        };
        for (const Grey& g : greys) {
            chooseRows(f, g.rows);
            auto* b = f->findChild<QPushButton*>(QLatin1String(g.button));
            QVERIFY2(!b->isEnabled(), g.button);
            QVERIFY2(greyReason(b).contains(QLatin1String(g.why)), qPrintable(greyReason(b)));
        }

        f->findChild<QLineEdit*>(QStringLiteral("ScanRange"))->setText(QStringLiteral("127.0.0.2 127.0.0.x"));
        QVERIFY(!f->startScan());
        QCOMPARE(t->rowCount(), 0);
        QVERIFY2(stateOf(f).count(QStringLiteral("\"127.0.0.x\"")) == 1, qPrintable(stateOf(f)));
        QVERIFY(!f->findChild<QPushButton*>(QStringLiteral("BtnConnectBox"))->isEnabled());
    }

    // Several boxes at once: each row says what runs, then done or failed
    // and why; the window stays usable meanwhile.
    void fleet_data()
    {
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<QString>("summary");
        QTest::newRow("firmware, one box fails") << true << "Firmware: 2 of 3 boxes ok, 1 failed (see the Status column).";
        // A K306 keeps no settings file: its backup fails with the reason.
        QTest::newRow("backup") << false << "Backup: 2 of 3 boxes ok, 1 failed (see the Status column).";
    }
    void fleet()
    {
        QFETCH(bool, firmware);
        QFETCH(QString, summary);
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.BIN"));
        QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(0x18000)));
        GuiHarness h;
        BoxFinder* f = openFinder(h);
        QVERIFY(f);
        QTableWidget* t = tableOf(f);
        f->chooseImage = [&] { return image; };
        f->chooseFolder = [&] { return dir.filePath(QStringLiteral("backups")); };
        chooseRows(f, {0, 1, 2});
        if (!firmware) {
            // A folder that is not there is said, and not made.
            f->findChild<QPushButton*>(QStringLiteral("BtnBackupBoxes"))->click();
            QVERIFY(!f->busy());
            QCOMPARE(stateOf(f), QStringLiteral("Cannot write into the folder %1: no such folder").arg(dir.filePath(QStringLiteral("backups"))));
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("backups"))));
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("backups"))));
        }
        QStringList seen;  // what the status column showed while the run went on
        connect(t, &QTableWidget::itemChanged, this, [&](QTableWidgetItem* item) {
            if (item->column() == BoxFinder::kStatusColumn)
                seen << item->text();
        });
        QVERIFY(f->findChild<QPushButton*>(firmware ? QStringLiteral("BtnFirmwareBoxes") : QStringLiteral("BtnBackupBoxes"))
                    ->isEnabled());
        f->findChild<QPushButton*>(firmware ? QStringLiteral("BtnFirmwareBoxes") : QStringLiteral("BtnBackupBoxes"))->click();
        QVERIFY(f->busy());
        QVERIFY(f->findChild<QPushButton*>(QStringLiteral("BtnStop"))->isEnabled());
        QVERIFY(!f->findChild<QPushButton*>(QStringLiteral("BtnScan"))->isEnabled());
        QVERIFY(h.click(QStringLiteral("RBTCP")));  // the window goes on
        QVERIFY(h.find(QStringLiteral("LinkBtn"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!f->busy(), 20000);
        QCOMPARE(stateOf(f), summary);
        // The progress reaches its end with the last box.
        auto* progress = f->findChild<QProgressBar*>(QStringLiteral("ScanProgress"));
        QCOMPARE(progress->maximum(), 3);
        QCOMPARE(progress->value(), 3);
        const QString port = QString::number(m_sims.port());
        for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.5"}) {
            const QString status = t->item(rowOf(f, QLatin1String(address)), BoxFinder::kStatusColumn)->text();
            const bool fails = firmware ? QLatin1String(address) == QLatin1String("127.0.0.5")
                                        : QLatin1String(address) == QLatin1String("127.0.0.3");
            QVERIFY2(status.startsWith(!fails ? QStringLiteral("done")
                                              : firmware ? QStringLiteral("failed: Process Error!!")
                                                         : QStringLiteral("failed: A K306 keeps no settings file")),
                     qPrintable(status));
            if (!firmware && !fails)
                QVERIFY(QFile::exists(dir.filePath(QStringLiteral("backups/box00_%1_%2.BSF").arg(QLatin1String(address), port))));
        }
        QVERIFY2(seen.contains(QStringLiteral("reading the box")), qPrintable(seen.join(QLatin1Char('|'))));
        if (firmware) {
            QVERIFY2(!seen.filter(QRegularExpression(QStringLiteral("^firmware [1-9]\\d %$"))).isEmpty(),
                     qPrintable(seen.join(QLatin1Char('|'))));
            // The failing box got the image once, and no restart.
            QVERIFY(m_sims.logOf(QStringLiteral("127.0.0.5")).contains(QStringLiteral("RX 00000013")));
            QVERIFY(!m_sims.logOf(QStringLiteral("127.0.0.5")).contains(QStringLiteral("RX 00000014")));
            QVERIFY(m_sims.logOf(QStringLiteral("127.0.0.2")).contains(QStringLiteral("RX 00000014")));
        }
    }

    // The field's drop-down keeps the ten boxes reached last, newest first,
    // each once; the window's settings remember them, and what an edited
    // file holds beyond that is dropped.
    void historyOfTen()
    {
        SimThread sim;
        QTemporaryDir dir;
        QSettings s(dir.filePath(QStringLiteral("remembered.ini")), QSettings::IniFormat);
        QStringList old;
        for (int i = 1; i <= 10; ++i)
            old << QStringLiteral("127.0.0.%1").arg(i + 40);
        s.setValue(QStringLiteral("link/history"), QStringList{QStringLiteral("10.0.0.999; rm -rf /")} + old + old);
        const QString newest = QStringLiteral("127.0.0.1:%1").arg(sim.port());
        {
            GuiHarness h;
            h.main().useSettings(&s);
            QCOMPARE(h.main().linkPanel().addressHistory(), old);
            h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
            QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp() && !h.session().busy(), 10000);
            QCOMPARE(h.main().linkPanel().addressHistory(), QStringList{newest} + old.mid(0, 9));
            // Reached again: to the front, not twice.
            QVERIFY(h.click(QStringLiteral("LinkBtn")));
            QTRY_VERIFY(!h.session().linkUp());
            h.main().linkPanel().connectTo(QStringLiteral("127.0.0.1"), sim.port());
            QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp() && !h.session().busy(), 10000);
            QCOMPARE(h.main().linkPanel().addressHistory().count(newest), 1);
            QCOMPARE(h.main().linkPanel().addressHistory().size(), Remembered::kHistorySize);
            QVERIFY(h.click(QStringLiteral("LinkBtn")));
            QTRY_VERIFY(!h.session().linkUp());
        }
        QCOMPARE(s.value(QStringLiteral("link/history")).toStringList(), QStringList{newest} + old.mid(0, 9));

        // A later window offers them in the field's drop-down; a choice fills the field.
        GuiHarness again;
        again.main().useSettings(&s);
        auto* history = again.main().findChild<QAction*>(QStringLiteral("AddressHistory"));
        QVERIFY(history && history->isVisible());
        QString offered;
        QTimer::singleShot(100, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                offered += a->text() + QLatin1Char(' ');
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        history->trigger();
        QCOMPARE(offered.trimmed(), (QStringList{newest} + old.mid(0, 9)).join(QLatin1Char(' ')));
        QCOMPARE(again.find<QLineEdit>(QStringLiteral("IPAddress"))->text(), old[1]);
    }

    // Stop lets a box whose read-out hangs go at once: nothing is written,
    // the box hears nothing more, the dialog and the window go on.
    void stopABackup()
    {
        QVERIFY(m_sims.start(QStringLiteral("127.0.0.30"), {"--no-answer-after", "3"}));  // stalls in the read-out
        QTemporaryDir dir;
        GuiHarness h;
        BoxFinder* f = openFinder(h, QStringLiteral("127.0.0.30"));
        QVERIFY(f);
        QTableWidget* t = tableOf(f);
        QCOMPARE(t->rowCount(), 1);
        f->chooseFolder = [&] { return dir.path(); };
        chooseRows(f, {0});
        f->findChild<QPushButton*>(QStringLiteral("BtnBackupBoxes"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(t->item(0, BoxFinder::kStatusColumn)->text(), QStringLiteral("reading the box"), 5000);
        QElapsedTimer stopped;
        stopped.start();
        f->findChild<QPushButton*>(QStringLiteral("BtnStop"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f->busy(), 2000);
        QVERIFY(stopped.elapsed() < 2000);
        QCOMPARE(t->item(0, BoxFinder::kStatusColumn)->text(), QStringLiteral("stopped"));
        QCOMPARE(stateOf(f), QStringLiteral("Backup: 0 of 1 boxes ok, 1 left alone after Stop."));  // a box let go has not failed
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        const int heard = m_sims.logOf(QStringLiteral("127.0.0.30")).count(QStringLiteral(" RX "));
        QTest::qWait(1000);
        QCOMPARE(m_sims.logOf(QStringLiteral("127.0.0.30")).count(QStringLiteral(" RX ")), heard);
        QVERIFY(f->findChild<QPushButton*>(QStringLiteral("BtnScan"))->isEnabled());
    }

    // Stop during a several-box firmware update: running transfers finish,
    // no new one starts.
    void stopDuringSeveralFirmwareUpdates()
    {
        for (int i = 40; i <= 44; ++i)
            QVERIFY(m_sims.start(QStringLiteral("127.0.0.%1").arg(i), {"--delay-ms", "8"}));
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.BIN"));
        QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(0x18000)));
        GuiHarness h;
        BoxFinder* f = openFinder(h, QStringLiteral("127.0.0.40-44"));
        QVERIFY(f);
        QTableWidget* t = tableOf(f);
        QCOMPARE(t->rowCount(), 5);
        f->chooseImage = [&] { return image; };
        chooseRows(f, {0, 1, 2, 3, 4});
        f->findChild<QPushButton*>(QStringLiteral("BtnFirmwareBoxes"))->click();
        auto statusOf = [t](int row) { return t->item(row, BoxFinder::kStatusColumn)->text(); };
        auto transferring = [&] {
            int n = 0;
            for (int r = 0; r < 5; ++r)
                n += statusOf(r).startsWith(QStringLiteral("firmware ")) && statusOf(r).endsWith(QLatin1Char('%')) ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(transferring(), 4, 20000);  // four at a time
        int waiting = -1;
        for (int r = 0; r < 5; ++r)
            if (statusOf(r) == QStringLiteral("waiting"))
                waiting = r;
        QVERIFY(waiting >= 0);
        f->findChild<QPushButton*>(QStringLiteral("BtnStop"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f->busy(), 30000);
        for (int r = 0; r < 5; ++r) {
            const QString address = t->item(r, 0)->text().section(QLatin1Char(':'), 0, 0);
            const QString log = m_sims.logOf(address);
            if (r == waiting) {
                QVERIFY2(statusOf(r).startsWith(QStringLiteral("not started")), qPrintable(statusOf(r)));
                QVERIFY(!log.contains(QStringLiteral("RX 00000011")));
            } else {
                QVERIFY2(statusOf(r).startsWith(QStringLiteral("done")), qPrintable(address + QLatin1Char(' ') + statusOf(r)));
                QVERIFY(log.contains(QStringLiteral("RX 00000014")));  // the image was checked whole
            }
        }
    }

    // Closing the window while the finder works on several boxes: during
    // firmware transfers it asks first (the question stays open a while)
    // and by default waits for them, then closes by itself; during a backup
    // it lets the boxes go and ends at once.
    void closingTheWindowMidRun_data()
    {
        QTest::addColumn<bool>("firmware");
        QTest::newRow("firmware") << true;
        QTest::newRow("backup") << false;
    }
    void closingTheWindowMidRun()
    {
        QFETCH(bool, firmware);
        const QStringList addresses = firmware ? QStringList{"127.0.0.45", "127.0.0.46"} : QStringList{"127.0.0.50", "127.0.0.51"};
        for (const QString& a : addresses)
            QVERIFY(m_sims.start(a, {"--delay-ms", firmware ? "8" : "150"}));
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.BIN"));
        QVERIFY(mx::test::writeFile(image, mx::test::firmwareBytes(0x18000)));
        GuiHarness h;
        BoxFinder* f = openFinder(h, addresses.first() + QLatin1Char('-') + addresses.last().section(QLatin1Char('.'), 3));
        QVERIFY(f);
        QTableWidget* t = tableOf(f);
        QCOMPARE(t->rowCount(), 2);
        f->chooseImage = [&] { return image; };
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("backups"))));
        f->chooseFolder = [&] { return dir.filePath(QStringLiteral("backups")); };
        chooseRows(f, {0, 1});
        f->findChild<QPushButton*>(firmware ? QStringLiteral("BtnFirmwareBoxes") : QStringLiteral("BtnBackupBoxes"))->click();
        auto running = [&] {
            for (int r = 0; r < 2; ++r) {
                const QString s = t->item(r, BoxFinder::kStatusColumn)->text();
                if (firmware ? !(s.startsWith(QStringLiteral("firmware ")) && s.endsWith(QLatin1Char('%')))
                             : s != QStringLiteral("reading the box"))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(running(), 20000);
        QStringList asked;
        Messages::setInterceptor([&asked](const MessageRequest& r) {
            asked << r.text;
            QTest::qWait(300);  // the user reads the question; the transfers go on
            return int(QMessageBox::Yes);
        });
        QElapsedTimer closing;
        closing.start();
        if (firmware) {
            QVERIFY(!h.main().close());
            QCOMPARE(asked, QStringList{QStringLiteral("2 boxes are being updated; closing now would leave them without whole "
                                                       "firmware.\n\nWait for the transfers to end and close then?")});
            QVERIFY(h.main().isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!h.main().isVisible(), 30000);
            for (const QString& a : addresses)
                QVERIFY2(m_sims.logOf(a).contains(QStringLiteral("RX 00000014")), qPrintable(a));
        } else {
            QVERIFY(h.main().close());
            QVERIFY(closing.elapsed() < 2000);
            QVERIFY(asked.isEmpty());
            QTest::qWait(300);
            int heard = 0;
            for (const QString& a : addresses)
                heard += m_sims.logOf(a).count(QStringLiteral(" RX "));
            QTest::qWait(1000);
            int later = 0;
            for (const QString& a : addresses)
                later += m_sims.logOf(a).count(QStringLiteral(" RX "));
            QCOMPARE(later, heard);  // the boxes were let go
            QVERIFY(QDir(dir.filePath(QStringLiteral("backups"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }

    // A port given on the command line shows in the field.
    void givenPortShows()
    {
        GuiHarness h;
        h.main().linkPanel().setDefaultPort(8008, true);
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("IPAddress"))->text(), QStringLiteral("192.168.0.100:8008"));
        QCOMPARE(parseStartOptions({"--scan-range", "127.0.0.2-9", "--port", "8008"}).scanRange, QStringLiteral("127.0.0.2-9"));
        QVERIFY(!parseStartOptions({"--scan-range"}).error.isEmpty());
    }
};

QTEST_MAIN(TestBoxFinder)
#include "test_box_finder.moc"
