// Warp point tables, the selection walks, the WALL frame indices, the raw
// grid's limits and its level search, with values a box or a file may hold.
#include "model/WarpGeometry.h"

#include <QtTest>

using namespace mx;
using namespace mx::warp;

class TestWarpModel : public QObject {
    Q_OBJECT
private slots:
    void walks_data();
    void walks();
    void everyWalkStaysOnASelectablePoint();
    void curveIndex_data();
    void curveIndex();
    void rawGridLimits_data();
    void rawGridLimits();
    void levelSearch_data();
    void levelSearch();
    void targets_data();
    void targets();
};

// Each row gives a raw grid type, a starting column and row, one step direction, and the column
// and row the step should land on. On the 5x3 table a column step moves 4 (4 to 8) and wraps at
// the edge (16 to 0, 0 to 16). On WALL, row 4 and column 0 also jump across the gap.
void TestWarpModel::walks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("dir");  // L R U D
    QTest::addColumn<int>("expColumn");
    QTest::addColumn<int>("expRow");

    QTest::newRow("5x3 right from 4") << 3 << 4 << 0 << "R" << 8 << 0;
    QTest::newRow("5x3 right from 16 wraps") << 3 << 16 << 0 << "R" << 0 << 0;
    QTest::newRow("5x3 left from 0 wraps") << 3 << 0 << 4 << "L" << 16 << 4;
    QTest::newRow("5x3 down from row 4") << 3 << 8 << 4 << "D" << 8 << 8;
    QTest::newRow("9x5 left from 6") << 4 << 6 << 2 << "L" << 4 << 2;
    QTest::newRow("3x3 up from 0 wraps") << 2 << 8 << 0 << "U" << 8 << 8;
    QTest::newRow("17x9 right from 5") << 5 << 5 << 3 << "R" << 6 << 3;
    QTest::newRow("2x2 right from 0") << 1 << 0 << 0 << "R" << 16 << 0;
    QTest::newRow("WALL row 4 right from 0") << 7 << 0 << 4 << "R" << 16 << 4;
    QTest::newRow("WALL row 4 left from 16") << 7 << 16 << 4 << "L" << 0 << 4;
    QTest::newRow("WALL column 8 down from 0") << 7 << 8 << 0 << "D" << 8 << 8;
    QTest::newRow("WALL column 0 down from 0") << 7 << 0 << 0 << "D" << 0 << 4;
    QTest::newRow("WALL row 0 right from 4") << 7 << 4 << 0 << "R" << 8 << 0;
    // Tables only a box reports: the walk never ends off the table.
    QTest::newRow("type 6 right from 12") << 6 << 12 << 4 << "R" << 4 << 4;
    QTest::newRow("type 6 left from 4") << 6 << 4 << 4 << "L" << 12 << 4;
    QTest::newRow("type 6 down from 4") << 6 << 4 << 4 << "D" << 4 << 4;
    QTest::newRow("type 0 right") << 0 << 0 << 0 << "R" << 16 << 0;
    QTest::newRow("type 200 reads the last table") << 200 << 0 << 0 << "R" << 16 << 0;
    QTest::newRow("position outside the grid") << 5 << 40 << -3 << "R" << 0 << -3;
}

void TestWarpModel::walks()
{
    QFETCH(int, type);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, dir);
    QFETCH(int, expColumn);
    QFETCH(int, expRow);
    // The walk runs on the table that tableType picks for the raw byte, so types 0, 6 and 200 are
    // checked through that mapping.
    const int t = tableType(uint8_t(type));
    int c = column, r = row;
    // A step changes only one axis and leaves the other as given. That is why the outside-the-grid
    // row expects row -3 to come back unchanged.
    if (dir == "L" || dir == "R")
        c = stepColumn(t, column, row, dir == "R" ? 1 : -1);
    else
        r = stepRow(t, column, row, dir == "D" ? 1 : -1);
    QCOMPARE(c, expColumn);
    QCOMPARE(r, expRow);
}

