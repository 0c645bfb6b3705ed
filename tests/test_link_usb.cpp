// The USB side without a box: report lengths from descriptors, the
// one-instance lock, and opening things that are not the box.
#include "link/HidDescriptor.h"
#include "link/HidMonitor.h"
#include "link/UsbLink.h"
#include "link/UsbLock.h"
#include "protocol/UsbBoxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mx;

namespace {

// Builds a byte string from integer literals, one byte per value, so HID descriptors can be
// written as hex lists (0xFF becomes the byte 255).
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

} // namespace

// Qt Test runs each private slot as a test; a slot named X_data supplies the rows that QFETCH and
// QTEST read in slot X.
class TestLinkUsb : public QObject {
    Q_OBJECT
private slots:
    void reportLengths_data()
    {
        // Per row: the raw descriptor, whether parsing must succeed, the expected input and output
        // report lengths in bytes, whether numbered reports are used, and the ID that writes are
        // sent with.
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("reportIds");
        QTest::addColumn<int>("outputId");

        // Vendor page, 64 bytes each way: the usual shape of the box.
        const QByteArray vendor64 = bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                           0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,  //
                                           0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0});
        // Size 0x08 bits times count 0x40 gives 64 bytes; the output item after the input reuses
        // both globals, so each direction is 64 bytes and no report ID is set.
        QTest::newRow("vendor 64/64") << vendor64 << true << 64 << 64 << false << 0;

        // Numbered reports: lengths per ID, the longest counts; features do not.
        QTest::newRow("report IDs") << bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,  //
                                              0x85, 0x01, 0x95, 0x3F, 0x81, 0x02,                    // in #1: 63
                                              0x85, 0x02, 0x95, 0x20, 0x81, 0x02,                    // in #2: 32
                                              0x85, 0x01, 0x95, 0x10, 0x91, 0x02,                    // out #1: 16
                                              0x85, 0x03, 0x96, 0x00, 0x01, 0xB1, 0x02, 0xC0})       // feature
                                    << true << 63 << 16 << true << 1;

        // Writes go out behind the ID of the longest output report.
        QTest::newRow("longest output ID") << bytes({0x75, 0x08, 0x85, 0x01, 0x95, 0x08, 0x81, 0x02, 0x91, 0x02,  //
                                                     0x85, 0x02, 0x95, 0x20, 0x91, 0x02})
                                           << true << 8 << 32 << true << 2;

        // Push/Pop restore size and count; bits add up before rounding;
        // two-byte count; a long item is skipped.
        QTest::newRow("push/pop") << bytes({0x75, 0x08, 0x96, 0x00, 0x02,  // 8 bits x 512
                                            0xA4, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02,  // 3 bits
                                            0x75, 0x05, 0x95, 0x01, 0x81, 0x03,        // 5 bits padding
                                            0xB4, 0x81, 0x02,                          // 512 bytes
                                            0xFE, 0x02, 0x10, 0xAA, 0xBB,              // long item
                                            0x91, 0x02})
                                  << true << 513 << 512 << false << 0;

        // Cutting after ten bytes leaves 0x26 as the last item with its two data bytes missing, so
        // the parser must return no value.
        QTest::newRow("truncated item") << vendor64.left(10) << false << 0 << 0 << false << 0;
        // A Pop (0xB4) with no Push before it has no saved state to restore and must make the
        // descriptor invalid.
        QTest::newRow("pop without push") << bytes({0x75, 0x08, 0xB4, 0x81, 0x02}) << false << 0 << 0 << false << 0;
        // An empty descriptor is accepted and yields zero lengths in both directions.
        QTest::newRow("empty") << QByteArray() << true << 0 << 0 << false << 0;
    }
    void reportLengths()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(bool, valid);
        // The parser takes a raw byte pointer and a length, not a QByteArray.
        const auto r = parseHidReportLengths(reinterpret_cast<const uint8_t*>(descriptor.constData()),
                                             size_t(descriptor.size()));
        QCOMPARE(r.has_value(), valid);
        // With no value in r there is nothing further to compare.
        if (!valid)
            return;
        // Lengths are the longest report per direction; in the push/pop row, 3 + 5 + 8×512 = 4104
        // input bits round up to 513 bytes.
        QTEST(r->input, "input");
        QTEST(r->output, "output");
        QTEST(r->reportIds, "reportIds");
        // In the longest-output row, ID 1's output is 8 bytes and ID 2's is 32, so writes must go
        // out behind ID 2.
        QTEST(r->outputId, "outputId");
    }

    void lockIsExclusive()
    {
        // The process ID in the name keeps parallel test runs from sharing a lock file.
        const QString name = QStringLiteral("morvex-test-%1").arg(::getpid());
        const QString path = UsbLock::lockPath(name);
        {
            UsbLock first, second;
            QVERIFY(first.tryAcquire(name));
            QVERIFY(first.held());
            QVERIFY(!second.tryAcquire(name));
            QVERIFY(!second.held());
            // Releasing must hand the lock over at once, within the same process.
            first.release();
            QVERIFY(second.tryAcquire(name));
        }

        // A holder that dies without letting go frees the lock all the same.
        const QByteArray file = QFile::encodeName(path);
        // The pipe lets the parent wait until the child really holds the lock before probing it.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child locks the file with a plain flock, so this checks that UsbLock conflicts
            // with an flock held by another process.
            const int fd = ::open(file.constData(), O_RDWR | O_CREAT, 0600);
            // The child reports 1 only if both the open and the non-blocking exclusive lock
            // succeeded; pause then keeps the lock until the child is killed.
            const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        // The read blocks until the child has written its byte, or fails if the child closed its
        // end first.
        const bool told = ::read(ready[0], &ok, 1) == 1;
        ::close(ready[0]);
        UsbLock mine;
        // The result is only checked after the child is killed and reaped, so a failing check
        // cannot return early and leave the child holding the lock.
        const bool whileHeld = mine.tryAcquire(name);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(told && ok == 1);
        QVERIFY(!whileHeld);
        // SIGKILL closes the child's descriptors, which drops its flock, so the lock is free again
        // without any release.
        QVERIFY(mine.tryAcquire(name));
        mine.release();
        QFile::remove(path);
    }

    // Each box has a lock of its own: two programs never drive one box, two
    // may drive two; whether another holds a box is seen without taking it.
    void eachBoxHasItsLock()
    {
        const QString base = QStringLiteral("morvex-test-%1").arg(::getpid());
        const QString a = UsbLock::boxLockName(base, QStringLiteral("/dev/hidraw3"));
        const QString b = UsbLock::boxLockName(base, QStringLiteral("/dev/hidraw4"));
        // Nodes hidraw3 and hidraw4 must map to different lock names that both keep the caller's
        // base as a prefix.
        QVERIFY(a != b);
        QVERIFY(a.startsWith(base));
        {
            UsbLock one, two, again;
            // heldElsewhere only probes: it reports a lock held by any UsbLock, including one in
            // this process, without taking it.
            QVERIFY(!UsbLock::heldElsewhere(a));
            QVERIFY(one.tryAcquire(a));
            QVERIFY(UsbLock::heldElsewhere(a));
            QVERIFY(!UsbLock::heldElsewhere(b));
            QVERIFY(two.tryAcquire(b));
            QVERIFY(!again.tryAcquire(a));
            // Probing a held lock must neither take it nor free it.
            QVERIFY(UsbLock::heldElsewhere(a));  // looking did not let it go
            one.release();
            QVERIFY(!UsbLock::heldElsewhere(a));
            QVERIFY(again.tryAcquire(a));
        }
        // The lock files outlive the UsbLock objects, so they are removed by path.
        QFile::remove(UsbLock::lockPath(a));
        QFile::remove(UsbLock::lockPath(b));
    }

    // --usb DEV and the window pick a box by node or by its number in the list.
    void chooseAmongBoxes_data()
    {
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("choice");
        // The expected index is zero-based, while a numeric choice counts from 1.
        QTest::addColumn<int>("index");  // -1: refused
        QTest::addColumn<QString>("says");
        QTest::newRow("one, no choice") << 1 << "" << 0 << "";
        QTest::newRow("two, no choice") << 2 << "" << -1 << "2 boxes are on USB; choose one with --usb N";
        QTest::newRow("by number") << 2 << "2" << 1 << "";
        QTest::newRow("by node") << 2 << "/dev/hidraw5" << 0 << "";
        QTest::newRow("number past the list") << 2 << "3" << -1 << "there is no box 3 on USB (2 boxes are there)";
        QTest::newRow("number 0") << 1 << "0" << -1 << "there is no box 0 on USB (1 box is there)";
        QTest::newRow("a node of no box") << 2 << "/dev/hidraw9" << -1 << "/dev/hidraw9 is not a box on USB";
        QTest::newRow("none there") << 0 << "1" << -1 << "no box found on USB";
    }
    void chooseAmongBoxes()
    {
        QFETCH(int, boxes);
        QFETCH(QString, choice);
        QFETCH(int, index);
        QFETCH(QString, says);
        QList<UsbBox> list;
        for (int i = 0; i < boxes; ++i) {
            UsbBox b;
            // Nodes are /dev/hidraw5, /dev/hidraw8, /dev/hidraw11…, so hidraw5 is box 0 and
            // hidraw9 matches none.
            b.path = QStringLiteral("/dev/hidraw%1").arg(5 + 3 * i);
            list << b;
        }
        QString error;
        QCOMPARE(chooseUsbBox(list, choice, &error), index);
        // Errors are matched by prefix only, so the message may go on past the quoted text.
        QVERIFY2(index >= 0 ? error.isEmpty() : error.startsWith(says), qPrintable(error));
    }

    void lockNameCannotLeaveItsFolder()
    {
        // A name with ../ parts must still resolve to the same folder as a plain name.
        const QString path = UsbLock::lockPath(QStringLiteral("../../etc/x"));
        const QString plain = UsbLock::lockPath(QStringLiteral("plain"));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(plain).absolutePath());
    }

    void openRefusesWhatIsNotTheBox_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("missing node") << "missing" << "no longer there";
        QTest::newRow("plain file") << "file" << "not a USB HID device";
    }
    void openRefusesWhatIsNotTheBox()
    {
        QFETCH(QString, node);
        QFETCH(QString, reasonPart);
        QTemporaryDir dir;
        // In the "missing" row nothing is created at this path.
        const QString path = dir.filePath(QStringLiteral("hidraw9"));
        if (node == "file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a device");
        }
        UsbLink link;
        QString error;
        QVERIFY(!link.open(path, &error));
        QVERIFY(!link.isOpen());
        QVERIFY2(error.contains(reasonPart) && error.contains(path), qPrintable(error));
        // Sending on a link that failed to open must fail rather than write anywhere.
        uint8_t tx[2048] = {};
        QVERIFY(!link.send(tx));
    }

    void permissionMessageSaysHowToFixIt()
    {
        // Root opens anything, so the text is checked directly.
        const QString text = UsbLink::openErrorText(QStringLiteral("/dev/hidraw4"), EACCES);
        QVERIFY(text.contains(QStringLiteral("/dev/hidraw4")));
        QVERIFY(text.contains(QStringLiteral("60-morvex-box.rules")));
        QVERIFY(text.contains(QStringLiteral("/etc/udev/rules.d")));
        QVERIFY(text.contains(QStringLiteral("udevadm control --reload && udevadm trigger")));
    }

    void discoveryWithoutDevicesIsQuiet()
    {
        // Constructing the monitor must not fail whether or not udev is reachable.
        HidMonitor monitor;  // may or may not reach udev here; must not fail either way
        const auto devices = UsbLink::enumerate();
        // Every enumerated device must carry the box vendor ID; with no box attached the loop does
        // not run at all.
        for (const HidDeviceInfo& d : devices)
            QCOMPARE(d.vendorId, kBoxVendorId);
    }
};

// Generates main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestLinkUsb)
#include "test_link_usb.moc"
