// The simulated box, seen from a raw TCP client: replies checked byte for byte.
#include "support/SimThread.h"

#include "protocol/Codes.h"
#include "protocol/SettingCommand.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace mx;

namespace {

// Every command is a whole kTcpPacketSize packet of zeros with the command code written at byte 4.
// Bytes 0 to 3 stay zero, and callers fill their parameters from byte 8 on.
QByteArray command(uint32_t code)
{
    QByteArray c(kTcpPacketSize, '\0');
    wr32(reinterpret_cast<uint8_t*>(c.data()) + 4, code);
    return c;
}

// At most 12 bytes of the text are copied to byte 8. Shorter text leaves zeros behind it, and
// longer text is cut. A full setting such as "s00BRI+033\r\n" is exactly 12 bytes.
QByteArray settingCommand(const QByteArray& text12, uint32_t code = cmd::Setting)
{
    QByteArray c = command(code);
    std::memcpy(c.data() + 8, text12.constData(), size_t(qMin<qsizetype>(12, text12.size())));
    return c;
}

// A BlockWrite with the payload at 16 and its length (plus flags) at 14.
QByteArray blockWrite(int window, int block, int start, int marker, const QByteArray& payload, int lengthField = -1)
{
    // Byte 8 is the window and byte 10 the block. Tests pick the block by code, for example 0xC3
    // for the picture record.
    QByteArray c = command(cmd::BlockWrite);
    uint8_t* p = reinterpret_cast<uint8_t*>(c.data());
    p[8] = uint8_t(window);
    // Byte 9 is the payload size plus 6, so a 12-byte payload gives 18. The cast to uint8_t wraps
    // for payloads over 249 bytes.
    p[9] = uint8_t(payload.size() + 6);
    p[10] = uint8_t(block);
    p[11] = 2;
    // wr16 at byte 12 covers bytes 12 and 13. The marker is written after the start so that it,
    // not the start, holds byte 13.
    wr16(p + 12, uint16_t(start));
    p[13] = uint8_t(marker);
    // With the default of -1 the length field equals the payload size. An explicit value lets a
    // row claim a length that the packet cannot hold, such as 0x7FFF.
    wr16(p + 14, uint16_t(lengthField < 0 ? payload.size() : lengthField));
    // At most 496 bytes are copied, so a longer payload is cut while byte 9 and the length field
    // still count its full size.
    std::memcpy(p + 16, payload.constData(), size_t(qMin<qsizetype>(payload.size(), 496)));
    return c;
}

// A setup that gives the simulator the faults `edit` sets.
std::function<void(BoxSim&)> withFaults(const std::function<void(BoxSim::Faults&)>& edit)
{
    // The lambda captures `edit` by value, so the returned setup can be used after the caller's
    // lambda is gone. It starts from a default Faults, so only the fields `edit` touches differ
    // from the defaults.
    return [edit](BoxSim& s) {
        BoxSim::Faults f;
        edit(f);
        s.setFaults(f);
    };
}

const uint8_t* u(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// Copies the block's bytes out of the store, sized by blockSize, so the snapshot no longer depends
// on the store afterwards.
QByteArray storeBytes(const SettingsStore& s, Block b)
{
    return QByteArray(reinterpret_cast<const char*>(s.block(b)), SettingsStore::blockSize(b));
}

// Joins every block in index order into one snapshot. Comparing two snapshots shows whether any
// byte anywhere changed.
QByteArray allRecords(const SettingsStore& s)
{
    QByteArray all;
    for (int b = 0; b < SettingsStore::kBlockCount; ++b)
        all += storeBytes(s, Block(b));
    return all;
}

// A raw client of the simulator.
class Client {
public:
    // Connects synchronously and waits up to 5 seconds. The outcome is kept in m_ok, which tests
    // check before sending.
    explicit Client(quint16 port)
    {
        m_sock.connectToHost(QHostAddress::LocalHost, port);
        m_ok = m_sock.waitForConnected(5000);
    }
    bool ok() const { return m_ok; }
    QTcpSocket& socket() { return m_sock; }
    void send(const QByteArray& c)
    {
        m_sock.write(c);
        // flush pushes the bytes to the socket at once, since the test has no running event loop
        // to do it.
        m_sock.flush();
    }
    // The next whole reply, or empty when none comes within the bound.
    QByteArray next()
    {
        // Waits until a whole packet is buffered, so a reply split across TCP segments is joined
        // before it is read. Each wait is bounded by 5 seconds. On a timeout any partial bytes
        // stay in the buffer.
        while (m_sock.bytesAvailable() < kTcpPacketSize)
            if (!m_sock.waitForReadyRead(5000))
                return {};
        return m_sock.read(kTcpPacketSize);
    }
    // Assumes one reply per command, arriving in order. A reply that is held or extra shifts every
    // later transact by one.
    QByteArray transact(const QByteArray& c)
    {
        send(c);
        return next();
    }

private:
    QTcpSocket m_sock;
    bool m_ok = false;
};

} // namespace

class TestBoxSim : public QObject {
    Q_OBJECT
private slots:
    void identity_data();
    void identity();
    void readIdentityFields();
    void warpHalves_data();
    void warpHalves();
    void blockWriteReadBack();
    void malformedBlockIgnored_data();
    void malformedBlockIgnored();
    void commitExtraReply_data();
    void commitExtraReply();
    void settingTexts_data();
    void settingTexts();
    void signedFieldRoundTrip();
    void overlapParameter_data();
    void overlapParameter();
    void statusScenarios_data();
    void statusScenarios();
    void statusChangeEvery();
    void firmwareSums_data();
    void firmwareSums();
    void k306Status();
    void streamReassembly();
    void garbageReply();
    void closesConnection_data();
    void closesConnection();
    void joinedReplies_data();
    void joinedReplies();
    void cutAndRestart_data();
    void cutAndRestart();
};

// K306 replies carry two marker bytes at 20 and 21. A refused identity answers with 0 at byte 8
// instead of 1.
void TestBoxSim::identity_data()
{
    QTest::addColumn<bool>("k306");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("marker0");
    QTest::addColumn<int>("marker1");
    QTest::newRow("standard") << false << false << 1 << 0 << 0;
    QTest::newRow("k306") << true << false << 1 << 0x77 << 0x88;
    QTest::newRow("refused") << false << true << 0 << 0 << 0;
}

void TestBoxSim::identity()
{
    QFETCH(bool, k306);
    QFETCH(bool, refuse);
    // The setup captures the fetched row values by reference, so it must run while this test is
    // still on the stack.
    SimThread sim([&](BoxSim& s) {
        s.setK306(k306);
        withFaults([&](BoxSim::Faults& f) { f.refuse = refuse; })(s);
    });
    Client c(sim.port());
    QVERIFY(c.ok());
    const QByteArray r = c.transact(command(cmd::Identify));
    QCOMPARE(r.size(), kTcpPacketSize);
    QCOMPARE(rd32(u(r)), kReplyMagic);
    QCOMPARE(rd32(u(r) + 4), cmd::Identify);
    QTEST(int(u(r)[8]), "accepted");
    QTEST(int(u(r)[20]), "marker0");
    QTEST(int(u(r)[21]), "marker1");
}

// Fills model, firmware, window and extra fields in the store, then checks that ReadIdentity
// places each one at its fixed offset.
void TestBoxSim::readIdentityFields()
{
    SimThread sim([](BoxSim& s) {
        s.setModelFlags(0x22);
        s.setFirmwareVersion(230815);
        s.setModelCode("MVXL-2");
        s.store().identityExtra[3] = 0x5C;
        s.store().window[1].volume = 77;
    });
    Client c(sim.port());
    QVERIFY(c.ok());
    QByteArray sel = command(cmd::SelectWindow);
    sel[8] = 5;  // beyond the two windows: the box takes its last one
    QCOMPARE(rd32(u(c.transact(sel)) + 4), cmd::SelectWindow);

    const QByteArray r = c.transact(command(cmd::ReadIdentity));
    QCOMPARE(rd32(u(r)), kReplyMagic);
    // Byte 10 reports the selected window: asking for 5 of two windows gives 1, the last one.
    QCOMPARE(int(u(r)[10]), 1);
    QCOMPARE(int(u(r)[11]), 0x22);
    // The version is rebuilt from three bytes, high byte first: 230815 is 3 * 65536 + 133 * 256 +
    // 159.
    QCOMPARE(u(r)[12] * 65536 + u(r)[13] * 256 + u(r)[14], 230815);
    // The model code fills a 32-byte field, padded with zeros.
    QCOMPARE(r.mid(16, 32), QByteArray("MVXL-2").leftJustified(32, '\0'));
    const SettingsStore st = sim.store();
    // Bytes 48 to 175 are the whole Window block as the store holds it.
    QCOMPARE(r.mid(48, 128), storeBytes(st, Block::Window));
    // Window 1's record starts 32 bytes into the block, and volume lies 22 bytes into a record,
    // giving offset 48 + 32 + 22.
    QCOMPARE(int(u(r)[48 + 32 + 22]), 77);
    // identityExtra starts at 176, right after the Window block.
    QCOMPARE(int(u(r)[176 + 3]), 0x5C);
    // Network settings take bytes 184 to 199, so the address at 188 lies inside them.
    QCOMPARE(r.mid(184, 16), QByteArray(reinterpret_cast<const char*>(st.networkSettings), 16));
    QCOMPARE(r.mid(188, 4), QByteArray("\xC0\xA8\x00\x64", 4));  // 192.168.0.100
    // OverlapCentre of the class 0x20: 1800.
    QCOMPARE(int(st.wall[0].overlap[0]), 1800);
}

void TestBoxSim::warpHalves_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("first");
    QTest::newRow("window 0, first half") << 0 << 0;
    QTest::newRow("window 3, second half") << 3 << 85;
}

