// Firmware files judged offline: the bounded read, the form for each kind
// of box, the trailer of a combined file, the sums and the bar colours.
#include "model/FirmwareFile.h"
#include "protocol/Firmware.h"
#include "tests/support/FirmwareImages.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mx;
using namespace mx::test;

// Each data slot fills the table for the test slot of the same name, and QtTest then runs that
// slot once per row.
class TestFirmwareFile : public QObject {
    Q_OBJECT
private slots:
    // A firstStep of 0 means the file is refused, and a non-zero loaderLength marks a combined
    // file. For example, "smallest combined" has 18 bytes and a loader length of 1, which leaves
    // 18 - 1 - 16 = 1 byte of main image before the 1-byte loader and the 16-byte trailer.
    void forms_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("firstStep");  // 0: refused
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("loaderLength");

        const QString format = QLatin1String(fwtext::FormatError);
        QTest::newRow("0x60000 is large") << firmwareBytes(0x60000) << 0 << 300 << QString() << 0;
        QTest::newRow("large on kind 1") << firmwareBytes(0x60000) << 1 << 300 << QString() << 0;
        // The same 0x60000 bytes that kinds 0 and 1 accept at step 300 are refused on kind 3, so
        // the kind matters as much as the size.
        QTest::newRow("large on a K306") << firmwareBytes(0x60000) << 3 << 0 << QString::fromLatin1(fwtext::SizeError) << 0;
        // A trailer on a file of 0x60010 bytes still yields step 300 with no loader, so the large
        // form wins over the combined one.
        QTest::newRow("large with a trailer is still large") << firmwareBytes(0x60010, false, 0x100) << 0 << 300 << QString() << 0;
        QTest::newRow("0x5FFFF with trailer") << firmwareBytes(0x5FFFF, false, 0x1000) << 0 << 250 << QString() << 0x1000;
        QTest::newRow("combined on kind 1") << firmwareBytes(0x5FFFF, false, 0x1000) << 1 << 250 << QString() << 0x1000;
        QTest::newRow("0x5FFFF without trailer") << firmwareBytes(0x5FFFF) << 0 << 201 << QString() << 0;
        QTest::newRow("0x18000 standard") << firmwareBytes(0x18000) << 0 << 201 << QString() << 0;
        // Only the second argument (true) separates this row from the refused "without header" row
        // of the same size, and the kind then picks step 230 or 254.
        QTest::newRow("0x17FFF loader") << firmwareBytes(0x17FFF, true) << 0 << 230 << QString() << 0;
        QTest::newRow("loader on kind 1") << firmwareBytes(0x17FFF, true) << 1 << 254 << QString() << 0;
        QTest::newRow("0x17FFF without header") << firmwareBytes(0x17FFF) << 0 << 0 << format << 0;
        QTest::newRow("tiny") << firmwareBytes(3) << 0 << 0 << format << 0;
        QTest::newRow("empty") << QByteArray() << 0 << 0 << format << 0;
        QTest::newRow("only a header") << firmwareBytes(4, true) << 0 << 230 << QString() << 0;
        // These four rows give trailer lengths that leave no room for a main image, overrun the
        // file, are zero, or fill the whole file. Each one must end in the format error.
        QTest::newRow("trailer length too large") << firmwareBytes(0x20000, false, 0x20000 - 16) << 0 << 0 << format << 0;
        QTest::newRow("trailer length huge") << firmwareBytes(0x20000, false, 0x7FFFFFFF) << 0 << 0 << format << 0;
        QTest::newRow("trailer length zero") << firmwareBytes(0x20000, false, 0) << 0 << 0 << format << 0;
        QTest::newRow("trailer alone") << firmwareBytes(16, false, 1) << 0 << 0 << format << 0;
        QTest::newRow("smallest combined") << firmwareBytes(18, false, 1) << 0 << 250 << QString() << 1;
        QTest::newRow("kind 2 small") << firmwareBytes(0x18000) << 2 << 0 << QString::fromLatin1(fwtext::NotCorrect) << 0;
    }
    void forms()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, kind);
        QFETCH(int, firstStep);
        QFETCH(QString, error);
        QFETCH(int, loaderLength);
        // Every later check reads this one plan: firstStep, error, main, loader and both sums.
        const FirmwarePlan p = planFirmware(file, kind);
        QCOMPARE(int(p.firstStep), firstStep);
        if (firstStep == 0) {
            QVERIFY(!p.error.isEmpty());
            // An empty error column accepts any message, as long as one is given.
            if (!error.isEmpty())
                QCOMPARE(p.error, error);
            return;
        }
        QVERIFY(p.error.isEmpty());
        if (loaderLength > 0) {
            // The loader sits right before the trailer; the main image is what comes before it.
            const int mainLength = int(file.size()) - loaderLength - 16;
            QCOMPARE(p.loader, file.mid(mainLength, loaderLength));
            QCOMPARE(p.main, file.left(mainLength));
            QCOMPARE(p.loaderSum, byteSum(p.loader));
            QCOMPARE(p.mainSum, byteSum(p.main));
            QVERIFY(p.mainSum != byteSum(file));  // the label's sum is the whole file's, the compared one is not
        } else {
            // Files without a trailer pass whole as the main image, and the sum covers every byte.
            QCOMPARE(p.main, file);
            QCOMPARE(p.mainSum, byteSum(file));
        }
    }

    void randomFilesKeepTheRules()
    {
        // Whatever the bytes: a refusal with a message, or images that are
        // exactly the file's parts (a combined file: main + loader + trailer).
        QRandomGenerator rng(20231017);
        // The fixed seed makes any failing file come back on the next run, and sizes stay below
        // 600 bytes.
        for (int i = 0; i < 3000; ++i) {
            const int size = int(rng.bounded(600));
            QByteArray f(size, '\0');
            for (char& c : f)
                c = char(rng.bounded(256));
            // Half of the files of 16 bytes or more get the three trailer bytes at the trailer
            // start, and half of those also get a length below the file size, copied in the
            // machine's byte order four bytes later.
            if (size >= 16 && rng.bounded(2)) {
                std::memcpy(f.data() + size - 16, "TLX", 3);
                if (rng.bounded(2)) {
                    const uint32_t l = rng.bounded(uint32_t(size));
                    std::memcpy(f.data() + size - 12, &l, 4);
                }
            }
            // The kind is drawn from 0 to 3, so the same bytes are tried against each box kind
            // over the run.
            const FirmwarePlan p = planFirmware(f, int(rng.bounded(4)));
            if (!p.error.isEmpty()) {
                QCOMPARE(p.firstStep, 0u);
                continue;
            }
            QVERIFY(p.firstStep != 0);
            if (p.form == FirmwareForm::Combined) {
                QVERIFY(!p.main.isEmpty() && !p.loader.isEmpty());
                // For a combined plan, main followed by loader must equal the file with its last
                // 16 bytes cut off, with no byte lost or repeated.
                QCOMPARE(p.main + p.loader, f.left(size - 16));
            } else {
                QCOMPARE(p.main, f);
            }
        }
    }

    void kind2NeverGetsATransfer()
    {
        // The box has no steps for one: any file is refused with a message.
        for (int size : {0x60000, 0x18000, 0x100}) {
            // The second argument is true here, so even the files that other kinds accept with a
            // header are refused on kind 2.
            const FirmwarePlan p = planFirmware(firmwareBytes(size, true), 2);
            QCOMPARE(p.firstStep, 0u);
            QVERIFY(!p.error.isEmpty());
        }
    }

    void reads_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("result");
        QTest::newRow("regular") << "regular" << int(FileReadError::None);
        QTest::newRow("empty") << "empty" << int(FileReadError::None);
        QTest::newRow("missing") << "missing" << int(FileReadError::Missing);
        QTest::newRow("directory") << "directory" << int(FileReadError::NotRegular);
        QTest::newRow("fifo") << "fifo" << int(FileReadError::NotRegular);
        QTest::newRow("device") << "device" << int(FileReadError::NotRegular);
        QTest::newRow("1 GB") << "huge" << int(FileReadError::TooLarge);
        QTest::newRow("just too large") << "limit+1" << int(FileReadError::TooLarge);
    }
    // Each row builds one kind of path in a fresh temporary directory, and expected stays empty
    // except for the regular file.
    void reads()
    {
        QFETCH(QString, what);
        QFETCH(int, result);
        QTemporaryDir dir;
        QString path = dir.filePath(what + QStringLiteral(".BIN"));
        QByteArray expected;
        if (what == QLatin1String("regular")) {
            expected = firmwareBytes(1000);
            QVERIFY(writeFile(path, expected));
        } else if (what == QLatin1String("empty")) {
            QVERIFY(writeFile(path, QByteArray()));
        } else if (what == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(path));
        } else if (what == QLatin1String("fifo")) {
            // Opening it must not wait for a writer.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (what == QLatin1String("device")) {
            // A device like this never ends when read, so a NotRegular result here shows the type
            // check comes before any read.
            path = QStringLiteral("/dev/zero");
        } else if (what == QLatin1String("huge") || what == QLatin1String("limit+1")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Sparse: no disk space, nothing read.
            QVERIFY(f.resize(what == QLatin1String("huge") ? (qint64(1) << 30) : kMaxFirmwareFileSize + 1));
        }
        // Starting from non-empty data proves that a failed or empty read leaves the buffer empty
        // rather than keeping old bytes.
        QByteArray data("stale");
        QDateTime modified;
        QCOMPARE(int(readFirmwareFile(path, &data, &modified)), result);
        QCOMPARE(data, expected);
        // The modification time is checked only on success; failures may leave it unset.
        if (result == int(FileReadError::None))
            QVERIFY(modified.isValid());
    }

    void texts()
    {
        // The 32-bit sum prints as eight upper-case hex digits split four and four by a space,
        // zero-padded on the left.
        QCOMPARE(checksumText(0x0012A3F0), QStringLiteral("0012 A3F0"));
        QCOMPARE(checksumText(0xFFFFFFFF), QStringLiteral("FFFF FFFF"));
        QCOMPARE(byteSum(QByteArray("\xFF\xFF\x01", 3)), 0x1FFu);  // bytes count as unsigned
        QVERIFY(hasFirmwareExtension(QStringLiteral("/a/b/image.BIN")));
        QVERIFY(hasFirmwareExtension(QStringLiteral("image.bin")));
        // Only the last suffix counts, so a later .txt hides .bin.
        QVERIFY(!hasFirmwareExtension(QStringLiteral("image.bin.txt")));
        // A .bin folder name earlier in the path does not count either.
        QVERIFY(!hasFirmwareExtension(QStringLiteral("/a.bin/image")));
        QVERIFY(!hasFirmwareExtension(QString()));
        // 12999 ms shows as 12s, so the seconds are cut down, not rounded.
        QCOMPARE(FirmwareTransfer::doneText(12999), QStringLiteral("Process Done!! [ 12s ]"));
    }

    void colours_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("colour");
        // Index 0 and index 16 expect the same value, and 17 is the loader's. The rows in between
        // are named by channel count.
        QTest::newRow("0") << 0 << 0xD77800u;
        QTest::newRow("one channel") << 4 << 0x0000FFu;
        QTest::newRow("two channels") << 5 << 0x008000u;
        QTest::newRow("three channels") << 7 << 0xFFFF00u;
        QTest::newRow("four channels") << 15 << 0x00FFFFu;
        QTest::newRow("16") << 16 << 0xD77800u;
        QTest::newRow("loader") << 17 << 0x800080u;
    }
    void colours()
    {
        QFETCH(int, index);
        QFETCH(uint, colour);
        // The column is stored as uint and widened to uint32_t so that QCOMPARE sees matching
        // types.
        QCOMPARE(FirmwareTransfer::progressColour(index), uint32_t(colour));
    }
};

// GUI-less main builds a core application only, since none of these checks needs widgets or a
// display.
QTEST_GUILESS_MAIN(TestFirmwareFile)
#include "test_firmware_file.moc"
