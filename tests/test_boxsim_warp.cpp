// The simulated box's warp and grid side, command by command: echoed values
// clamped to their ranges, line moves, resets and the raw-grid level list.
#include "tools/boxsim/BoxSim.h"

#include "protocol/Codes.h"

#include <QtTest>

using namespace mx;

namespace {

// Builds one zero-filled packet of kTcpPacketSize bytes with the command code at offset 4, then
// writes each (offset, value) pair as a single byte, so values above 255 keep only their low byte.
QByteArray command(uint32_t code, const QList<QPair<int, int>>& bytes = {})
{
    QByteArray c(kTcpPacketSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(c.data());
    wr32(p + 4, code);
    for (const auto& [off, v] : bytes)
        p[off] = uint8_t(v);
    return c;
}
// Splits a 16-bit value into low byte at off and high byte at off + 1; for example, 1300 (0x514)
// gives {off, 0x14} and {off + 1, 0x05}.
QList<QPair<int, int>> u16At(int off, int v) { return {{off, v & 0xFF}, {off + 1, (v >> 8) & 0xFF}}; }
const uint8_t* u(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

QByteArray cursorAt(int index) { return command(cmd::Cursor, QList<QPair<int, int>>{{8, 0xA0}, {9, 2}} + u16At(10, index)); }
// Column and row go in as single bytes at 10 and 11, so neither can exceed 255.
QByteArray rawCursor(int x, int y) { return command(cmd::Cursor, {{8, 0xB4}, {9, 2}, {10, x}, {11, y}}); }
QByteArray level(int axis, int value) { return command(cmd::RawGridLevel, {{8, 0xB5}, {9, 2}, {10, axis}, {11, value}}); }
QByteArray windowParam(uint8_t id, int length, const QList<QPair<int, int>>& fields)
{
    // Byte 12 carries the parameter id, and the caller's fields continue from byte 13 on.
    return command(cmd::WindowParam, QList<QPair<int, int>>{{8, 0}, {9, length}, {10, 2}, {12, id}} + fields);
}

} // namespace

class TestBoxSimWarp : public QObject {
    Q_OBJECT
private slots:
    void echoes_data();
    void echoes();
    void lineMoves_data();
    void lineMoves();
    void resets_data();
    void resets();
    void levelList();
};

void TestBoxSimWarp::echoes_data()
{
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("corner");   // -1: no corner byte
    QTest::addColumn<int>("cursor");   // grid index under the box's cursor
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("kept");
    // Grid points keep at most 1200 on either axis: 1300 comes back as 1200, and 17 is kept as
    // sent.
    QTest::newRow("grid x above the range") << cmd::WarpPointX << 0xA1 << -1 << 20 << 1300 << 1200;
    QTest::newRow("grid y in range") << cmd::WarpPointY << 0xA2 << -1 << 152 << 17 << 17;
    QTest::newRow("corner y above the range") << cmd::WarpCornerY << 0xA7 << 2 << 0 << 5000 << 1200;
    QTest::newRow("corner x 0") << cmd::WarpCornerX << 0xA6 << 3 << 0 << 0 << 0;
    // Curve points have a wider limit than the grid: 3000 is cut to 2400.
    QTest::newRow("curve x above the range") << cmd::WarpCurveX << 0xAA << -1 << 0 << 3000 << 2400;
    // With 17 points to a row, 4 * 17 + 16 = 84 is the last point of row 4.
    QTest::newRow("curve y of the middle right point") << cmd::WarpCurveY << 0xAB << -1 << 4 * 17 + 16 << 2400 << 2400;
}

void TestBoxSimWarp::echoes()
{
    QFETCH(uint32_t, code);
    QFETCH(int, group);
    QFETCH(int, corner);
    QFETCH(int, cursor);
    QFETCH(int, sent);
    QFETCH(int, kept);
    BoxSim box;
    box.setModelFlags(0x14);
    // The grid and curve rows take their point from the cursor, so it is placed before the value
    // is sent.
    box.respond(cursorAt(cursor));
    QList<QPair<int, int>> fields = {{8, group}, {9, 2}};
    // Corner commands carry the corner index at byte 10 and the value at 12; the others carry the
    // value at 10.
    fields += corner >= 0 ? QList<QPair<int, int>>{{10, corner}} + u16At(12, sent) : u16At(10, sent);
    const QList<QByteArray> replies = box.respond(command(code, fields));
    QCOMPARE(replies.size(), 1);
    const uint8_t* r = u(replies[0]);
    QCOMPARE(rd32(r), kReplyMagic);
    QCOMPARE(rd32(r + 4), code);  // the corner confirmations carry their own code
    const bool y = code == cmd::WarpPointY || code == cmd::WarpCornerY || code == cmd::WarpCurveY;
    const SettingsStore& st = box.store();
    if (code == cmd::WarpCurveX || code == cmd::WarpCurveY) {
        // The test reads curve point 0 when the cursor is 0 and curve point 6 otherwise.
        const int i = cursor == 0 ? 0 : 6;
        QCOMPARE(int(y ? st.warpCurve[0][i].y : st.warpCurve[0][i].x), kept);
        // The whole frame comes back.
        QVERIFY(std::memcmp(r + 8, st.warpCurve[0], 48) == 0);
    } else {
        const Point16& pt = corner >= 0 ? st.warpCorners[0][corner] : st.warpGrid[0][cursor];
        QCOMPARE(int(y ? pt.y : pt.x), kept);
        QCOMPARE(int(rd16(r + 8)), kept);
    }
}

void TestBoxSimWarp::lineMoves_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("first");     // first moved point, -1: nothing moves
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");  // the moved coordinate of every moved point (x starts at 1195, y at 5)
    // Selector 50 = 2 * 17 + 16 is the end of row 2, so points 34 to 50 move; x goes 1195 - 8 =
    // 1187.
    QTest::newRow("row 2 left") << 0 << 50 << 0 << 8 << 1 << 34 << 1 << 17 << 1187;
    // Row 8 runs from 136 to 152; y goes 5 - 10, which stops at 0.
    QTest::newRow("row 8 up stops at 0") << 1 << 152 << 0 << 10 << 1 << 136 << 1 << 17 << 0;
    // 141 = 8 * 17 + 5 is column 5 in the last row, so the moved points are 5, 22, ... 141 (nine
    // points, stride 17), and y goes 5 + 64 = 69.
    QTest::newRow("column 5 down") << 1 << 141 << 1 << 64 << 0 << 5 << 17 << 9 << 69;
    // x goes 1195 + 8 = 1203, which stops at 1200.
    QTest::newRow("column 16 right stops at 1200") << 0 << 152 << 1 << 8 << 0 << 16 << 17 << 9 << 1200;
    QTest::newRow("row selector not a row end") << 0 << 51 << 0 << 8 << 1 << -1 << 0 << 0 << 0;
    // 153 is one past the last point of a 17 x 9 grid, so nothing moves.
    QTest::newRow("column selector past the grid") << 0 << 153 << 1 << 8 << 0 << -1 << 0 << 0 << 0;
}

void TestBoxSimWarp::lineMoves()
{
    QFETCH(int, axis);
    QFETCH(int, selector);
    QFETCH(int, plus);
    QFETCH(int, step);
    QFETCH(int, row);
    QFETCH(int, first);
    QFETCH(int, stride);
    QFETCH(int, count);
    QFETCH(int, expected);
    BoxSim box;
    box.setModelFlags(0x14);
    // Each point sits 5 from a limit on both axes, so small steps show the clamping.
    for (Point16& p : box.store().warpGrid[0])
        p = {1195, 5};
    const SettingsStore before = box.store();
    box.respond(windowParam(0xB3, 6, {{13, axis}, {14, selector}, {15, plus}, {16, step}, {17, row}}));
    const SettingsStore& st = box.store();
    // All 170 slots are checked, including those past point 152, so a move outside its line fails
    // the test.
    for (int i = 0; i < 170; ++i) {
        // A stride of 0 is read as 1 so the division and modulo never divide by zero.
        const bool moved = first >= 0 && i >= first && (i - first) % (stride ? stride : 1) == 0 && (i - first) / (stride ? stride : 1) < count;
        const Point16 want = moved ? (axis ? Point16{1195, uint16_t(expected)} : Point16{uint16_t(expected), 5}) : before.warpGrid[0][i];
        QVERIFY2(st.warpGrid[0][i].x == want.x && st.warpGrid[0][i].y == want.y, qPrintable(QString::number(i)));
    }
}

void TestBoxSimWarp::resets_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("corners") << 0;
    QTest::newRow("grid") << 1;
    QTest::newRow("WALL frame") << 2;
    QTest::newRow("unknown target") << 3;
}