// Loops over every table index up to kMaxTableType, not over raw bytes. Points that cannot be
// selected are skipped, so a table with gaps is only checked from points a user can reach.
void TestWarpModel::everyWalkStaysOnASelectablePoint()
{
    // From every selectable point of every table, each of the four steps
    // lands on a selectable point inside the grid.
    for (int type = 0; type <= kMaxTableType; ++type)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                if (!selectable(type, c, r))
                    continue;
                // nc holds the left and right results and nr the up and down results. A column
                // step is checked on the same row r, and a row step on the same column c.
                const int nc[2] = {stepColumn(type, c, r, -1), stepColumn(type, c, r, +1)};
                const int nr[2] = {stepRow(type, c, r, -1), stepRow(type, c, r, +1)};
                for (int k = 0; k < 2; ++k) {
                    QVERIFY2(selectable(type, nc[k], r), qPrintable(QStringLiteral("type %1 (%2,%3) column step").arg(type).arg(c).arg(r)));
                    QVERIFY2(selectable(type, c, nr[k]), qPrintable(QStringLiteral("type %1 (%2,%3) row step").arg(type).arg(c).arg(r)));
                }
            }
}

// WALL frame points are numbered 0 to 11. The top row gives 0 to 4 left to right, the middle row
// gives only its two ends (5 and 6), and the bottom row gives 7 to 11, so (8,8) is 9. A position
// past the grid gives 11.
void TestWarpModel::curveIndex_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("index");
    QTest::newRow("top left") << 0 << 0 << 0;
    QTest::newRow("top right") << 16 << 0 << 4;
    QTest::newRow("middle left") << 0 << 4 << 5;
    QTest::newRow("middle right") << 16 << 4 << 6;
    QTest::newRow("bottom left") << 0 << 8 << 7;
    QTest::newRow("bottom right") << 16 << 8 << 11;
    QTest::newRow("bottom middle") << 8 << 8 << 9;
    QTest::newRow("outside clamps") << 99 << 99 << 11;
}

void TestWarpModel::curveIndex()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, index);
    QCOMPARE(warp::curveIndex(column, row), index);
    int c, r;
    curvePosition(index, &c, &r);
    // The reverse mapping is checked only inside the grid. The (99,99) row maps to 11, and 11 maps
    // back to (16,8), not to (99,99).
    if (column < kColumns && row < kRows)
        QCOMPARE(QPoint(c, r), QPoint(column, row));
}

// Model flags and window 1's output timing code set the raw grid's column and row limits. A timing
// code missing from the table falls back to 1 by 1.
void TestWarpModel::rawGridLimits_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("timing");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("1920x1080") << 0x10 << 3 << 120 << 68;
    QTest::newRow("3840x2160 capped at a byte") << 0x10 << 30 << 240 << 135;
    QTest::newRow("4096x2160") << 0x10 << 32 << 255 << 135;
    QTest::newRow("1024x768 on class 0x80") << 0x81 << 0 << 64 << 48;
    QTest::newRow("code not in the table") << 0x10 << 99 << 1 << 1;
}

// Only window 1 is set, so the limits must come from the window number passed in and not from
// window 0.
void TestWarpModel::rawGridLimits()
{
    QFETCH(int, flags);
    QFETCH(int, timing);
    QFETCH(int, columns);
    QFETCH(int, rows);
    SettingsStore st;
    st.setModelFlags(uint8_t(flags));
    st.window[1].outputTiming = uint8_t(timing);
    QCOMPARE(rawGridColumnLimit(st, 1), columns);
    QCOMPARE(rawGridRowLimit(st, 1), rows);
}