// Pattern fill makes every stored byte predictable through patternByte, so the reply can be
// checked byte for byte.
void TestBoxSim::warpHalves()
{
    QFETCH(int, window);
    QFETCH(int, first);
    SimThread sim([](BoxSim& s) { s.setPatternFill(true); });
    Client c(sim.port());
    QVERIFY(c.ok());
    QByteArray q = command(cmd::ReadWarpHalf);
    wr16(reinterpret_cast<uint8_t*>(q.data()) + 8, uint16_t(window));
    wr16(reinterpret_cast<uint8_t*>(q.data()) + 10, uint16_t(first));
    const QByteArray r = c.transact(q);
    QCOMPARE(rd32(u(r) + 4), cmd::ReadWarpHalf);
    // A half holds 340 bytes from byte 12. The second half starts at entry 85, and 85 * 4 = 340,
    // which is exactly where the first half ends.
    for (int i = 0; i < 340; ++i)
        QCOMPARE(u(r)[12 + i], BoxSim::patternByte(Block::WarpGrid, window, first * 4 + i));
    // Everything after 12 + 340 = 352 must be zero.
    QCOMPARE(r.mid(352), QByteArray(kTcpPacketSize - 352, '\0'));
}

void TestBoxSim::blockWriteReadBack()
{
    SimThread sim;
    Client c(sim.port());
    QVERIFY(c.ok());
    const SettingsStore before = sim.store();
    const QByteArray payload("\x0b\x16\x21\x2c\x37\x42\x4d\x58\x63\x01\x05\x7e", 12);
    // Block 0xC3 for window 2 writes the picture record of that window.
    const QByteArray echo = c.transact(blockWrite(2, 0xC3, 0, 0, payload));
    QCOMPARE(rd32(u(echo)), kReplyMagic);
    QCOMPARE(rd32(u(echo) + 4), cmd::BlockWrite);

    const QByteArray r = c.transact(command(cmd::ReadPicture));
    // Picture records are 12 bytes each, so window 2's record starts at 8 + 2 * 12 = 32 in the
    // reply.
    QCOMPARE(r.mid(8 + 2 * 12, 12), payload);
    QByteArray expected = storeBytes(before, Block::Picture);
    expected.replace(2 * 12, 12, payload);
    // The 48 bytes cover all four 12-byte picture records.
    QCOMPARE(r.mid(8, 48), expected);  // the other windows are untouched
}