void TestBoxSimWarp::resets()
{
    QFETCH(int, target);
    BoxSim box;
    box.setModelFlags(0x14);
    SettingsStore& st = box.store();
    // Windows 0 and 1 get distinct markers in each array, so a reset of the wrong array or the
    // wrong window shows.
    for (int w = 0; w < 2; ++w) {
        for (Point16& p : st.warpGrid[w])
            p = {1, 2};
        for (Point16& p : st.warpCorners[w])
            p = {3, 4};
        for (Point16& p : st.warpCurve[w])
            p = {5, 6};
    }
    // The target is byte 14; target 3 matches none of the three arrays, so every marker must
    // survive.
    box.respond(windowParam(0xB2, 3, {{13, 2}, {14, target}}));
    QCOMPARE(st.warpCorners[0][3].x, uint16_t(target == 0 ? 600 : 3));
    QCOMPARE(st.warpGrid[0][169].y, uint16_t(target == 1 ? 600 : 2));
    QCOMPARE(st.warpCurve[0][11].x, uint16_t(target == 2 ? 1200 : 5));
    // Only the window named in the command.
    QCOMPARE(st.warpCorners[1][0].x, uint16_t(3));
    QCOMPARE(st.warpGrid[1][0].x, uint16_t(1));
    QCOMPARE(st.warpCurve[1][0].x, uint16_t(5));
}