// The flag limits how many entries are searched, and a match later in the list wins over an
// earlier one. With flag 3 entries 0 to 2 are searched, so (3,4) gives 70/20. With flag 1 only
// entry 0 is searched, giving 60/40. A position that is not found, or a flag of 0, gives 50/50.
// Entry 119 is not reached even with flag 255.
void TestWarpModel::levelSearch_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // Entries: 0 (3,4)=60/40, 1 (5,5)=10/90, 2 (3,4)=70/20, 99 (9,9)=1/2, 119 (7,7)=99/99.
    QTest::newRow("not in the list") << 3 << 1 << 1 << 50 << 50;
    QTest::newRow("later entry wins") << 3 << 3 << 4 << 70 << 20;
    QTest::newRow("flag hides later entries") << 1 << 3 << 4 << 60 << 40;
    QTest::newRow("entry 99 counts") << 100 << 9 << 9 << 1 << 2;
    QTest::newRow("flag past the table") << 255 << 7 << 7 << 50 << 50;
    QTest::newRow("flag 0") << 0 << 3 << 4 << 50 << 50;
}

void TestWarpModel::levelSearch()
{
    QFETCH(int, flag);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, x);
    QFETCH(int, y);
    SettingsStore st;
    auto& l = st.gridLevels[2];
    l[0] = {3, 4, 60, 40};
    l[1] = {5, 5, 10, 90};
    l[2] = {3, 4, 70, 20};
    l[99] = {9, 9, 1, 2};
    l[119] = {7, 7, 99, 99};
    st.gridLevelFlag[2] = uint8_t(flag);
    int gx, gy;
    levelsAt(st, 2, column, row, &gx, &gy);
    QCOMPARE(gx, x);
    QCOMPARE(gy, y);
    // Whatever the flag holds, even 255, the count stays within the table.
    QVERIFY(levelCount(st, 2) <= kMaxLevelEntries);
}

// Corner mode edits the corners for any type. Without corner mode, type 0 still edits the corners,
// WALL edits the curve with centre 1200, and other types, including 250, edit the grid with centre
// 600.
void TestWarpModel::targets_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("cornerMode");
    QTest::addColumn<int>("target");  // 0 corner, 1 curve, 2 grid
    QTest::addColumn<int>("centre");
    QTest::newRow("2x2 corner mode") << 1 << true << 0 << 600;
    QTest::newRow("type 3 left in corner mode") << 3 << true << 0 << 600;
    QTest::newRow("type 0 from the box") << 0 << false << 0 << 600;
    QTest::newRow("WALL") << 7 << false << 1 << 1200;
    QTest::newRow("17x9") << 5 << false << 2 << 600;
    QTest::newRow("type 250 from the box") << 250 << false << 2 << 600;
}

void TestWarpModel::targets()
{
    QFETCH(int, type);
    QFETCH(bool, cornerMode);
    QFETCH(int, target);
    QFETCH(int, centre);
    SettingsStore st;
    st.resetAllWindows();
    st.warpGridType[1] = uint8_t(type);
    st.tool[1].cornerMode = cornerMode;
    // The bottom-right point (16,8) is index 3 among the corners, 11 on the curve and 8*17+16 =
    // 152 in the grid.
    st.tool[1].warpColumn = 16;
    st.tool[1].warpRow = 8;
    QCOMPARE(int(targetOf(st, 1)), target);
    QCOMPARE(targetCentre(st, 1), centre);
    Point16& v = targetValue(st, 1);
    // The returned reference must lie within the bytes of st, even for a type byte the tables do
    // not name.
    const auto* base = reinterpret_cast<const uint8_t*>(&st);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    QVERIFY(p >= base && p + sizeof(Point16) <= base + sizeof st);
    if (target == 0)
        QCOMPARE(&v, &st.warpCorners[1][3]);
    else if (target == 1)
        QCOMPARE(&v, &st.warpCurve[1][11]);
    else
        QCOMPARE(&v, &st.warpGrid[1][152]);
}

QTEST_MAIN(TestWarpModel)
#include "test_warp_model.moc"