// Each row is a BlockWrite that the simulator must reject. The bad part is the block, window,
// size, length field or range that the row name gives.
void TestBoxSim::malformedBlockIgnored_data()
{
    QTest::addColumn<QByteArray>("packet");
    const QByteArray p48(48, '\x33');
    QTest::newRow("warp piece past the grid") << blockWrite(0, 0xC0, 160, 0, p48);
    QTest::newRow("window 4") << blockWrite(4, 0xC3, 0, 0, QByteArray(12, '\x33'));
    QTest::newRow("picture of 13 bytes") << blockWrite(1, 0xC3, 0, 0, QByteArray(13, '\x33'));
    QTest::newRow("length beyond the packet") << blockWrite(1, 0xC7, 0, 0, QByteArray(32, '\x33'), 0x7FFF);
    QTest::newRow("grid levels past entry 99") << blockWrite(1, 0xC8, 96, 7, p48);
    QTest::newRow("unknown blend piece") << blockWrite(1, 0xC2, 4, 0, QByteArray(32, '\x33'));
    QTest::newRow("unknown block") << blockWrite(1, 0xC9, 0, 0, QByteArray(16, '\x33'));
}

void TestBoxSim::malformedBlockIgnored()
{
    QFETCH(QByteArray, packet);
    SimThread sim;
    Client c(sim.port());
    QVERIFY(c.ok());
    const QByteArray before = allRecords(sim.store());
    const QByteArray r = c.transact(packet);
    QCOMPARE(rd32(u(r)), kReplyMagic);
    QCOMPARE(rd32(u(r) + 4), cmd::BlockWrite);
    // Comparing every block shows that a rejected write changes nothing, not even partly, although
    // it is still echoed like a good one.
    QCOMPARE(allRecords(sim.store()), before);
}