void TestBoxSimWarp::levelList()
{
    BoxSim box;
    box.setModelFlags(0x14);
    const SettingsStore& st = box.store();
    // The first crossing sits at column 3, row 4; the three level commands that follow all land on
    // this one entry.
    box.respond(rawCursor(3, 4));
    box.respond(level(1, 70));
    box.respond(level(0, 20));
    // The entry count stays at 1 because the same crossing is updated, not added.
    box.respond(level(1, 150));  // beyond the range: the box keeps 100
    QCOMPARE(int(st.gridLevelFlag[0]), 1);
    QCOMPARE(st.gridLevels[0][0].xLevel, uint8_t(100));
    QCOMPARE(st.gridLevels[0][0].yLevel, uint8_t(20));
    // The list holds 100 crossings; a further crossing is not taken.
    for (int i = 1; i < 101; ++i) {
        box.respond(rawCursor(i, 0));
        // i % 100 keeps every level within range; i = 100 sends 0.
        box.respond(level(1, i % 100));
    }
    QCOMPARE(int(st.gridLevelFlag[0]), 100);
    QCOMPARE(int(st.gridLevels[0][99].column), 99);
    // The read-back carries the count and the 100 entries.
    const QList<QByteArray> replies = box.respond(command(cmd::ReadGridLevels, {{8, 0}}));
    // The reply holds the count at byte 8 and the entries from byte 12, 400 bytes for 100 entries.
    QCOMPARE(int(u(replies[0])[8]), 100);
    QVERIFY(std::memcmp(u(replies[0]) + 12, st.gridLevels[0], 400) == 0);
    // The reset empties it.
    box.respond(level(2, 0));
    QCOMPARE(int(st.gridLevelFlag[0]), 0);
}

QTEST_MAIN(TestBoxSimWarp)
#include "test_boxsim_warp.moc"
