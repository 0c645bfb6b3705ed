// Setting commands and packet builders: the exact bytes the box reads.
#include "protocol/Packet.h"
#include "protocol/SettingCommand.h"

#include <QTest>

#include <cstring>

using namespace mx;

class TestProtocol : public QObject {
    Q_OBJECT
private slots:
    void formatSignedField_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("22") << 22 << QByteArray("+022");
        QTest::newRow("0") << 0 << QByteArray("+000");
        QTest::newRow("999") << 999 << QByteArray("+999");
        QTest::newRow("1000") << 1000 << QByteArray("1000");
        QTest::newRow("1920") << 1920 << QByteArray("1920");
        QTest::newRow("9999") << 9999 << QByteArray("9999");
        QTest::newRow("-5") << -5 << QByteArray("-005");
        QTest::newRow("-999") << -999 << QByteArray("-999");
        QTest::newRow("-1000") << -1000 << QByteArray("9000");
        QTest::newRow("-1234") << -1234 << QByteArray("9234");
        QTest::newRow("-1999") << -1999 << QByteArray("9999");
        // Outside the field: clamped, never written past its four characters.
        QTest::newRow("10000") << 10000 << QByteArray("9999");
        QTest::newRow("-2000") << -2000 << QByteArray("9999");
        QTest::newRow("int min") << int(0x80000000) << QByteArray("9999");
    }
    void formatSignedField()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        char field[6] = {'x', 'x', 'x', 'x', 'G', 'G'};
        mx::formatSignedField(value, field);
        QCOMPARE(QByteArray(field, 4), text);
        QCOMPARE(field[4], 'G');  // nothing written beyond the field
    }

    void settingCommandBytes()
    {
        PacketBuffers b;
        std::memset(b.tx, 0xAB, sizeof b.tx);
        putSetting(b, settingText("BRI", 80), cmd::Setting, Clear::All);
        QCOMPARE(b.tx[0], uint8_t(0));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.cmd()), 20),
                 QByteArray("\0\0\0\0\x00\x61\0\0s00BRI+080\r\n", 20));
        QCOMPARE(b.cmd()[20], uint8_t(0));

        // The blend-shift family clears only the first four bytes.
        std::memset(b.tx, 0xAB, sizeof b.tx);
        putSetting(b, settingText("EFL", -100), cmd::Setting, Clear::FirstFour);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.cmd()) + 8, 12), QByteArray("s00EFL-100\r\n"));
        QCOMPARE(b.cmd()[0], uint8_t(0));
        QCOMPARE(b.cmd()[20], uint8_t(0xAB));

        QCOMPARE(settingText("BID", 7, true), QByteArray("S00BID+007\r\n"));
        QCOMPARE(settingTemplate("VKY", "+250"), QByteArray("s00VKY+250\r\n"));
    }

    void replyBufferHandling()
    {
        PacketBuffers b;
        const uint8_t first[8] = {0x66, 0x0D, 0, 0, 0x1F, 0x60, 0, 0};
        b.setReply(first, 8);
        QVERIFY(b.replyValid());
        QCOMPARE(b.replyCode(), 0x601Fu);
        b.clearReplyCode();
        QCOMPARE(b.replyCode(), 0u);
        QVERIFY(b.replyValid());  // the magic stays for a direct re-entry
        // A short reply leaves no stale bytes behind.
        uint8_t big[600];
        std::memset(big, 0x55, sizeof big);
        b.setReply(big, sizeof big);
        b.setReply(first, 8);
        QCOMPARE(b.r8(8), uint8_t(0));
        QCOMPARE(b.r8(599), uint8_t(0));
    }

    void argumentShapes()
    {
        PacketBuffers b;
        shape::windowParam(b, 2, 14, 1, 0x35);
        QCOMPARE(b.cmd()[4], uint8_t(0x20));
        QCOMPARE(b.cmd()[5], uint8_t(0x61));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.cmd()) + 8, 5), QByteArray("\x02\x0e\x01\x00\x35", 5));
        b.clearTx();
        shape::testPattern(b, 0x07);
        QCOMPARE(b.cmd()[8], uint8_t(0xA5));
        QCOMPARE(b.cmd()[9], uint8_t(0x07));
        b.clearTx();
        const uint8_t data[300] = {1, 2, 3};
        shape::firmwareChunk(b, cmd::FwMainChunk, 0x100, data, 300);
        QCOMPARE(b.cmd()[9], uint8_t(0x01));
        QCOMPARE(b.cmd()[12], uint8_t(1));
        QCOMPARE(b.cmd()[12 + 256], uint8_t(0));  // at most 256 bytes
    }
};

QTEST_MAIN(TestProtocol)
#include "test_protocol.moc"