void TestBoxSim::commitExtraReply_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("noExtra");
    QTest::addColumn<bool>("extra");
    // Whether the commit reply is followed by an extra one depends on the model flags and the
    // window. In these rows it follows for the last window of a four- or three-window model and
    // for window 2 of the paired model. noCommitExtra suppresses it.
    QTest::newRow("4 windows, window 2") << 0x14 << 2 << false << false;
    QTest::newRow("4 windows, window 3") << 0x14 << 3 << false << true;
    QTest::newRow("3 windows, window 2") << 0x13 << 2 << false << true;
    QTest::newRow("paired, window 2") << 0x84 << 2 << false << true;
    QTest::newRow("paired, window 0") << 0x84 << 0 << false << false;
    QTest::newRow("last window, told not to") << 0x14 << 3 << true << false;
}

void TestBoxSim::commitExtraReply()
{
    QFETCH(int, flags);
    QFETCH(int, window);
    QFETCH(bool, noExtra);
    QFETCH(bool, extra);
    SimThread sim([&](BoxSim& s) {
        s.setModelFlags(uint8_t(flags));
        withFaults([&](BoxSim::Faults& f) { f.noCommitExtra = noExtra; })(s);
    });
    Client c(sim.port());
    QVERIFY(c.ok());
    QByteArray commit = command(cmd::BlockCommit);
    commit[8] = char(window);
    commit[9] = 2;
    commit[10] = char(0xCF);
    QCOMPARE(rd32(u(c.transact(commit)) + 4), cmd::BlockCommit);
    // Replies come in order: an extra reply would precede the identity's.
    c.send(command(cmd::Identify));
    // The Identify sent before reading keeps the case without an extra reply from waiting out the
    // 5-second bound.
    QByteArray r = c.next();
    if (extra) {
        QCOMPARE(rd32(u(r)), kReplyMagic);
        QCOMPARE(rd32(u(r) + 4), cmd::BlockCommit);
        r = c.next();
    }
    QCOMPARE(rd32(u(r) + 4), cmd::Identify);
}

void TestBoxSim::settingTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    const int pic = int(Block::Picture), win = int(Block::Window);
    // Columns give where the stored field lies in window 0's record and how wide it is. The
    // expected value is what the store holds after the text.
    QTest::newRow("brightness") << settingText("BRI", 42) << pic << 0 << 1 << 42;
    // The text carries 70 and the store keeps 7, a tenth of it.
    QTest::newRow("sharpness is sent x10") << settingText("XHA", 70) << pic << 2 << 1 << 7;
    QTest::newRow("box ID, upper case") << settingText("BID", 12, true) << win << 0 << 1 << 12;
    // -5 is stored as 295, the value plus 300, in a 2-byte field.
    QTest::newRow("negative shift") << settingText("EFL", -5) << int(Block::BlendEdges) << 8 << 2 << 295;
    QTest::newRow("output button 5 of class 0x10") << settingText("OPM", 5) << win << 5 << 1 << 3;
    QTest::newRow("custom width") << settingText("CMW", 1920) << win << 8 << 2 << 1920;
    // A value the parser cannot read leaves brightness at its unchanged value of 50.
    QTest::newRow("malformed value") << QByteArray("s00BRI+0x2\r\n") << pic << 0 << 1 << 50;
}

void TestBoxSim::settingTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, block);
    QFETCH(int, offset);
    QFETCH(int, width);
    SimThread sim;
    Client c(sim.port());
    QVERIFY(c.ok());
    const QByteArray r = c.transact(settingCommand(text));
    QCOMPARE(rd32(u(r) + 4), cmd::Setting);
    // The reply echoes the 12 setting bytes unchanged.
    QCOMPARE(r.mid(8, 12), text);
    const SettingsStore st = sim.store();
    const uint8_t* p = st.block(Block(block)) + offset;  // window 0 is active
    QTEST(width == 2 ? int(rd16(p)) : int(*p), "expected");
}

