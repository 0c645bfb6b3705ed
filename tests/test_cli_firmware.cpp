// "morvex-cli firmware" as a user runs it: the offline check, a transfer
// against the simulated box with the exact bytes, and the exit statuses.
#include "protocol/Codes.h"
#include "support/FirmwareImages.h"
#include "support/SimLink.h"
#include "support/SimThread.h"
#include "support/CliProcess.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mx;
using namespace mx::test;

// Runs the firmware command of the CLI as a separate program and checks its exit status, its
// output and what a simulated box receives. The offline check is fed built images with no box
// listening, and the transfer tests point the CLI at a SimThread box. Each test writes its image
// into a temporary folder, runs the CLI once and then reads the simulator's log of received
// packets by command code. K306 boxes and injected faults show which errors stop the CLI before it
// sends anything and which stop it before the reboot.
class TestCliFirmware : public QObject {
    Q_OBJECT
private slots:
    // Each row gives an image, a file name, the expected exit status and a text. The text is
    // looked for on stdout when the status is 0 and on stderr otherwise, where 3 is the
    // file-format refusal.
    void check_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expect");
        QTest::newRow("standard") << firmwareBytes(0x18000) << "a.BIN" << 0 << "form:     standard";
        QTest::newRow("loader") << firmwareBytes(0x100, true) << "a.bin" << 0 << "form:     loader";
        // The third argument of 0x1000 is 4096 in decimal, which is the loader size the check
        // reports.
        QTest::newRow("combined") << firmwareBytes(0x20000, false, 0x1000) << "a.BIN" << 0 << "loader:   4096 bytes";
        // 0x60000 is 6 × 65536, which is the 393216 bytes printed.
        QTest::newRow("large") << firmwareBytes(0x60000) << "a.BIN" << 0 << "size:     393216 bytes";
        QTest::newRow("no header") << firmwareBytes(0x100) << "a.BIN" << 3 << "File Format error !!!";
        QTest::newRow("trailer too long") << firmwareBytes(0x100, false, 0x100) << "a.BIN" << 3 << "File Format error !!!";
        QTest::newRow("empty") << QByteArray() << "a.BIN" << 3 << "File Format error !!!";
        QTest::newRow("not .BIN") << firmwareBytes(0x18000) << "a.hex" << 3 << "File Format error !!!";
    }
    void check()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, expect);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, file));
        // No box anywhere: the check never connects.
        const Run r = cli({"--host", "127.0.0.1", "--port", "1", "firmware", "--check", path});
        QCOMPARE(r.code, code);
        QVERIFY2((code ? r.err : r.out).contains(expect), qPrintable(r.out + r.err));
        // The sum line is checked only on success, because a refused file prints no sum.
        if (code == 0)
            QVERIFY(r.out.contains(QStringLiteral("sum:      ") + checksumText(byteSum(file))));
    }

    void transfer()
    {
        SimThread sim;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.BIN"));
        // The 77 extra bytes keep the size off a 256-byte boundary, so the last chunk is partial.
        // This gives (98381 + 255) / 256 = 385 chunks.
        const QByteArray image = firmwareBytes(0x18000 + 77);
        QVERIFY(writeFile(path, image));
        const Run r = cli(at(sim, {"firmware", path}));
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("confirmed")));
        // Not a terminal: one line per tenth.
        QVERIFY2(r.err.contains(QStringLiteral("firmware: 50 %\n")), qPrintable(r.err));
        // Progress from 0 % to 100 % in tenths gives at most 11 lines.
        QVERIFY(r.err.count(QStringLiteral("firmware: ")) <= 11);
        QVERIFY(r.err.contains(QStringLiteral("Process Done!! [ ")));
        const QList<QByteArray> verify = sim.receivedWithCode(cmd::FwMainVerify);
        QCOMPARE(verify.size(), 1);
        // Bytes 12 to 15 of the verify packet carry the 32-bit sum, which must equal the sum of
        // the image's bytes.
        QCOMPARE(rd32(reinterpret_cast<const uint8_t*>(verify[0].constData()) + 12), byteSum(image));
        QCOMPARE(sim.receivedWithCode(cmd::FwMainChunk).size(), (image.size() + 255) / 256);
        // The command is polled because it can reach the simulator after the CLI has already
        // exited.
        QTRY_COMPARE(sim.receivedWithCode(cmd::Reboot).size(), 1);  // the box may still be reading it
        QByteArray got;
        sim.run([&](BoxSim& b) { got = b.firmwareImage(0); });
        // Only the leading bytes are compared, because the stored image may be longer than the
        // file.
        QCOMPARE(got.left(image.size()), image);
    }

    void k306_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("code");
        QTest::newRow("standard image") << firmwareBytes(0x18000) << 0;
        QTest::newRow("large image refused") << firmwareBytes(0x60000) << 3;
    }
    void k306()
    {
        // A K306 runs the same transfer through its own handler; the large form is not for it.
        QFETCH(QByteArray, file);
        QFETCH(int, code);
        SimThread sim([](BoxSim& b) { b.setK306(true); });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.BIN"));
        QVERIFY(writeFile(path, file));
        const Run r = cli(at(sim, {"firmware", path}));
        QCOMPARE(r.code, code);
        // The size refusal must come before any probe, so the box hears nothing of the transfer.
        if (code == 3) {
            QVERIFY2(r.err.contains(QStringLiteral("File Size error !!!")), qPrintable(r.err));
            QCOMPARE(sim.receivedWithCode(cmd::FwProbe).size(), 0);
            return;
        }
        QTRY_COMPARE(sim.receivedWithCode(cmd::Reboot).size(), 1);
        QCOMPARE(sim.receivedWithCode(cmd::FwMainVerify).size(), 1);
        QByteArray got;
        sim.run([&](BoxSim& b) { got = b.firmwareImage(0); });
        QCOMPARE(got.left(file.size()), file);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("badChecksum");
        QTest::addColumn<int>("emptyProbes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expect");
        QTest::newRow("checksum") << firmwareBytes(0x18000) << true << 0 << 1 << "Process Error!!";
        // Six empty probe answers make the CLI report that no board was found, with exit 1.
        QTest::newRow("no board") << firmwareBytes(0x60000) << false << 6 << 1 << "Board not found!!";
        QTest::newRow("bad file") << firmwareBytes(0x1000) << false << 0 << 3 << "File Format error !!!";
    }
    void failures()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, badChecksum);
        QFETCH(int, emptyProbes);
        QFETCH(int, code);
        QFETCH(QString, expect);
        SimThread sim([=](BoxSim& b) {
            BoxSim::Faults f;
            f.badChecksum = badChecksum;
            f.emptyProbes = emptyProbes;
            b.setFaults(f);
        });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.BIN"));
        QVERIFY(writeFile(path, file));
        const Run r = cli(at(sim, {"firmware", path}));
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(expect), qPrintable(r.err));
        // No failure, whether of the file or of the box, may end in a reboot.
        QCOMPARE(sim.receivedWithCode(cmd::Reboot).size(), 0);
        if (code == 3)
            QCOMPARE(sim.receivedCount(), 0);  // a bad file never reaches the box
    }
};

QTEST_GUILESS_MAIN(TestCliFirmware)
#include "test_cli_firmware.moc"
