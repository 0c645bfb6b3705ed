// The window writes to the program's log, as the command-line tool does:
// connects and disconnects with the address, the read-out chain, every
// message box (logged while it is still open), and with the remembered
// "Log every packet" entry every packet in hex. Its diagnostic menu opens
// the log's folder and its report names the log and carries its tail.
#include "support/GuiHarness.h"
#include "support/SimThread.h"

#include "model/LogFile.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each of `expected` found in `text`, in this order; the first one missing.
QString missingInOrder(const QString& text, const QStringList& expected)
{
    int at = 0;
    for (const QString& e : expected) {
        const int found = text.indexOf(e, at);
        if (found < 0)
            return e;
        at = found + e.size();
    }
    return QString();
}

QAction* action(GuiHarness& h, const char* name)
{
    return h.main().findChild<QAction*>(QLatin1String(name));
}

} // namespace

// Takes the folder URLs the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestWindowLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GuiHarness::quickTimings(); }

    void sessionBoxesAndTrace()
    {
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("morvex-control-tool"));
        LogFile log(folder, QStringLiteral("morvex-control"));
        setProgramLog(&log);
        const auto unset = qScopeGuard([] { setProgramLog(nullptr); });
        QSettings remembered(state.filePath(QStringLiteral("remembered.ini")), QSettings::IniFormat);
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        const QString peer = QStringLiteral("127.0.0.1:%1").arg(sim.port());
        {
            GuiHarness h;
            h.main().useSettings(&remembered);
            QAction* trace = action(h, "ActLogPackets");
            QVERIFY(trace && trace->isEnabled() && trace->isCheckable() && !trace->isChecked());
            QVERIFY(h.main().actions().contains(trace));
            QVERIFY(h.connectLocal(sim.port()));
            QVERIFY(h.waitAnswered());

            // A message box stays open a while; the log has it already.
            bool loggedWhileOpen = false;
            Messages::setInterceptor([&](const MessageRequest& r) {
                h.messages << r;
                QTest::qWait(300);
                log.flush();
                loggedWhileOpen = readAll(log.currentPath()).contains(QStringLiteral("] information shown: ") + r.text);
                return int(QMessageBox::Ok);
            });
            action(h, "ActCopyDiagnosticReport")->trigger();
            QVERIFY(loggedWhileOpen);
            const QString report = QGuiApplication::clipboard()->text();
            QVERIFY2(report.contains(QStringLiteral("file:         ") + log.currentPath()), qPrintable(report));
            QVERIFY(report.contains(QStringLiteral("] connected to ") + peer));

            // Nothing in hex before the entry is ticked; a bar's command after.
            log.flush();
            QVERIFY(!readAll(log.currentPath()).contains(QStringLiteral("] > ")));
            trace->trigger();
            QVERIFY(h.main().packetTrace());
            QVERIFY(h.dragScrollBar(QStringLiteral("SBBri"), 80));
            QVERIFY(h.waitAnswered());
            QVERIFY(h.click(QStringLiteral("LinkBtn")));
            QVERIFY(QTest::qWaitFor([&] { return !h.session().linkUp(); }, 2000));
        }
        QVERIFY(log.flush());
        const QString text = readAll(log.currentPath());
        const QString missing = missingInOrder(
            text, {QStringLiteral("] connected to ") + peer, QStringLiteral("] settings read from the box: "),
                   QStringLiteral("] information shown: The diagnostic report is on the clipboard."),
                   QStringLiteral("] > 00 00 00 00 00 61 00 00 73 30 30 42 52 49 2b 30 38 30 0d 0a"),  // s00BRI+080
                   QStringLiteral("] < "), QStringLiteral("] disconnected from ") + peer});
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing in order: %1\n%2").arg(missing, text)));

        // The choice is remembered: the next window logs packets from the start.
        GuiHarness again;
        again.main().useSettings(&remembered);
        QVERIFY(action(again, "ActLogPackets")->isChecked());
        QVERIFY(again.main().packetTrace());

        // "Open log folder" hands the folder to the desktop.
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const auto unhandle = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        QAction* open = action(again, "ActOpenLogFolder");
        QVERIFY(open && open->isEnabled() && again.main().actions().contains(open));
        open->trigger();
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    }

    // Without a log the entries say so and do nothing.
    void noLog()
    {
        GuiHarness h;
        QAction* open = action(h, "ActOpenLogFolder");
        QVERIFY(open && !open->isEnabled());
        QCOMPARE(open->text(), QStringLiteral("Open log folder (no log in this run)"));
        QVERIFY(!action(h, "ActLogPackets")->isEnabled());
        h.main().setPacketTrace(true);
        QVERIFY(!h.main().packetTrace());
    }
};

QTEST_MAIN(TestWindowLog)
#include "test_window_log.moc"