void TestBoxSim::signedFieldRoundTrip()
{
    // Every value from -1999 to 8999 must survive formatting and parsing unchanged.
    for (int v = -1999; v <= 8999; ++v) {
        int32_t back = 0;
        QVERIFY(BoxSim::parseSignedField(formatSignedField(v).constData(), &back));
        QCOMPARE(back, v);
    }
    int32_t dummy = 0;
    // A letter in place of the sign, or a space inside the digits, must be rejected.
    QVERIFY(!BoxSim::parseSignedField("R000", &dummy));
    QVERIFY(!BoxSim::parseSignedField("+1 2", &dummy));
}

void TestBoxSim::overlapParameter_data()
{
    QTest::addColumn<int>("sub");
    QTest::newRow("window") << 0;
    QTest::newRow("sub window 3") << 3;
}

void TestBoxSim::overlapParameter()
{
    QFETCH(int, sub);
    SimThread sim;
    Client c(sim.port());
    QVERIFY(c.ok());
    // The packet sets the overlap parameter, byte 12 being 0x35, for window 1 or one of its sub
    // windows chosen at byte 13. A size of 1920 by 1080 and four edge values follow.
    QByteArray q = command(cmd::WindowParam);
    uint8_t* p = reinterpret_cast<uint8_t*>(q.data());
    p[8] = 1;
    p[9] = 14;
    p[10] = 1;
    p[12] = 0x35;
    p[13] = uint8_t(sub);
    wr16(p + 14, 1920);
    wr16(p + 16, 1080);
    const uint16_t edges[4] = {2500, 2600, 2700, 2800};
    for (int i = 0; i < 4; ++i)
        wr16(p + 18 + 2 * i, edges[i]);
    QCOMPARE(rd32(u(c.transact(q)) + 4), cmd::WindowParam);
    const SettingsStore st = sim.store();
    // Sub 0 writes the wall record of window 1, and sub n writes that window's pip sub window n -
    // 1.
    const uint16_t* got = sub == 0 ? st.wall[1].overlap : st.pip[1].sub[sub - 1].overlap;
    for (int i = 0; i < 4; ++i)
        QCOMPARE(got[i], edges[i]);
    // Nothing else took the values.
    QCOMPARE(int(sub == 0 ? st.pip[1].sub[0].overlap[0] : st.wall[1].overlap[0]), 2560);
}

// Each row names a preset status scenario and the window 0 signal fields it must report.
void TestBoxSim::statusScenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("depthCode");
    QTest::addColumn<int>("hdcp");
    QTest::addColumn<int>("interlaced");
    QTest::addColumn<int>("vRate");
    // Block 0 of window 0 (WindowStatus / WindowStatus2).
    QTest::newRow("default") << "default" << 1 << 1080 << 0 << 1 << 0 << 0 << 600;
    QTest::newRow("nosignal") << "nosignal" << 0 << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("interlaced") << "interlaced" << 1 << 540 << 0 << 1 << 0 << 1 << 600;
    QTest::newRow("hdcp-yuv420-10") << "hdcp-yuv420-10" << 1 << 1080 << 3 << 2 << 1 << 0 << 600;
    QTest::newRow("rate599") << "rate599" << 1 << 1080 << 0 << 1 << 0 << 0 << 599;
}

void TestBoxSim::statusScenarios()
{
    QFETCH(QString, scenario);
    bool known = false;
    // setScenario returns whether the name is known. Checking `known` right after construction
    // relies on the setup having run by then.
    SimThread sim([&](BoxSim& s) { known = s.setScenario(scenario); });
    QVERIFY(known);
    Client c(sim.port());
    QVERIFY(c.ok());
    const QByteArray st = c.transact(command(cmd::ReadStatus));
    const QByteArray poll = c.transact(command(cmd::StatusPoll));
    const QByteArray id = c.transact(command(cmd::ReadIdentity));
    QCOMPARE(rd32(u(poll) + 4), reply::Status);
    // The status read-out carries 0x12345678 at byte 136, between its two status parts.
    QCOMPARE(rd32(u(st) + 136), 0x12345678u);
    // What the poll reports agrees with what the read-out stored, so the
    // tool sees no change of timing, window settings or status.
    QCOMPARE(poll.mid(8, 128), st.mid(8, 128));
    // The poll's third part, from 264, matches the read-out's second part at 140.
    QCOMPARE(poll.mid(264, 128), st.mid(140, 128));
    // The poll's middle part matches the window settings inside the identity reply.
    QCOMPARE(poll.mid(136, 128), id.mid(48, 128));

    // s is the first status part at 8 and t the second at 140, both starting with window 0.
    const uint8_t* s = u(st) + 8;
    const uint8_t* t = u(st) + 140;
    QTEST(int(s[0]), "signal");
    QTEST(int(rd16(s + 6)), "height");
    QTEST(int(s[1]), "colour");
    QTEST(int(t[4]), "depthCode");
    QTEST(int(t[5]), "hdcp");
    QTEST(int(t[6]), "interlaced");
    QTEST(int(rd16(t + 2)), "vRate");
    QCOMPARE(int(t[7]), 0x7A);
    // Sub windows and the other windows carry signals too.
    QCOMPARE(int(s[32 * 3 + 8]), 1);
    QCOMPARE(int(s[32 * 3 + 24]), 1);
    QCOMPARE(int(u(id)[48 + 32 * 3 + 4] & 1), 1);  // output of window 4 present
}

