// The pixel-clock limits of custom output timings and EDID entries, and the
// lookup of preset buttons by timing code.
#include "model/Timing.h"

#include <QtTest>

using namespace mx;

class TestTiming : public QObject {
    Q_OBJECT
private slots:
    void tooFast_data();
    void tooFast();
    void clockFits_data();
    void clockFits();
    void buttonIndex_data();
    void buttonIndex();
    void rateList();
};

void TestTiming::tooFast_data()
{
    QTest::addColumn<uint>("w");
    QTest::addColumn<uint>("h");
    QTest::addColumn<uint>("r");
    QTest::addColumn<bool>("expected");
    // 16:9 UHD: 2222 lines x 4032 pixels at 60 Hz is 537.54 MHz; at 120 Hz 1106.54 MHz.
    QTest::newRow("3840x2160@60") << 3840u << 2160u << 60u << false;
    QTest::newRow("3840x2160@120") << 3840u << 2160u << 120u << true;
    // Around the limit: 599.40 MHz and 600.47 MHz.
    QTest::newRow("just under 600 MHz") << 4304u << 2160u << 60u << false;
    QTest::newRow("just over 600 MHz") << 4312u << 2160u << 60u << true;
    // The width counts in whole steps of 8 pixels.
    QTest::newRow("width rounded down") << 4311u << 2160u << 60u << false;
    // A rate of 0 is taken as 60 Hz.
    QTest::newRow("rate 0 as 60, under") << 4304u << 2160u << 0u << false;
    QTest::newRow("rate 0 as 60, over") << 4312u << 2160u << 0u << true;
    // Nothing fits an empty picture, and nothing divides by it.
    QTest::newRow("width 0") << 0u << 1080u << 60u << true;
    QTest::newRow("height 0") << 1920u << 0u << 60u << true;
    // Sizes far beyond 32 bits of product, and rates that leave no line time.
    QTest::newRow("huge width") << 0xFFFFFFF8u << 1080u << 120u << true;
    QTest::newRow("huge size") << 0xFFFFFFF8u << 0xFFFFFFFFu << 60u << true;
    QTest::newRow("no time for a line") << 1920u << 65535u << 2000u << true;
    QTest::newRow("no time at all") << 1920u << 1080u << 2174u << true;
}

void TestTiming::tooFast()
{
    QFETCH(uint, w);
    QFETCH(uint, h);
    QFETCH(uint, r);
    QFETCH(bool, expected);
    QCOMPARE(timingTooFast(w, h, r), expected);
}

void TestTiming::clockFits_data()
{
    QTest::addColumn<uint>("w");
    QTest::addColumn<uint>("h");
    QTest::addColumn<uint>("r");
    QTest::addColumn<bool>("expected");
    // 1920x1080@60: 1111 lines x 2080 pixels, 138.65 MHz rounded to 138.50.
    QTest::newRow("1920x1080@60") << 1920u << 1080u << 60u << true;
    QTest::newRow("3840x2160@120") << 3840u << 2160u << 120u << false;
    QTest::newRow("just under 600 MHz") << 4336u << 2160u << 60u << true;
    QTest::newRow("just over 600 MHz") << 4344u << 2160u << 60u << false;
    // 600.18 MHz comes down to 600.00 in steps of 0.25 MHz, which still fits.
    QTest::newRow("fits after rounding") << 4792u << 1964u << 60u << true;
    QTest::newRow("rate 0 as 60") << 4336u << 2160u << 0u << true;
    QTest::newRow("width 0") << 0u << 1080u << 60u << false;
    QTest::newRow("height 0") << 1920u << 0u << 60u << false;
    QTest::newRow("huge width") << 0xFFFFFFF8u << 1080u << 120u << false;
    QTest::newRow("huge size") << 0xFFFFFFF8u << 0xFFFFFFFFu << 60u << false;
    QTest::newRow("no time for a line") << 1920u << 65535u << 2000u << false;
}

void TestTiming::clockFits()
{
    QFETCH(uint, w);
    QFETCH(uint, h);
    QFETCH(uint, r);
    QFETCH(bool, expected);
    QCOMPARE(pixelClockFits(w, h, r), expected);
}

void TestTiming::buttonIndex_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index");
    QTest::newRow("class 0x10: code 32 is 4096x2160") << 0x14 << 32 << 3;
    QTest::newRow("others: code 32 is 3200x1800") << 0x41 << 32 << 3;
    QTest::newRow("class 0x20: 1280x800@120") << 0x24 << 29 << 14;
    QTest::newRow("class 0x80: 2048x1080") << 0x84 << 27 << 11;
    QTest::newRow("no class bits: custom") << 0x01 << 36 << 17;
    QTest::newRow("code unknown to class 0x10") << 0x14 << 40 << 0;
    QTest::newRow("code unknown to class 0x20") << 0x24 << 30 << 0;
    QTest::newRow("code unknown to the others") << 0x02 << 255 << 0;
}

void TestTiming::buttonIndex()
{
    QFETCH(int, flags);
    QFETCH(int, code);
    QFETCH(int, index);
    QCOMPARE(timingButtonIndex(uint8_t(flags), uint8_t(code)), index);
}

void TestTiming::rateList()
{
    const int rates[6] = {24, 30, 50, 60, 100, 120};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(rateOfIndex(i), rates[i]);
        QCOMPARE(indexOfRate(rates[i]), i);
        QCOMPARE(rateIndexOrMinus1(rates[i]), i);
    }
    // Beyond the list: 60 Hz, the 60 Hz item, or no item at all.
    QCOMPARE(rateOfIndex(6), 60);
    QCOMPARE(rateOfIndex(255), 60);
    QCOMPARE(indexOfRate(32), 3);
    QCOMPARE(indexOfRate(0), 3);
    QCOMPARE(rateIndexOrMinus1(32), -1);
}

QTEST_APPLESS_MAIN(TestTiming)
#include "test_timing.moc"
