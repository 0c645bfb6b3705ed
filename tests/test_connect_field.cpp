// The connection field: what it reads as an address, Enter, the reasons a
// connect fails, and what the window remembers between runs.
#include "ui/ConnectField.h"
#include "app/Remembered.h"
#include "maintenance/FirmwarePage.h"
#include "model/IniFile.h"
#include "protocol/Tunables.h"
#include "tests/support/GuiHarness.h"
#include "tests/support/SimThread.h"
#include "tests/support/StallServer.h"
#include "tests/support/Wire.h"
#include "ui/StatusLine.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// Returns a loopback port that nothing listens on: the probe binds a free port, the number is
// read, and the server closes when it goes out of scope at return. failuresSayWhy uses this port
// for its "Connection refused" case.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

void typeAndEnter(GuiHarness& h, const QString& text)
{
    auto* field = h.find<QLineEdit>(QStringLiteral("IPAddress"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Each private slot is one Qt Test case. init runs before every one of them, so each case starts
// from the same short timings and bounds.
class TestConnectField : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        GuiHarness::quickTimings();
        // These bounds are set after quickTimings, so they hold whatever that call sets. The 400
        // ms connect timeout is the figure that failuresSayWhy expects in "No answer within 400
        // ms.".
        tunables().replyBoundMs = 1000;
        tunables().connectTimeoutMs = 400;
    }

    // Each row gives a text, the default port passed to parseConnectTarget, and the expected host
    // and port. An empty expected host marks a text that must be refused; refused rows use default
    // 8 and port 0, and parse never compares that port.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("defaultPort");
        QTest::addColumn<QString>("host");   // empty: refused
        QTest::addColumn<int>("port");
        auto ok = [](const char* name, const char* text, int def, const char* host, int port) {
            QTest::newRow(name) << QString::fromLatin1(text) << def << QString::fromLatin1(host) << port;
        };
        auto bad = [](const char* name, const char* text) {
            QTest::newRow(name) << QString::fromLatin1(text) << 8 << QString() << 0;
        };
        ok("address", "192.168.0.100", 8, "192.168.0.100", 8);
        ok("address, default port from the command line", "192.168.0.100", 9000, "192.168.0.100", 9000);
        ok("address with port", "10.0.0.5:9008", 8, "10.0.0.5", 9008);
        ok("typed port beats the default", "10.0.0.5:8", 9000, "10.0.0.5", 8);
        // The trailing dot is dropped from an IPv4 address but kept on a host name:
        // "box7.example." comes back unchanged.
        ok("field's trailing dot", "192.168.0.100.", 8, "192.168.0.100", 8);
        // Leading zeros are read as decimal, so "010" gives 10 and not octal 8; "001" gives 1 and
        // "009" gives 9.
        ok("leading zeros are decimal", "010.001.000.009", 8, "10.1.0.9", 8);
        ok("blanks around", "  10.0.0.1:80 ", 8, "10.0.0.1", 80);
        ok("host name", "box-7.local", 8, "box-7.local", 8);
        ok("host name with port", "box-7.local:65535", 8, "box-7.local", 65535);
        ok("single label", "localhost:1", 8, "localhost", 1);
        ok("fully qualified", "box7.example.", 8, "box7.example.", 8);
        bad("empty", "");
        bad("blank", "   ");
        bad("octet above 255", "192.168.0.256");
        bad("three octets", "10.1.2");
        bad("five octets", "1.2.3.4.5");
        bad("port zero", "10.0.0.1:0");
        bad("port too large", "10.0.0.1:65536");
        bad("port not a number", "box:80a");
        bad("colon without port", "box:");
        bad("port without host", ":8");
        // A bare IPv6 address is taken whole, colons and all. A port may follow only when the
        // address is in brackets, and an unclosed bracket is refused.
        ok("IPv6", "::1", 8, "::1", 8);
        ok("IPv6 with a port", "[::1]:9008", 8, "::1", 9008);
        bad("IPv6 port without brackets", "[::1:9008");
        // Shorthand IPv4 forms that some resolvers accept are all refused here: two parts, a
        // single 32-bit number, a hex octet, or a four-digit octet.
        bad("short form", "127.8");
        bad("one number", "2130706440");
        bad("hexadecimal octet", "127.0.0.0x8");
        bad("octal-looking four digits", "127.0.0.0010");
        bad("two ports", "box:8:9");
        bad("hyphen first", "-box.local");
        bad("hyphen last", "box-.local");
        bad("empty label", "box..local");
        bad("blank inside", "box 7");
        bad("underscore", "box_7");
        // The label before ".local" has 64 characters, one more than the 63 a DNS label may hold.
        bad("label of 64", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.local");
    }
    // A refused text must give three results: ok() false, an empty host and a non-empty error. The
    // host is printed if the first check fails, and the error is printed if an accepted text
    // fails.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, defaultPort);
        QFETCH(QString, host);
        QFETCH(int, port);
        const ConnectTarget t = parseConnectTarget(text, quint16(defaultPort));
        if (host.isEmpty()) {
            QVERIFY2(!t.ok(), qPrintable(t.host));
            QVERIFY(t.host.isEmpty());
            QVERIFY(!t.error.isEmpty());
            return;
        }
        QVERIFY2(t.ok(), qPrintable(t.error));
        QCOMPARE(t.host, host);
        QCOMPARE(int(t.port), port);
    }

    // The field takes names and ports as they are typed, and nothing else.
    void fieldTakesNames()
    {
        GuiHarness h;
        // RBTCP selects Ethernet, which every case here does before using the address field.
        QVERIFY(h.click(QStringLiteral("RBTCP")));
        auto* field = h.find<QLineEdit>(QStringLiteral("IPAddress"));
        field->clear();
        QTest::keyClicks(field, QStringLiteral("box-7.local:8_/x"));
        // "_" and "/" are dropped as they are typed. "x" after the port still gets in, because the
        // field lets letters through; parse refuses such text later, as the "box:80a" row shows.
        QCOMPARE(field->text(), QStringLiteral("box-7.local:8x"));
    }

    // On the warp page the letters P, M, R and L are shortcuts; typed into the
    // address field they are part of a name.
    void lettersInTheFieldAreNoShortcuts()
    {
        GuiHarness h;
        QVERIFY(h.click(QStringLiteral("RBTCP")));
        h.showPage(MainWindow::WarpPageIdx);
        auto* pattern = h.find<QComboBox>(QStringLiteral("CBPatternSel1"));
        QVERIFY(pattern);
        // The pattern list's index before typing. If any of p, m, r or l reached the page as a
        // shortcut, this index would change.
        const int before = pattern->currentIndex();
        auto* field = h.find<QLineEdit>(QStringLiteral("IPAddress"));
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QStringLiteral("pmrl-box"));
        QCOMPARE(field->text(), QStringLiteral("pmrl-box"));
        QCOMPARE(pattern->currentIndex(), before);
        // Ctrl+P stays the page's.
        QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("pmrl-box"));
    }

    // Enter connects to what is typed (an address or a name, with its port);
    // the bytes on the wire are the usual identity request.
    void enterConnects_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("address") << QStringLiteral("127.0.0.1");
        QTest::newRow("name") << QStringLiteral("localhost");
    }
    // SimThread runs a simulated box on a local port. The text "host:port" is typed, and linkUp is
    // polled for up to 5 s because the connect completes asynchronously.
    void enterConnects()
    {
        QFETCH(QString, host);
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        GuiHarness h;
        QVERIFY(h.click(QStringLiteral("RBTCP")));
        typeAndEnter(h, QStringLiteral("%1:%2").arg(host).arg(sim.port()));
        QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp(), 5000);
        // waitIdle lets the opening exchange finish, so the simulator's received list is complete
        // before its first packet is checked.
        QVERIFY(h.session().waitIdle(5000));
        QCOMPARE(codeOf(sim.received().first()), cmd::Identify);
        // No message was shown on a good connect.
        QVERIFY(h.texts().isEmpty());
        // Enter on a working link does not take it down.
        QTest::keyClick(h.find<QLineEdit>(QStringLiteral("IPAddress")), Qt::Key_Return);
        // settle lets queued events run, so a disconnect started by the second Return would show
        // in linkUp.
        GuiHarness::settle();
        QVERIFY(h.session().linkUp());
    }

    // A failure names the host, the port and why; a text that is no address
    // says so and sends nothing.
    void failuresSayWhy_data()
    {
        QTest::addColumn<int>("kind");  // 0 refused, 1 no answer, 2 not an address
        QTest::newRow("refused") << 0;
        QTest::newRow("no answer") << 1;
        QTest::newRow("not an address") << 2;
    }
    void failuresSayWhy()
    {
        QFETCH(int, kind);
        StallServer stall;
        quint16 port = closedPort();
        QString expected = QStringLiteral("Can't link to 127.0.0.1, port %1: Connection refused.");
        if (kind == 1) {
            QVERIFY(stall.start());
            port = stall.port();
            expected = QStringLiteral("Can't link to 127.0.0.1, port %1: No answer within 400 ms.");
        }
        GuiHarness h;
        QVERIFY(h.click(QStringLiteral("RBTCP")));
        // The spy lets the not-an-address case prove that no connection was tried: connectFailed
        // must never fire.
        QSignalSpy failed(&h.session(), &Session::connectFailed);
        typeAndEnter(h, kind == 2 ? QStringLiteral("10.0.0.300") : QStringLiteral("127.0.0.1:%1").arg(port));
        // The test waits for a shown message rather than for the spy, because kind 2 never emits
        // connectFailed.
        QTRY_VERIFY_WITH_TIMEOUT(!h.texts().isEmpty(), 5000);
        if (kind == 2) {
            QVERIFY(h.texts().first().contains(QStringLiteral("not an IPv4 address")));
            QCOMPARE(failed.size(), 0);  // no connection was tried
        } else {
            // %1 is filled only here, once the port is known. For kind 1 it is the stall server's
            // port, not the closed one.
            QCOMPARE(h.texts(), QStringList{expected.arg(port)});
        }
        // Every kind ends with a critical message, the button back at "Connect" and no link.
        QCOMPARE(h.messages.first().icon, MessageRequest::Icon::Critical);
        QCOMPARE(h.find<QPushButton>(QStringLiteral("LinkBtn"))->text(), QStringLiteral("Connect"));
        QVERIFY(!h.session().linkUp());
    }

    // The window remembers the link, address, port, place and folder in the
    // settings it is given; a later window starts from them on Ethernet
    // (this machine has no USB box).
    void remembersBetweenRuns()
    {
        // The inner block ends before the file is read, so the first window and its QSettings are
        // destroyed and their values are written to disk before the second QSettings opens the
        // same file.
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("remembered.ini"));
        const QString file = dir.filePath(QStringLiteral("w.BSF"));
        SimThread sim([](BoxSim& b) { b.setModelFlags(0x14); });
        {
            QSettings s(ini, QSettings::IniFormat);
            GuiHarness h;
            h.main().useSettings(&s);
            // The file chooser is replaced, so saving opens no dialog. It returns w.BSF in the
            // temporary folder, which is what makes folders/settings equal dir.path().
            h.main().settingsFiles().chooseFile = [&](bool) { return file; };
            // Nothing remembered and no USB box: Ethernet with the default address, ready.
            QVERIFY(h.find<QRadioButton>(QStringLiteral("RBTCP"))->isChecked());
            QVERIFY(h.find(QStringLiteral("IPAddress"))->isEnabled());
            QVERIFY(h.find(QStringLiteral("LinkBtn"))->isEnabled());
            QCOMPARE(h.find<QLineEdit>(QStringLiteral("IPAddress"))->text(), QStringLiteral("192.168.0.100"));
            typeAndEnter(h, QStringLiteral("localhost:%1").arg(sim.port()));
            QTRY_VERIFY_WITH_TIMEOUT(h.session().linkUp(), 5000);
            QVERIFY(h.session().waitIdle(5000));
            // The save goes through chooseFile and records the folder of the chosen file.
            h.click(QStringLiteral("BtnSaveSetting"));
            // The firmware page's folder too, even when the chosen image is refused.
            auto* fw = qobject_cast<FirmwarePage*>(h.main().page(MainWindow::FirmwarePageIdx));
            QVERIFY(fw);
            // The fw folder exists but missing.BIN does not. The image is refused, yet
            // folders/firmware must still become that folder.
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("fw")));
            fw->chooseFile = [&] { return dir.filePath(QStringLiteral("fw/missing.BIN")); };
            QVERIFY(h.click(QStringLiteral("BtnLoad")));
            // Moving the window before close gives window/position a value to store.
            h.main().move(60, 50);
            h.main().close();
        }
        QSettings s(ini, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("link/address")).toString(), QStringLiteral("localhost"));
        QCOMPARE(s.value(QStringLiteral("link/port")).toInt(), int(sim.port()));
        QCOMPARE(s.value(QStringLiteral("folders/settings")).toString(), dir.path());
        QCOMPARE(s.value(QStringLiteral("folders/firmware")).toString(), dir.filePath(QStringLiteral("fw")));
        QVERIFY(s.contains(QStringLiteral("window/position")));
        // The history holds the text exactly as typed, "localhost:<port>", not the host and port
        // split apart.
        QCOMPARE(s.value(QStringLiteral("link/history")).toStringList(), QStringList{QStringLiteral("localhost:%1").arg(sim.port())});
        QCOMPARE(s.value(QStringLiteral("log/packets")).toString(), QStringLiteral("false"));
        // Only these keys: nothing else (and nothing secret) is written.
        QCOMPARE(s.allKeys().size(), 8);

        // A new window given the same settings rebuilds the field from link/address and link/port
        // as "localhost:<port>". LinkBtn connects to it without any typing.
        GuiHarness again;
        again.main().useSettings(&s);
        QVERIFY(again.find<QRadioButton>(QStringLiteral("RBTCP"))->isChecked());
        QCOMPARE(again.find<QLineEdit>(QStringLiteral("IPAddress"))->text(),
                 QStringLiteral("localhost:%1").arg(sim.port()));
        QVERIFY(again.click(QStringLiteral("LinkBtn")));
        QTRY_VERIFY_WITH_TIMEOUT(again.session().linkUp(), 5000);
        QVERIFY(again.session().waitIdle(5000));
    }

    // The remembered settings are written as Qt's settings writer writes a
    // file from scratch, byte for byte, so every reader (the command-line
    // tool, an older version) takes back what was set; a file read and
    // written again is the same file.
    void rememberedFileAsQtWritesIt()
    {
        // The keys cover what Qt's INI writer treats specially: quotes, commas, semicolons,
        // leading blanks, tabs, newlines and backslashes in values, a value starting with "@", a
        // group named General, keys with spaces and non-ASCII letters, control characters, NUL,
        // and non-string variants such as points, rects, dates and lists.
        QMap<QString, QVariant> keys;
        keys.insert(QStringLiteral("link/ethernet"), true);
        keys.insert(QStringLiteral("link/port"), 8008);
        keys.insert(QStringLiteral("link/history"), QStringList{QStringLiteral("127.0.0.2:8008"), QStringLiteral("[::1]:8")});
        keys.insert(QStringLiteral("link/one"), QStringList{QStringLiteral("only")});
        keys.insert(QStringLiteral("link/none"), QStringList{});
        keys.insert(QStringLiteral("window/position"), QPoint(-5, 30));
        keys.insert(QStringLiteral("folders/settings"), QStringLiteral("/home/anna/S\u00e4le, B\u00fcro; \"alt\"/x=y "));
        keys.insert(QStringLiteral("folders/firmware"), QStringLiteral(" leading\ttab\nline\\back"));
        keys.insert(QStringLiteral("keyword"), QStringLiteral("@at sign"));
        keys.insert(QStringLiteral("General/x"), 1);
        keys.insert(QStringLiteral("odd key/with space/and/slashes"), QStringLiteral("\U0001F600 \u00fc"));
        keys.insert(QStringLiteral("\u00dcn\u00ef/\u03ba\u03bb\u03b5\u03b9\u03b4\u03af"), QStringLiteral("v"));
        keys.insert(QStringLiteral("odd/control"), QString::fromLatin1("a\x01" "b\x01" "9\x7f"));
        keys.insert(QStringLiteral("odd/nul"), QString(QStringLiteral("a%1b")).arg(QChar(0)));
        keys.insert(QStringLiteral("odd/bytes"), QByteArray("\x00\xff ab\x01" "c", 7));
        keys.insert(QStringLiteral("odd/rect"), QRect(1, -2, 30, 40));
        keys.insert(QStringLiteral("odd/size"), QSize(640, 480));
        keys.insert(QStringLiteral("odd/double"), 0.1);
        keys.insert(QStringLiteral("odd/big"), qint64(1) << 40);
        keys.insert(QStringLiteral("odd/date"), QDate(2026, 12, 17));
        keys.insert(QStringLiteral("odd/time"), QDateTime(QDate(2026, 12, 17), QTime(23, 5), Qt::UTC));
        keys.insert(QStringLiteral("odd/mixed"), QVariantList{1, QStringLiteral("two"), QPoint(1, 2)});
        keys.insert(QStringLiteral("odd/empty"), QString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qt.ini"));
        {
            // The inner block ends so QSettings writes the file in its destructor before the file
            // is read.
            QSettings qt(path, QSettings::IniFormat);
            for (auto i = keys.constBegin(); i != keys.constEnd(); ++i)
                qt.setValue(i.key(), i.value());
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray byQt = f.readAll();
        // iniText must give Qt's bytes exactly, for every key in the map.
        QCOMPARE(iniText(keys), byQt);
        QSettings back(path, QSettings::IniFormat);
        QMap<QString, QVariant> read;
        for (const QString& key : back.allKeys())
            read.insert(key, back.value(key));
        // Equal sizes show that no key was lost or merged when read back. Writing the read values
        // again must then give the same bytes, so a file read and written again does not change.
        QCOMPARE(read.size(), keys.size());
        QCOMPARE(iniText(read), byQt);
    }

    // A file that cannot be written keeps what it held; the window says so
    // once, on its status line and in the memo, and goes on; the next save
    // that works writes everything.
    void rememberedSettingsThatCannotBeWritten()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("remembered.ini"));
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("keyword"), QStringLiteral("kept"));
        s.setValue(QStringLiteral("folders/firmware"), dir.path());
        GuiHarness h;
        h.main().useSettings(&s);
        // sync writes the seeded keys together with whatever useSettings stored. Those bytes are
        // the baseline that each failed write must leave in place.
        s.sync();
        const QByteArray before = [&] { QFile f(ini); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
        QVERIFY(!before.isEmpty());
        auto memo = [&] { return h.find<QPlainTextEdit>(QStringLiteral("TntMemo1"))->toPlainText(); };
        const QString fw = dir.filePath(QStringLiteral("firmware images/a/x.BIN"));
        {
            // Room for less than the new file: each write past it fails (EFBIG).
            struct rlimit old;
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending
            // the test process.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = old;
            // The limit is the file's current size, so any rewrite that adds even one byte fails.
            small.rlim_cur = rlim_t(before.size());
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            // The guard restores the old limit and signal handler when the block ends. It also
            // does so if a QCOMPARE inside returns from the function early.
            const auto lift = qScopeGuard([&] {
                ::setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, oldHandler);
            });
            // Two failing saves in a row; the message below must appear in the memo only once.
            h.main().rememberFirmwareFolder(fw);
            h.main().rememberFirmwareFolder(dir.filePath(QStringLiteral("b/y.BIN")));
        }
        const QString said = QStringLiteral("Settings not saved: Cannot write %1: File too large (the file keeps what it held).").arg(ini);
        QCOMPARE(memo().count(said), 1);
        QCOMPARE(h.main().statusLine()->text(), said);
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The failed writes did not truncate or partly rewrite the file.
        QCOMPARE(f.readAll(), before);
        f.close();
        // Hidden files are listed as well, so a leftover temporary file from a failed write would
        // make this list longer.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("remembered.ini")});
        QCOMPARE(s.value(QStringLiteral("folders/firmware")).toString(), dir.path());

        // With the limit lifted, one save writes the new folder together with the older "kept"
        // key. The memo count stays 1, so success adds no message.
        h.main().rememberFirmwareFolder(fw);
        QCOMPARE(s.value(QStringLiteral("folders/firmware")).toString(), QFileInfo(fw).absolutePath());
        QCOMPARE(s.value(QStringLiteral("keyword")).toString(), QStringLiteral("kept"));
        QCOMPARE(memo().count(said), 1);

        // A FIFO put in the file's place is neither waited on nor replaced.
        QVERIFY(QFile::remove(ini));
        // A FIFO now sits where the file was. Opening it for writing would block until a reader
        // came, so it must be noticed instead.
        QVERIFY(::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0);
        h.main().rememberFirmwareFolder(dir.filePath(QStringLiteral("c/z.BIN")));
        QCOMPARE(memo().count(QStringLiteral("Cannot write %1: not a regular file").arg(ini)), 1);
        // The FIFO is still there after the save: it was neither replaced by a regular file nor
        // removed.
        QVERIFY(QFileInfo(ini).exists() && !QFileInfo(ini).isFile());
    }

    // An edited or damaged file changes nothing it cannot stand behind.
    void damagedSettingsAreIgnored()
    {
        QTemporaryDir dir;
        QSettings s(dir.filePath(QStringLiteral("bad.ini")), QSettings::IniFormat);
        // link/ethernet is valid, while the address has an octet of 999 and trailing text, the
        // port is above 65535, and the position is not a point.
        s.setValue(QStringLiteral("link/ethernet"), true);
        s.setValue(QStringLiteral("link/address"), QStringLiteral("10.0.0.999; rm -rf /"));
        s.setValue(QStringLiteral("link/port"), 70000);
        s.setValue(QStringLiteral("window/position"), QStringLiteral("nowhere"));
        const Remembered r = Remembered::read(s);
        // Both bad values are dropped: the host is empty and the port falls back to 8.
        QVERIFY(r.host.isEmpty());
        QCOMPARE(int(r.port), 8);
        GuiHarness h;
        h.main().useSettings(&s);
        // The window falls back to the default address and still honours the valid Ethernet
        // choice.
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("IPAddress"))->text(), QStringLiteral("192.168.0.100"));
        QVERIFY(h.find<QRadioButton>(QStringLiteral("RBTCP"))->isChecked());
    }
};

// QTEST_MAIN creates the application object that the widgets need, then runs every private slot in
// order.
QTEST_MAIN(TestConnectField)
#include "test_connect_field.moc"