void TestBoxSim::statusChangeEvery()
{
    // With statusChangeEvery at 2, the second poll reports a changed status.
    SimThread sim(withFaults([](BoxSim::Faults& f) { f.statusChangeEvery = 2; }));
    Client c(sim.port());
    QVERIFY(c.ok());
    const QByteArray first = c.transact(command(cmd::StatusPoll));
    const QByteArray second = c.transact(command(cmd::StatusPoll));
    const int volume = 136 + 22;  // active window 0's volume in BoxWindowSettings
    // The first poll shows the default volume of 50, and only the second differs. The first status
    // part stays equal between them.
    QCOMPARE(int(u(first)[volume]), 50);
    QVERIFY(u(second)[volume] != u(first)[volume]);
    QCOMPARE(second.mid(8, 128), first.mid(8, 128));
}

void TestBoxSim::firmwareSums_data()
{
    QTest::addColumn<uint>("begin");
    QTest::addColumn<uint>("chunk");
    QTest::addColumn<uint>("end");
    QTest::newRow("main") << uint(cmd::FwMainBegin) << uint(cmd::FwMainChunk) << uint(cmd::FwMainEnd);
    QTest::newRow("loader") << uint(cmd::FwLoaderBegin) << uint(cmd::FwLoaderChunk) << uint(cmd::FwLoaderEnd);
    QTest::newRow("large") << uint(cmd::FwLargeBegin) << uint(cmd::FwLargeChunk) << uint(cmd::FwLargeEnd);
}

void TestBoxSim::firmwareSums()
{
    QFETCH(uint, begin);
    QFETCH(uint, chunk);
    QFETCH(uint, end);
    // Mask 0x05 has bits 0 and 2 set and bit 1 clear, so channel 1 does not take part.
    SimThread sim([](BoxSim& s) { s.setChannelMask(0x05); });
    Client c(sim.port());
    QVERIFY(c.ok());
    // 300 bytes need two chunks, at offsets 0 and 256. The second chunk carries 44 image bytes.
    const int size = 300;
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(0xF0 + i % 13);
    uint32_t sum = 0;
    for (char b : image)
        sum += uint8_t(b);

    QByteArray q = command(begin);
    wr32(reinterpret_cast<uint8_t*>(q.data()) + 8, size);
    c.transact(q);
    for (int off = 0; off < size; off += 256) {
        QByteArray k = command(chunk);
        wr32(reinterpret_cast<uint8_t*>(k.data()) + 8, uint32_t(off));
        // The chunk is first filled with 0x7F, and then the image bytes overwrite its front. For
        // the second chunk qMin gives 44, leaving 212 padding bytes that must not count.
        k.replace(12, 256, QByteArray(256, '\x7F'));  // what lies past the image end is not summed
        k.replace(12, qMin(256, size - off), image.mid(off, 256));
        c.transact(k);
    }
    q = command(end);
    wr32(reinterpret_cast<uint8_t*>(q.data()) + 8, size);
    const QByteArray r = c.transact(q);
    QCOMPARE(rd32(u(r)), kReplyMagic);
    // The large variant reports the 32-bit sum for each of channels 0 to 2, with 0 for the channel
    // masked out. The others report only the low 16 bits of the sum.
    if (end == cmd::FwLargeEnd) {
        QCOMPARE(rd32(u(r) + 8), sum);
        QCOMPARE(rd32(u(r) + 12), 0u);  // channel 1 did not answer
        QCOMPARE(rd32(u(r) + 16), sum);
    } else {
        QCOMPARE(int(rd16(u(r) + 8)), int(sum & 0xFFFF));
    }
}

