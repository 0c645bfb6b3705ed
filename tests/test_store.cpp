// The settings store's defaults and the settings file format.
#include "model/BoundedFile.h"
#include "model/SettingsFile.h"
#include "model/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/stat.h>
#include <memory>

using namespace mx;

namespace {

// Sets the overlap centre before resetAllWindows, because the reset centres every overlap on it:
// with the default 2560, `defaults` expects 2560 in the wall and PIP overlaps.
std::unique_ptr<SettingsStore> freshStore(uint8_t flags = 0x14, uint32_t centre = 2560)
{
    auto s = std::make_unique<SettingsStore>();
    s->setModelFlags(flags);
    s->overlapCentre = centre;
    s->resetAllWindows();
    return s;
}

// A version-N file image of a store (older layouts cut the same records).
QByteArray oldImage(const SettingsStore& s, int version)
{
    // Byte 5 of the image holds the layout version (the round trip reads "TLX", flags 0x14, 0, 7).
    // Setting it lower makes the parser take the older layout for the same bytes.
    QByteArray img = settingsFileImage(s);
    img[5] = char(version);
    // A version-4 image is 4212 bytes; `badFilesAreRefused` shows 4211 is refused as cut short.
    if (version < 5)
        img.truncate(4212);
    // The 192 bytes at 2804..2996 (4 windows × 12 points × 4 bytes) become 128 bytes, so a
    // version-3 image is 4212 − 64 = 4148 bytes.
    if (version < 4) {
        // Eight curve points per window instead of twelve: 64 bytes fewer.
        QByteArray curve(128, '\0');
        for (int w = 0; w < 4; ++w)
            for (int i = 0; i < 8; ++i) {
                // Each point is 4 bytes with x little-endian first and y left 0. Window 1 gets x =
                // 1010..1017, which is what the version-3 check looks for.
                const uint16_t x = uint16_t(1000 + 10 * w + i);
                curve[32 * w + 4 * i] = char(x & 0xFF);
                curve[32 * w + 4 * i + 1] = char(x >> 8);
            }
        img = img.left(2804) + curve + img.mid(2996);
    }
    return img;
}

} // namespace