void TestBoxSim::k306Status()
{
    SimThread sim([](BoxSim& s) { s.setK306(true); });
    Client c(sim.port());
    QVERIFY(c.ok());
    // TX3 set to 0 turns HDMI 3 off, so its link and enable read 0 below while others read 1.
    c.transact(settingCommand(settingText("TX3", 0)));
    const QByteArray r = c.transact(command(cmd::K306Read));
    QCOMPARE(rd32(u(r)), kReplyMagic);
    QCOMPARE(rd32(u(r) + 4), cmd::K306Read);
    QCOMPARE(int(rd16(u(r) + 12)), 0);  // link of HDMI 3
    QCOMPARE(int(rd16(u(r) + 26)), 0);  // enable of HDMI 3
    QCOMPARE(int(rd16(u(r) + 22)), 1);
    QCOMPARE(int(rd16(u(r) + 42)), 1);
    QCOMPARE(int(rd16(u(r) + 44)), 1920);
    // The status poll of a K306 has the same layout.
    const QByteArray poll = c.transact(command(cmd::StatusPoll));
    QCOMPARE(rd32(u(poll) + 4), reply::Status);
    QCOMPARE(poll.mid(8, 48), r.mid(8, 48));
}

void TestBoxSim::streamReassembly()
{
    SimThread sim;
    Client c(sim.port());
    QVERIFY(c.ok());
    // Splitting at 700 bytes sends the first command whole and the second in two pieces.
    const QByteArray two = command(cmd::ReadPicture) + command(cmd::ReadWall);
    c.send(two.left(700));
    // QTRY_COMPARE spins the event loop until the first command has been seen. This makes the
    // second piece arrive separately and forces the simulator to join it.
    QTRY_COMPARE(sim.receivedCount(), 1);
    c.send(two.mid(700));
    QCOMPARE(rd32(u(c.next()) + 4), cmd::ReadPicture);
    QCOMPARE(rd32(u(c.next()) + 4), cmd::ReadWall);
    const QList<QByteArray> got = sim.received();
    QCOMPARE(got.size(), 2);
    // The simulator records exactly the bytes of each whole command, with nothing lost or
    // duplicated at the split.
    QCOMPARE(got[0] + got[1], two);
}

void TestBoxSim::garbageReply()
{
    // garbageEvery at 2 spoils the second reply only. The third is valid again.
    SimThread sim(withFaults([](BoxSim::Faults& f) { f.garbageEvery = 2; }));
    Client c(sim.port());
    QVERIFY(c.ok());
    QCOMPARE(rd32(u(c.transact(command(cmd::ReadPicture)))), kReplyMagic);
    const QByteArray bad = c.transact(command(cmd::ReadPicture));
    // The spoiled reply keeps the full packet size, so the reading stays aligned.
    QCOMPARE(bad.size(), kTcpPacketSize);
    QVERIFY(rd32(u(bad)) != kReplyMagic);
    QCOMPARE(rd32(u(c.transact(command(cmd::ReadPicture)))), kReplyMagic);
}

void TestBoxSim::closesConnection_data()
{
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<uint>("last");
    QTest::addColumn<int>("replies");
    // Closing after 2 still answers both commands. A Reboot command answers itself and then
    // closes, so only one reply comes.
    QTest::newRow("close after 2 commands") << 2 << uint(cmd::ReadWall) << 2;
    QTest::newRow("reboot") << -1 << uint(cmd::Reboot) << 1;
}

void TestBoxSim::closesConnection()
{
    QFETCH(int, closeAfter);
    QFETCH(uint, last);
    QFETCH(int, replies);
    SimThread sim(withFaults([&](BoxSim::Faults& f) { f.closeAfter = closeAfter; }));
    {
        Client c(sim.port());
        QVERIFY(c.ok());
        c.send(command(cmd::ReadPicture) + command(last));
        for (int i = 0; i < replies; ++i)
            QCOMPARE(rd32(u(c.next())), kReplyMagic);
        // The socket may already be closed when checked, otherwise the close must arrive within 5
        // seconds.
        QVERIFY(c.socket().state() == QAbstractSocket::UnconnectedState || c.socket().waitForDisconnected(5000));
    }
    // The next client is served afresh.
    Client again(sim.port());
    QVERIFY(again.ok());
    QCOMPARE(rd32(u(again.transact(command(cmd::Identify))) + 4), cmd::Identify);
}

// The reply of command 2 is held and comes in one write with what follows:
// the next reply, or the box's own status report when nothing follows.
void TestBoxSim::joinedReplies_data()
{
    QTest::addColumn<bool>("nextCommand");
    QTest::newRow("with the next reply") << true;
    QTest::newRow("with a status report") << false;
}

void TestBoxSim::joinedReplies()
{
    QFETCH(bool, nextCommand);
    SimThread sim(withFaults([](BoxSim::Faults& f) {
        // Join holds the reply of command 2 for up to 50 ms and sends it together with what comes
        // next.
        f.join = true;
        f.at = 2;
        f.joinHoldMs = 50;
    }));
    Client c(sim.port());
    QVERIFY(c.ok());
    QCOMPARE(rd32(u(c.transact(command(cmd::ReadPicture))) + 4), cmd::ReadPicture);
    c.send(command(cmd::ReadWall));
    // A 20 ms wait that finds nothing shows the reply is held, being under the 50 ms hold.
    QVERIFY(!c.socket().waitForReadyRead(20));  // held
    if (nextCommand)
        c.send(command(cmd::ReadPip));
    while (c.socket().bytesAvailable() < 2 * kTcpPacketSize)
        QVERIFY(c.socket().waitForReadyRead(5000));
    const QByteArray both = c.socket().readAll();
    // readAll returns exactly two packets, so both were sent together.
    QCOMPARE(both.size(), 2 * kTcpPacketSize);  // one write, both replies
    QCOMPARE(rd32(u(both) + 4), cmd::ReadWall);
    // With no next command, the status report joined to the held reply carries the StatusPoll
    // code.
    QCOMPARE(rd32(u(both) + kTcpPacketSize + 4), nextCommand ? cmd::ReadPip : cmd::StatusPoll);
    int hits = 0;
    // sim.run lets the test read the simulator's count. A count of 1 means the fault fired once.
    sim.run([&hits](BoxSim& b) { hits = b.faultHits(); });
    QCOMPARE(hits, 1);
}

// Cut on command 2 (no reply, the connection reset), or restarted: connects
// refused for a while, then served again with the settings kept.
void TestBoxSim::cutAndRestart_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::newRow("dropped") << false;
    QTest::newRow("reboot") << true;
}

void TestBoxSim::cutAndRestart()
{
    QFETCH(bool, reboot);
    SimThread sim(withFaults([reboot](BoxSim::Faults& f) {
        (reboot ? f.rebootAfter : f.dropAfter) = 2;
        f.rebootMs = 300;
    }));
    {
        Client c(sim.port());
        QVERIFY(c.ok());
        // Command 1 sets brightness to 33 and is answered. Command 2, ReadPicture, is the one cut.
        QCOMPARE(rd32(u(c.transact(settingCommand("s00BRI+033\r\n"))) + 4), cmd::Setting);
        c.send(command(cmd::ReadPicture));
        QVERIFY(c.socket().state() == QAbstractSocket::UnconnectedState || c.socket().waitForDisconnected(5000));
        // No reply bytes may arrive for the cut command.
        QCOMPARE(c.socket().bytesAvailable(), 0);
    }
    if (reboot) {
        // Straight after a restart the port must refuse connections.
        Client refused(sim.port());
        QVERIFY(!refused.ok());
    }
    QElapsedTimer t;
    t.start();
    std::unique_ptr<Client> again;
    // Retries until a connection succeeds or 5 seconds pass. The comma expression sleeps 20 ms and
    // yields true, so it only runs when another try is due.
    do {
        again = std::make_unique<Client>(sim.port());
    } while (!again->ok() && t.elapsed() < 5000 && (QThread::msleep(20), true));
    QVERIFY(again->ok());
    if (reboot)
        QVERIFY(t.elapsed() >= 200);
    // Served afresh, the setting kept. A cut strikes every connection (as
    // close-after does); a restart happens once.
    const QByteArray picture = again->transact(command(cmd::ReadPicture));
    QCOMPARE(rd32(u(picture) + 4), cmd::ReadPicture);
    // Byte 8 is window 0's brightness, kept at 33 across the cut or restart.
    QCOMPARE(int(picture[8]), 33);
    const QByteArray wall = again->transact(command(cmd::ReadWall));
    // After a cut, command 2 of this new connection is cut again, so ReadWall gets no reply and
    // next() returns empty after its 5-second wait.
    QCOMPARE(wall.isEmpty(), !reboot);
}

QTEST_GUILESS_MAIN(TestBoxSim)
#include "test_boxsim.moc"