// Each slot works on its own store or temporary files, so rows and slots share no state.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    // Files are read only when regular, only up to their limit, and only as far as needed.
    void boundedFileReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        // The 6136 in the Ok rows is the most a read hands back, so a 20000-byte file and a file
        // of exactly 64 KiB both yield only their first 6136 bytes.
        QTest::addColumn<int>("bytes");  // what is handed back
        QTest::newRow("small file, read whole") << "small" << int(BoundedRead::Ok) << 100;
        QTest::newRow("larger file, first part only") << "medium" << int(BoundedRead::Ok) << 6136;
        QTest::newRow("exactly the limit") << "limit" << int(BoundedRead::Ok) << 6136;
        // One byte past 64 KiB is refused outright, with no data, rather than read in part.
        QTest::newRow("past the limit") << "large" << int(BoundedRead::TooLarge) << 0;
        QTest::newRow("missing") << "missing" << int(BoundedRead::Missing) << 0;
        QTest::newRow("FIFO") << "fifo" << int(BoundedRead::NotRegular) << 0;
        QTest::newRow("directory") << "dir" << int(BoundedRead::NotRegular) << 0;
    }
    void boundedFileReads()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(int, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bsf"));
        // Only the sized kinds create a file. `resize` fills it with zeros, so content does not
        // matter, only length. "missing" creates nothing at the path.
        const QMap<QString, qint64> sizes{{QStringLiteral("small"), 100}, {QStringLiteral("medium"), 20000},
                                          {QStringLiteral("limit"), 64 * 1024},
                                          {QStringLiteral("large"), 64 * 1024 + 1}};
        if (sizes.contains(kind)) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(sizes[kind]));
        } else if (kind == QLatin1String("fifo")) {
            // mkfifo is POSIX, so this row needs a POSIX system. A FIFO is refused as not regular,
            // before any read could block on it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(QDir().mkpath(path));
        }
        // The limit decides refusal and the second size caps what is read, as the medium row
        // shows.
        const BoundedRead r = readBoundedFile(path, kSettingsFileSizeLimit, kSettingsFileSize);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.data.size(), bytes);
    }

    void defaults()
    {
        auto s = freshStore();
        for (int w = 0; w < 4; ++w) {
            const PictureSettingsRec& p = s->picture[w];
            // The 11-byte comparison reads the record's raw bytes, so it also fixes the field
            // order and depends on no padding among them.
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(&p), 11),
                     QByteArray("\x32\x4b\x05\x32\x32\x03\xff\xff\xff\x00\x00", 11));
            QCOMPARE(s->window[w].outputTiming, uint8_t(30));
            QCOMPARE(s->window[w].customRate, uint8_t(32));
            QCOMPARE(s->wall[w].overlap[3], uint16_t(2560));
            QCOMPARE(s->pip[w].sub[2].overlap[0], uint16_t(2560));
            QCOMPARE(s->pip[w].size, uint8_t(50));
            QCOMPARE(s->blendEdges[w].shift[0], uint16_t(300));
            QCOMPARE(s->blendColour[w].transition[2], uint16_t(220));
            QCOMPARE(s->blendColour[w].bias, uint8_t(220));
            QCOMPARE(s->blendCorners[w][7].y, uint16_t(900));
            QCOMPARE(s->edgeMask[w][0].x, uint16_t(900));
            QCOMPARE(s->warpCurve[w][11].x, uint16_t(1200));
            QCOMPARE(s->warpGrid[w][169].y, uint16_t(600));
            QCOMPARE(s->tool[w].warpStep, 8);
            QCOMPARE(s->edid[w].entry[4].width, uint16_t(1920));
        }
        // Before any model is known every overlap is centred on 0.
        SettingsStore blank;
        blank.resetAllWindows();
        QCOMPARE(blank.wall[0].overlap[0], uint16_t(0));
    }

    void resetWindowCases()
    {
        // Flags 0x84 is the paired model, with centre 1800.
        auto s = freshStore(0x84, 1800);
        s->window[0].boxId = 9;
        s->window[2].rest[0] = 0x77;     // not a reset field
        s->edid[0].entry[1].preset = 5;
        s->edid[1].entry[1].preset = 6;
        s->edid[0].entry[1].refresh = 75;
        s->activeWindow = 3;
        // Resetting window 2 still clears window 0's box ID, leaves untouched fields and the
        // active window alone.
        s->resetWindow(2);
        QCOMPARE(s->window[0].boxId, uint8_t(0));  // the box ID whatever the window
        QCOMPARE(s->window[2].rest[0], uint8_t(0x77));
        QCOMPARE(s->activeWindow, 3u);
        // Paired model: window 1 shares window 0's EDID element.
        s->resetWindow(1);
        QCOMPARE(s->edid[0].entry[1].preset, uint8_t(0));
        QCOMPARE(s->edid[1].entry[1].preset, uint8_t(6));
        QCOMPARE(s->edid[0].entry[1].refresh, uint16_t(75));  // refresh is not reset
    }

    void clampedCounts()
    {
        SettingsStore s;
        // Window counts by flags: 0x00 gives 1, 0x03 gives 3, 0x19 and 0x0F give 4, so the count
        // never exceeds 4.
        for (auto [flags, n] : {std::pair{0x00, 1}, std::pair{0x03, 3}, std::pair{0x19, 4}, std::pair{0x0F, 4}}) {
            s.setModelFlags(uint8_t(flags));
            QCOMPARE(s.windows(), n);
        }
        s.activeWindow = 200;
        // After 0x0F (4 windows), an active window of 200 reads back as 3, the last valid index.
        QCOMPARE(s.active(), 3);
        std::memset(s.modelCode, 'A', 32);  // no terminator from the box
        // The text stops at 32 characters even though no terminator follows the model code.
        QCOMPARE(s.modelCodeText().size(), 32);
    }

    void fileRoundTrip()
    {
        QTemporaryDir dir;
        auto s = freshStore();
        s->picture[1].brightness = 11;
        s->gridLevels[3][99] = {4, 5, 6, 7};
        for (int w = 0; w < 4; ++w)
            s->warpGridType[w] = uint8_t(w + 2);  // 0 would be read back as 1
        const QString path = dir.filePath(QStringLiteral("a.bsf"));
        QString error;
        QVERIFY(writeSettingsFile(*s, path, &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QCOMPARE(data.size(), kSettingsFileSize);
        // Header: "TLX", model flags 0x14, a zero byte, layout version 7.
        QCOMPARE(data.left(6), QByteArray("TLX\x14\x00\x07", 6));
        // Picture records start at 3500 and are 12 bytes apart, with brightness first, so window
        // 1's brightness is byte 3512.
        QCOMPARE(uint8_t(data[3500 + 12 + 0]), uint8_t(11));  // PictureSettings of window 1
        SettingsFileHeader h;
        QVERIFY(parseSettingsFile(data, &h, &error));
        auto t = freshStore();
        applySettingsFile(*t, data, h);
        // Every block of the reloaded store must match the written one byte for byte. The failure
        // message names the block.
        for (int b = 0; b < SettingsStore::kBlockCount; ++b)
            QVERIFY2(std::memcmp(s->block(Block(b)), t->block(Block(b)), size_t(SettingsStore::blockSize(Block(b)))) == 0,
                     SettingsStore::blockName(Block(b)));
        // Writing into a folder that does not exist fails and says so.
        QVERIFY(!writeSettingsFile(*s, dir.filePath(QStringLiteral("no/such/b.bsf")), &error));
        QVERIFY(!error.isEmpty());
    }

    void oldVersionsConvert()
    {
        auto src = freshStore();
        src->window[2].volume = 33;
        src->picture[0].scaling = 2;
        // A grid type of 0 in the source checks that every converted version turns it into 1.
        src->warpGridType[1] = 0;
        src->edid[3].entry[2].refresh = 120;

        // Version 4: no grid levels; volume 100 and neutral levels.
        {
            const QByteArray v4 = oldImage(*src, 4);
            SettingsFileHeader h;
            QVERIFY(parseSettingsFile(v4, &h, nullptr));
            auto t = freshStore();
            t->gridLevelFlag[0] = 9;
            applySettingsFile(*t, v4, h);
            QCOMPARE(t->window[2].volume, uint8_t(100));
            QCOMPARE(t->gridLevelFlag[0], uint8_t(0));
            // With no grid levels in a version-4 file, every level becomes neutral (50, column
            // 255) and any earlier flag is cleared, not kept.
            QCOMPARE(t->gridLevels[3][119].xLevel, uint8_t(50));
            QCOMPARE(t->gridLevels[3][119].column, uint8_t(255));
            // The version-4 conversion turns a stored scaling of 2 into 5.
            QCOMPARE(t->picture[0].scaling, uint8_t(5));
            QCOMPARE(t->warpGridType[1], uint8_t(1));
            QCOMPARE(t->edid[3].entry[2].refresh, uint16_t(60));
        }
        // Version 6: grid levels are read; the EDID refresh is not meaningful yet.
        // The 0x20 class keeps no sub-window colours of its own.
        {
            src->gridLevels[2][5] = {1, 2, 3, 4};
            src->subColour[1].entry[2].brightness = 9;
            src->subColour[1].entry[2].extra[0] = 0x5A;
            const QByteArray v6 = oldImage(*src, 6);
            SettingsFileHeader h;
            QVERIFY(parseSettingsFile(v6, &h, nullptr));
            // Flags 0x24 (the 0x20 class) keep the default sub-window brightness of 50 instead of
            // the file's 9. The extra byte of the same entry is still loaded for both flag values.
            for (uint8_t flags : {uint8_t(0x14), uint8_t(0x24)}) {
                auto t = freshStore(flags);
                applySettingsFile(*t, v6, h);
                QCOMPARE(t->gridLevels[2][5].yLevel, uint8_t(4));
                QCOMPARE(t->window[2].volume, uint8_t(33));
                QCOMPARE(t->edid[3].entry[2].refresh, uint16_t(60));
                QCOMPARE(t->subColour[1].entry[2].brightness, uint8_t(flags & 0x20 ? 50 : 9));
                QCOMPARE(t->subColour[1].entry[2].extra[0], uint8_t(0x5A));
            }
        }
        // Version 3: eight curve points land on 0, 2, 4, 5, 6, 7, 9, 11.
        {
            const QByteArray v3 = oldImage(*src, 3);
            QCOMPARE(v3.size(), 4148);
            SettingsFileHeader h;
            QVERIFY(parseSettingsFile(v3, &h, nullptr));
            auto t = freshStore();
            t->warpCurve[1][1] = {77, 77};
            // The marker 77 in point 1 shows that points with no source in the eight-point curve
            // keep their current value.
            applySettingsFile(*t, v3, h);
            const int where[8] = {0, 2, 4, 5, 6, 7, 9, 11};
            for (int i = 0; i < 8; ++i)
                QCOMPARE(t->warpCurve[1][where[i]].x, uint16_t(1010 + i));
            QCOMPARE(t->warpCurve[1][1].x, uint16_t(77));  // untouched
            // Records after the curve are read from their earlier place.
            QCOMPARE(t->window[2].volume, uint8_t(100));
            QCOMPARE(t->picture[0].brightness, src->picture[0].brightness);
        }
    }

    void badFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        auto s = freshStore();
        const QByteArray good = settingsFileImage(*s);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong signature") << QByteArray("XYZ") + good.mid(3);
        // 6000 bytes is short of the 6136 a version-7 file needs.
        QTest::newRow("v7 cut short") << good.left(6000);
        QByteArray v4 = good.left(4211);
        v4[5] = 4;
        QTest::newRow("v4 cut short") << v4;
        QTest::newRow("header only") << good.left(16);
    }
    void badFilesAreRefused()
    {
        QFETCH(QByteArray, data);
        SettingsFileHeader h;
        QString error;
        QVERIFY(!parseSettingsFile(data, &h, &error));
        // Every refusal, whatever its cause, gives the same message text.
        QCOMPARE(error, QStringLiteral("File is not correct!!"));
    }

    void extensionInAnyCase()
    {
        QVERIFY(hasSettingsExtension(QStringLiteral("a.BSF")));
        QVERIFY(hasSettingsExtension(QStringLiteral("a.bsf")));
        QVERIFY(hasSettingsExtension(QStringLiteral("a.Bsf")));
        // Only the final extension counts, in any letter case.
        QVERIFY(!hasSettingsExtension(QStringLiteral("a.bsf.txt")));
    }

    void foldPairedWindows()
    {
        auto s = freshStore(0x84, 1800);
        PictureSettingsRec& p = s->picture[3];
        // Window 3 of the paired model is filled with distinct small values so their places after
        // folding into window 2's sub-window records can be traced.
        p = {1, 2, 3, 4, 5, 6, {7, 8, 9}, 2, 5, 0};
        s->wall[3] = {10, 11, 12, 13, {1801, 1802, 1803, 1804}, 1920, 1080, };
        s->window[3].input = 2;
        s->window[3].input3d = 21;
        s->window[3].output3d = 22;
        s->window[3].customRate = 60;
        mx::foldPairedWindows(*s);
        const uint8_t* col = reinterpret_cast<const uint8_t*>(&s->subColour[2]);
        // The fold places picture bytes 1,2 then 7,8,9 then 3,4,5, then the wall's first four
        // values, then 6. Byte 12 is compared with itself, so it is left unchecked.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(col), 14),
                 QByteArray("\x01\x02\x07\x08\x09\x03\x04\x05\x0a\x0b\x0c\x0d", 12) + QByteArray(1, char(col[12])) +
                     QByteArray("\x06", 1));
        const PipSettingsRec& pip = s->pip[2];
        QCOMPARE(pip.sub[0].input, uint8_t(2));
        QCOMPARE(pip.sub[0].rotation, uint8_t(2));
        QCOMPARE(pip.sub[0].ratio, uint8_t(5));
        // The PIP record is checked at raw offsets: the wall's last overlap (1804) at byte 16 and
        // its width (1920) at byte 42.
        QCOMPARE(rd16(reinterpret_cast<const uint8_t*>(&pip) + 16), uint16_t(1804));
        QCOMPARE(rd16(reinterpret_cast<const uint8_t*>(&pip) + 42), uint16_t(1920));
        // Window 3's 3D input, 3D output and custom rate land in window 2's HDCP, active-3D and
        // output-depth fields.
        QCOMPARE(s->window[2].hdcpActive, uint8_t(21));
        QCOMPARE(s->window[2].active3d, uint8_t(22));
        QCOMPARE(s->window[2].outputDepth, uint8_t(60));
    }
};

// QTEST_MAIN creates the application object and runs each private slot in turn. The moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestStore)
#include "test_store.moc"
