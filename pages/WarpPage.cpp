/*
 * Builds the warp page: mode buttons for the warp grid type or the raw grid, arrow buttons that
 * select or move points, a change step bar, raw grid level bars, a test pattern choice and a grid
 * spacing bar, all around a WarpView that draws the grid. Changes go through the session's
 * WarpChains, and the page reads the store back to show values. Mouse drags and wheel turns go
 * through a WarpDrag that aims a value and finishes, and the view previews that value until the
 * drag ends. Key moves of one point are gathered into one reported change, which is completed
 * whenever the session settles.
 */
#include "pages/WarpPage.h"

#include "pages/ChangeReport.h"
#include "pages/PageHost.h"
#include "ui/Widgets.h"
#include "model/WarpGeometry.h"
#include "pages/WarpView.h"
#include "protocol/Session.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

namespace mx {

using namespace warp;

namespace {

// type is both the button's id in the mode group and its index in m_modeButtons.
struct ModeDef {
    const char* name;
    const char* caption;
    uint8_t type;
};
const ModeDef kModes[] = {
    {"BtnWP2x2", "2x2", Type2x2},   {"BtnWP3x3", "3x3", Type3x3},     {"BtnWP5x3", "5x3", Type5x3},
    {"BtnWP9x5", "9x5", Type9x5},   {"BtnWP17x9", "17x9", Type17x9}, {"BtnWPWall", "WALL", TypeWall},
};
// The Raw Grid button's id in the mode group and its slot in m_modeButtons.
constexpr int kRawGridId = 0;

// The chosen index is stored as patternSel and sent as the test pattern number.
const QStringList kPatterns = {QStringLiteral("Off"),    QStringLiteral("White"), QStringLiteral("Red"),
                               QStringLiteral("Green"),  QStringLiteral("Yellow"), QStringLiteral("Cyan"),
                               QStringLiteral("Transparent")};

// Range of the change step bar, also used to clamp the stored warpStep wherever it is read.
constexpr int kStepMin = 1, kStepMax = 64;
constexpr int kSpacingMin = 8, kSpacingMax = 120;
// Indices into m_levelBars and m_levelTexts, and rows of the names table in buildRawGrid.
constexpr int kAxisY = 0, kAxisX = 1;

struct ArrowDef {
    const char* suffix;
    const char* arrow;
    WarpChains::Dir dir;
    int x, y;
};
// A cross of four arrow buttons, placed around (0, 0).
const ArrowDef kArrows[4] = {
    {"Up", "\u25B2", WarpChains::Dir::Up, 38, 0},
    {"Left", "\u25C0", WarpChains::Dir::Left, 0, 32},
    {"Right", "\u25B6", WarpChains::Dir::Right, 76, 32},
    {"Down", "\u25BC", WarpChains::Dir::Down, 38, 64},
};

QLabel* caption(const QString& text, QWidget* parent, int x, int y, int w, int h)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// A track bar with the form's page size of 4.
QSlider* trackBar(QWidget* parent, const char* name, const QRect& at, int min, int max, int lineSize, int position)
{
    auto* bar = placed(new QSlider(Qt::Horizontal, parent), name, at.x(), at.y(), at.width(), at.height());
    bar->setRange(min, max);
    bar->setSingleStep(lineSize);
    bar->setPageStep(4);
    bar->setValue(position);
    return bar;
}

} // namespace

WarpPage::WarpPage(PageHost& main) : Page(main)
{
    buildModes();
    buildPointSelect();
    buildAdjust();
    buildRawGrid();
    buildPattern();

    // The view must exist before showRawGroup below, which calls it.
    m_view = new WarpView(session(), this);
    m_view->setObjectName(QStringLiteral("WarpView"));
    m_view->setGeometry(412, 4, 346, 356);
    connect(m_view, &WarpView::pointClicked, this, [this](int column, int row) {
        // As the point buttons: the selection works while a dialogue runs.
        chains().selectPoint(column, row);
    });
    connect(m_view, &WarpView::crossingClicked, this, [this](int column, int row) {
        // A crossing click moves only the raw grid cursor, so it is ignored outside raw grid mode.
        if (m_btnGrid->isChecked())
            chains().rawCursorTo(column, row);
    });
    m_drag = new WarpDrag(session(), this);
    // An empty string from pressRefusal lets the press through; any other text is the reason for
    // refusing it.
    m_view->setGate([this](bool wheel) { return pressRefusal(wheel); });
    connect(m_view, &WarpView::refused, this, [this](const QString& why) { this->main().showStatus(why); });
    connect(m_view, &WarpView::dragStarted, this, &WarpPage::onDragStarted);
    connect(m_view, &WarpView::pointDragged, this, &WarpPage::onPointDragged);
    connect(m_view, &WarpView::crossingDragged, this, &WarpPage::onCrossingDragged);
    // The drag reports its own end through WarpDrag::ended, which clears the preview in
    // onDragEnded.
    connect(m_view, &WarpView::dragEnded, m_drag, &WarpDrag::finish);
    connect(m_view, &WarpView::dragCancelled, this, [this] {
        m_drag->cancel();
        showAim();
    });
    connect(m_view, &WarpView::wheelStep, this, &WarpPage::onWheelStep);
    connect(m_drag, &WarpDrag::ended, this, &WarpPage::onDragEnded);
    // Drag changes are reported one by one (merge false); key moves go through finishKeyMove
    // instead.
    connect(m_drag, &WarpDrag::changed, this, [this](const WarpChange& c) { onPointMoved(c, false); });
    // Both signals retry finishKeyMove, which does nothing until the session has settled.
    connect(&session(), &Session::stateChanged, this, &WarpPage::finishKeyMove);
    connect(&session(), &Session::replyHandled, this, &WarpPage::finishKeyMove);
    // A closed link drops the pending key move without reporting it.
    connect(&session(), &Session::linkClosed, this, [this] { m_keyMoving = false; });

    showRawGroup(false);
    pressMode(Type2x2);
    setLineModesEnabled(false);
}

void WarpPage::buildModes()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Mode "), this), "GBWPMode", 8, 2, 398, 54);
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    int x = 8;
    for (const ModeDef& d : kModes) {
        QToolButton* b = makeSpeedButton(QLatin1String(d.name), QLatin1String(d.caption), group, m_modeGroup, d.type);
        b->setGeometry(x, 20, 48, 26);
        // m_modeButtons is indexed by grid type, so pressMode can check any stored type against
        // it.
        m_modeButtons[d.type] = b;
        x += 50;
    }
    m_btnGrid = makeSpeedButton(QStringLiteral("BtnGrid"), QStringLiteral("Raw Grid"), group, m_modeGroup, kRawGridId);
    m_btnGrid->setGeometry(x + 6, 20, 80, 26);
    m_modeButtons[kRawGridId] = m_btnGrid;
    // One exclusive group holds both kinds of button; id 0 is the raw grid and every other id is a
    // grid type.
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == kRawGridId)
            onRawGridClicked();
        else
            onModeClicked(id);
    });
}

void WarpPage::buildPointSelect()
{
    auto* group = placed(new QGroupBox(QStringLiteral("Adjust Point Select"), this), "GBPointSelect", 8, 60, 136, 128);
    for (const ArrowDef& a : kArrows) {
        auto* b = placed(new QPushButton(QString::fromUtf8(a.arrow), group), qPrintable(QStringLiteral("BtnCur") + QLatin1String(a.suffix)),
                         12 + a.x, 24 + a.y, 36, 30);
        const Dir d = a.dir;
        connect(b, &QPushButton::clicked, this, [this, d] { onCursorClicked(d); });
    }
}

void WarpPage::buildAdjust()
{
    m_gbWarpAdjust = placed(new QGroupBox(QStringLiteral("Warp Adjust"), this), "GBWarpAdjust", 150, 60, 256, 206);
    QGroupBox* g = m_gbWarpAdjust;
    for (const ArrowDef& a : kArrows) {
        auto* b = placed(new QPushButton(QString::fromUtf8(a.arrow), g), qPrintable(QStringLiteral("BtnMove") + QLatin1String(a.suffix)),
                         8 + a.x, 22 + a.y, 36, 30);
        const Dir d = a.dir;
        connect(b, &QPushButton::clicked, this, [this, d] { onMoveClicked(d); });
    }
    caption(QStringLiteral("X :"), g, 134, 24, 24, 20);
    m_lrVal = placed(new QLabel(QStringLiteral("0"), g), "WPLRVal", 160, 24, 60, 20);
    caption(QStringLiteral("Y :"), g, 134, 46, 24, 20);
    m_udVal = placed(new QLabel(QStringLiteral("0"), g), "WPUDVal", 160, 46, 60, 20);

    m_rbPoint = placed(new QRadioButton(QStringLiteral("Point Adjust"), g), "RBPoint", 8, 124, 120, 20);
    m_rbHLine = placed(new QRadioButton(QStringLiteral("H Line Adjust"), g), "RBHLine", 8, 148, 120, 20);
    m_rbVLine = placed(new QRadioButton(QStringLiteral("V Line Adjust"), g), "RBVLine", 8, 172, 120, 20);
    m_rbPoint->setChecked(true);

    auto* stepGroup = placed(new QGroupBox(QStringLiteral("Change step"), g), "GBChangeStep", 130, 72, 118, 62);
    // Starts at a step of 8, one per arrow press, within 1..64.
    m_step = trackBar(stepGroup, "TBAdjustStep2", QRect(6, 26, 76, 24), kStepMin, kStepMax, 1, 8);
    m_stepText = placed(new QLabel(QStringLiteral("8"), stepGroup), "STAdjustValue2", 86, 28, 28, 20);
    connect(m_step, &QSlider::valueChanged, this, [this](int v) {
        m_stepText->setText(QString::number(v));
        // A refresh shows the stored step, so it is not written back.
        if (!refreshing())
            session().store.tool[session().store.active()].warpStep = v;
    });

    auto* reset = placed(new QPushButton(QStringLiteral("Reset"), g), "BtnWPReset", 150, 164, 90, 28);
    connect(reset, &QPushButton::clicked, this, &WarpPage::onResetClicked);
}

void WarpPage::buildRawGrid()
{
    m_gbGrid = placed(new QGroupBox(QStringLiteral("Raw Grid"), this), "GBGrid", 150, 60, 256, 206);
    QGroupBox* g = m_gbGrid;
    m_gridPos = placed(new QLabel(QStringLiteral("X : 0 - Y : 0"), g), "STGridXYPos", 10, 24, 200, 20);
    const char* names[2][3] = {{"Y", "SBGridY", "STGridYVal"}, {"X", "SBGridX", "STGridXVal"}};
    // X is built first, on the upper row (y 56), and Y on the lower one (y 88).
    for (int axis : {kAxisX, kAxisY}) {
        const int y = axis == kAxisX ? 56 : 88;
        caption(QLatin1String(names[axis][0]), g, 10, y - 2, 16, 20);
        auto* bar = placed(new ScrollBar(Qt::Horizontal, g), names[axis][1], 28, y, 170, 17);
        // The tag is 0 for X and 1 for Y, the reverse of the axis index.
        bar->setProperty("tag", axis == kAxisX ? 0 : 1);
        bar->setRange(0, 100);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        // The level texts count from 50, so these start values show 0 and 25.
        bar->setValue(axis == kAxisX ? 50 : 75);
        auto* text = placed(new QLabel(QString::number(bar->value() - 50), g), names[axis][2], 206, y - 2, 40, 20);
        m_levelBars[size_t(axis)] = bar;
        m_levelTexts[size_t(axis)] = text;
        connect(bar, &QScrollBar::valueChanged, this, [this, axis](int v) { onLevelChanged(axis, v); });
        connect(bar, &ScrollBar::endScroll, this, [this, axis] { onLevelEnd(axis); });
    }
    caption(QStringLiteral("Entries :"), g, 10, 122, 60, 20);
    m_gridCount = placed(new QLabel(QStringLiteral("0"), g), "STGridCount", 74, 122, 60, 20);
    auto* reset = placed(new QPushButton(QStringLiteral("Reset"), g), "BtnGridRest", 150, 164, 90, 28);
    connect(reset, &QPushButton::clicked, this, [this] {
        // Nothing is reset when the host declines the bulk change.
        if (main().beforeBulkChange(QStringLiteral("Raw grid reset")))
            chains().resetLevels();
    });
}

void WarpPage::buildPattern()
{
    auto* g = placed(new QGroupBox(QStringLiteral("Pattern"), this), "GBPattern", 8, 270, 398, 90);
    m_pattern = placed(new QComboBox(g), "CBPatternSel1", 10, 26, 130, 26);
    m_pattern->addItems(kPatterns);
    connect(m_pattern, &QComboBox::activated, this, &WarpPage::onPatternChosen);
    caption(QStringLiteral("Grid"), g, 156, 28, 30, 20);
    // Spacing 8..120 in line steps of 2, starting at 32.
    m_gridSpacing = trackBar(g, "TBGrid", QRect(190, 26, 150, 26), kSpacingMin, kSpacingMax, 2, 32);
    m_gridSpacingText = placed(new QLabel(QStringLiteral("32"), g), "STGridVal", 348, 28, 40, 20);
    connect(m_gridSpacing, &QSlider::valueChanged, this, &WarpPage::onGridSpacingChanged);
    caption(QStringLiteral("Keys: Ctrl+arrows select, arrows move (Shift: step 1), P M R L"), g, 10, 62, 380, 20)
        ->setEnabled(false);
}

// ---------------------------------------------------------------- helpers

bool WarpPage::refreshing()
{
    return session().linkFlags & lf::Refresh;
}

WarpChains& WarpPage::chains()
{
    return session().warp();
}

void WarpPage::showRawGroup(bool raw)
{
    // Both groups take the same rectangle, so exactly one of them is shown and enabled.
    m_gbGrid->setVisible(raw);
    m_gbGrid->setEnabled(raw);
    m_gbWarpAdjust->setVisible(!raw);
    m_gbWarpAdjust->setEnabled(!raw);
    m_view->setRawGridMode(raw);
}

void WarpPage::pressMode(int type)
{
    // An unknown stored type, or one with no button, falls back to 2x2.
    if (type < 0 || type >= int(m_modeButtons.size()) || !m_modeButtons[size_t(type)])
        type = Type2x2;
    m_pressedType = type;
    // The group is exclusive, so checking this button unchecks the one the user clicked.
    m_modeButtons[size_t(type)]->setChecked(true);
}

void WarpPage::setLineModesEnabled(bool on)
{
    m_rbHLine->setEnabled(on);
    m_rbVLine->setEnabled(on);
    // Turning the line modes off also moves the choice back to point adjust.
    if (!on)
        m_rbPoint->setChecked(true);
}

// ---------------------------------------------------------------- handlers

void WarpPage::onModeClicked(int type)
{
    // The exclusive group has already moved the check to the clicked button, so a refusal presses
    // the previous button again.
    if (!chains().chooseMode(uint8_t(type))) {
        // Refused (a dialogue runs): the page stays as it was.
        pressMode(m_pressedType);
        return;
    }
    showRawGroup(false);
    pressMode(type);
    // Offline the line mode buttons keep their state.
    if (session().linkUp())
        setLineModesEnabled(type != Type2x2 && type != TypeWall);
    refreshWarpValues();
}

void WarpPage::onRawGridClicked()
{
    showRawGroup(true);
    pressMode(kRawGridId);
    chains().enterRawGrid();
}

void WarpPage::onCursorClicked(Dir d)
{
    if (m_btnGrid->isChecked())
        chains().rawCursorStep(d);
    else
        chains().selectStep(d);
}

void WarpPage::onMoveClicked(Dir d, bool shift)
{
    Session& s = session();
    // A press while the box is busy is dropped.
    if (s.busy())
        return;
    const int w = s.store.active();
    const WarpChains::Adjust adjust = m_rbPoint->isChecked()   ? WarpChains::Adjust::Point
                                      : m_rbHLine->isChecked() ? WarpChains::Adjust::HLine
                                                               : WarpChains::Adjust::VLine;
    int step;
    // A stored step of 100 is clamped to 64; Shift moves by 1 except for a grid line, which always
    // uses the step bar.
    if (targetOf(s.store, w) == Target::Grid && adjust != WarpChains::Adjust::Point)
        step = m_step->value();  // a line always moves by the step bar
    else
        step = shift ? 1 : qBound(kStepMin, int(s.store.tool[w].warpStep), kStepMax);
    const WarpChains::PointRef p = chains().selected();
    // Read before the move, so the report can start from it.
    const Point16 from = chains().valueOf(p);
    if (!chains().move(d, step, adjust))
        return;
    // Moves of the same point in a row make one change, reported once the
    // box has echoed the last of them.
    if (!m_keyMoving || !(m_keyMove.point == p) || m_keyMove.adjust != adjust)
        m_keyMove = WarpChange{p, adjust, from, from};
    m_keyMoving = true;
    // Called at once in case the session is already settled.
    finishKeyMove();
}

void WarpPage::finishKeyMove()
{
    Session& s = session();
    if (!m_keyMoving || !s.settled())
        return;
    m_keyMoving = false;
    m_keyMove.to = chains().valueOf(m_keyMove.point);
    onPointMoved(m_keyMove, true);
}

void WarpPage::onPointMoved(const WarpChange& c, bool byKey)
{
    emit warpPointMoved(c);
    // The signal goes out even for no movement, but such a change is not reported.
    if (c.from.x == c.to.x && c.from.y == c.to.y)
        return;
    SettingsStore& st = session().store;
    const int w = c.point.window;
    const int centre = targetCentre(st, w);
    // Values are shown relative to the target's centre, with a true minus sign: with a centre of
    // 512, 500 shows as "−12".
    auto number = [centre](int v) {
        v -= centre;
        return v < 0 ? QStringLiteral("\u2212%1").arg(-v) : QString::number(v);
    };
    QString name;
    switch (c.point.target) {
    case Target::Corner: name = QStringLiteral("warp corner %1").arg(c.point.index + 1); break;
    case Target::Curve: {
        int column = 0, row = 0;
        curvePosition(c.point.index, &column, &row);
        name = QStringLiteral("warp curve point %1,%2").arg(column).arg(row);
        break;
    }
    case Target::Grid: {
        // Grid points are numbered row by row, kColumns per row.
        const int column = c.point.index % kColumns, row = c.point.index / kColumns;
        name = c.adjust == WarpChains::Adjust::HLine   ? QStringLiteral("warp row %1").arg(row)
               : c.adjust == WarpChains::Adjust::VLine ? QStringLiteral("warp column %1").arg(column)
                                                       : QStringLiteral("warp point %1,%2").arg(column).arg(row);
        break;
    }
    }
    ReportedChange r;
    r.kind = ReportedChange::Kind::WarpMove;
    r.window = w;
    r.where = st.tool[w];
    r.warp = c;
    // Key moves ask to be merged with the previous report.
    r.merge = byKey;
    // Only the axis that changed is named and shown; a diagonal move shows both as "x,y".
    if (c.from.y == c.to.y) {
        r.name = name + QStringLiteral(" x");
        r.fromText = number(c.from.x);
        r.toText = number(c.to.x);
    } else if (c.from.x == c.to.x) {
        r.name = name + QStringLiteral(" y");
        r.fromText = number(c.from.y);
        r.toText = number(c.to.y);
    } else {
        r.name = name;
        r.fromText = number(c.from.x) + QLatin1Char(',') + number(c.from.y);
        r.toText = number(c.to.x) + QLatin1Char(',') + number(c.to.y);
    }
    reportChange(r);
}

void WarpPage::onResetClicked()
{
    // A busy box refuses the reset: no copy for it.
    if (session().busy() || !main().beforeBulkChange(QStringLiteral("Warp reset")))
        return;
    chains().reset();
}

void WarpPage::onPatternChosen(int index)
{
    Session& s = session();
    // Stored first, so a refresh shows the same choice that was sent.
    s.store.tool[s.store.active()].patternSel = index;
    s.sendTestPattern(index);
}

void WarpPage::onGridSpacingChanged(int value)
{
    Session& s = session();
    // The handler returns early during a link refresh, so refresh() also sets the text itself.
    if (refreshing())
        return;
    WindowSettingsRec& ws = s.store.window[s.store.active()];
    if (s.busy()) {
        // Not taken while the box is busy: the bar goes back to what the box has.
        const QSignalBlocker block(m_gridSpacing);
        m_gridSpacing->setValue(ws.customRate);
        return;
    }
    m_gridSpacingText->setText(QString::number(value));
    ws.customRate = uint8_t(value);
    s.sendSetting("GRD", value);
}

void WarpPage::onLevelChanged(int axis, int value)
{
    // Bar positions 0..100 are shown as -50..50.
    m_levelTexts[size_t(axis)]->setText(QString::number(value - 50));
}

void WarpPage::onLevelEnd(int axis)
{
    // Only the end of a scroll sends the level.
    chains().setLevel(axis, m_levelBars[size_t(axis)]->value());
}

void WarpPage::stepLevelBar(int axis, int delta)
{
    // Called for keys in raw grid mode: Left and Up step -1, Right and Down +1.
    m_levelBars[size_t(axis)]->stepByUser(delta);  // stops at the ends; its end of scroll sends
}

// ---------------------------------------------------------------- drag and wheel

QString WarpPage::pressRefusal(bool wheel)
{
    Session& s = session();
    // Offline the store takes the change, as it takes a key's.
    if (!s.linkUp())
        return QString();
    // The refusal text names the case: a nonzero deviceKind or model class 0x40 means there is
    // nothing to move.
    if (s.deviceKind != 0 || Session::modelClass(s.store.modelFlags) == 0x40)
        return QStringLiteral("Not moved: this box has no warp adjustment.");
    // A wheel turned again while the last turn's move is on its way adds to it.
    if (wheel && m_drag->active() && !m_drag->held() && m_drag->kind() != WarpDrag::Kind::Cursor &&
        m_drag->point() == chains().selected())
        return QString();
    // The raw-grid cursor may overtake its own step; nothing else may be cut short.
    const bool cursorStep = m_btnGrid->isChecked() && (s.dialogueStep == 2047 || s.dialogueStep == 2048);
    // Any running drag, a disconnect or a busy box refuses the press, except a raw grid cursor
    // step during dialogue steps 2047 and 2048.
    if (m_drag->active() || s.disconnecting() || (s.busy() && !cursorStep))
        return QStringLiteral("Not moved: the box is busy; try again when it has finished.");
    if (s.boxSilent())
        return QStringLiteral("Not moved: the box does not answer.");
    return QString();
}

WarpChains::Adjust WarpPage::currentAdjust() const
{
    return m_rbPoint->isChecked()   ? WarpChains::Adjust::Point
           : m_rbHLine->isChecked() ? WarpChains::Adjust::HLine
                                    : WarpChains::Adjust::VLine;
}

void WarpPage::onDragStarted()
{
    if (m_btnGrid->isChecked())
        m_drag->startCursor();
    else
        m_drag->startPoint(chains().selected(), currentAdjust());
}

void WarpPage::onPointDragged(QPoint offset)
{
    // Point drags only; cursor drags come through onCrossingDragged.
    if (!m_drag->held() || m_drag->kind() == WarpDrag::Kind::Cursor)
        return;
    const int limit = m_drag->point().target == Target::Curve ? kCurveLimit : kPointLimit;
    const Point16 from = m_drag->startValue();
    // The offset is added to the value the drag began at and clamped to 0..limit on each axis.
    const Point16 to{uint16_t(qBound(0, from.x + offset.x(), limit)), uint16_t(qBound(0, from.y + offset.y(), limit))};
    // The picture follows at once; the box gets it at its pace.
    m_drag->aim(to);
    showAim();
}

void WarpPage::onCrossingDragged(int column, int row)
{
    if (!m_drag->held() || m_drag->kind() != WarpDrag::Kind::Cursor)
        return;
    SettingsStore& st = session().store;
    const int w = st.active();
    // The crossing is clamped to the window's raw grid column and row limits.
    m_drag->aim({uint16_t(qBound(0, column, rawGridColumnLimit(st, w))), uint16_t(qBound(0, row, rawGridRowLimit(st, w)))});
    showAim();
}

void WarpPage::onWheelStep(bool horizontal, int notches)
{
    Session& s = session();
    const int w = s.store.active();
    const WarpChains::PointRef p = chains().selected();
    const WarpChains::Adjust adjust = currentAdjust();
    const bool line = p.target == Target::Grid && adjust != WarpChains::Adjust::Point;
    // The change step, as a key press moves.
    const int step = line ? m_step->value() : qBound(kStepMin, int(s.store.tool[w].warpStep), kStepMax);
    Point16 from;
    // Still on its way: turns add to the aimed value. No drag: a new one starts from the point's
    // value. Held by the mouse: the wheel is ignored.
    if (m_drag->active() && !m_drag->held()) {
        from = m_drag->aimed();  // still on its way: the turns add up
    } else if (!m_drag->active()) {
        m_drag->startPoint(p, adjust);
        from = m_drag->startValue();
    } else {
        return;
    }
    // Grid lines are limited by kPointLimit, other points by their target's limit.
    const int limit = line ? kPointLimit : targetLimit(s.store, w);
    Point16 to = from;
    uint16_t& v = horizontal ? to.x : to.y;
    // From 100, with 3 notches and a step of 8, the value becomes 124, clamped to 0..limit.
    v = uint16_t(qBound(0, int(v) + notches * step, limit));
    m_drag->aim(to);
    // The drag is finished at once; it stays active while its value is still on its way, and then
    // the preview is shown.
    m_drag->finish();
    if (m_drag->active())
        showAim();
}

void WarpPage::showAim()
{
    WarpView::Preview p;
    // With no active drag the preview stays empty, which clears the view's preview.
    if (m_drag->active()) {
        using K = WarpView::Preview::Kind;
        switch (m_drag->kind()) {
        case WarpDrag::Kind::Point: p.kind = K::Point; break;
        case WarpDrag::Kind::Cursor: p.kind = K::Cursor; break;
        // A line drag shows a row for H Line Adjust and a column otherwise.
        case WarpDrag::Kind::Line: p.kind = m_drag->adjust() == WarpChains::Adjust::HLine ? K::Row : K::Column; break;
        }
        p.target = m_drag->point().target;
        p.index = m_drag->point().index;
        p.value = m_drag->aimed();
    }
    m_view->setPreview(p);
}

void WarpPage::onDragEnded()
{
    // What the box echoed shows now: a value it clamped snaps to its place.
    m_view->setPreview({});
    // The values shown are what the store now holds.
    if (m_btnGrid->isChecked())
        refreshRawGrid();
    else
        refreshWarpValues();
}

// ---------------------------------------------------------------- refresh

void WarpPage::refreshWarpValues()
{
    SettingsStore& st = session().store;
    const int w = st.active();
    // Shown relative to the target's centre, as in the reports.
    const Point16& v = targetValue(st, w);
    const int centre = targetCentre(st, w);
    m_lrVal->setText(QString::number(int(v.x) - centre));
    m_udVal->setText(QString::number(int(v.y) - centre));
    m_view->storeChanged();
}

void WarpPage::refreshRawGrid()
{
    SettingsStore& st = session().store;
    const int w = st.active();
    const ToolWindowState& t = st.tool[w];
    int x, y;
    // Fills x and y with the levels at the stored cursor crossing.
    levelsAt(st, w, t.gridCursorX, t.gridCursorY, &x, &y);
    m_levelBars[kAxisX]->setValue(x);
    m_levelBars[kAxisY]->setValue(y);
    m_levelTexts[kAxisX]->setText(QString::number(x - 50));
    m_levelTexts[kAxisY]->setText(QString::number(y - 50));
    m_gridPos->setText(QString::asprintf("X : %d - Y : %d", t.gridCursorX, t.gridCursorY));
    m_gridCount->setText(QString::number(st.gridLevelFlag[w]));
    m_view->storeChanged();
}

void WarpPage::warpChanged()
{
    refreshWarpValues();
}

void WarpPage::rawGridChanged()
{
    refreshRawGrid();
}

void WarpPage::refresh()
{
    SettingsStore& st = session().store;
    const int w = st.active();
    ToolWindowState& t = st.tool[w];
    // The grid type decides the button before corner mode does: a window
    // left in corner mode with type 3 shows "5x3" and stays in corner mode.
    const uint8_t type = st.warpGridType[w];
    // Any stored type from Type3x3 to Type17x9 has its own button and line modes.
    if (type >= Type3x3 && type <= Type17x9) {
        pressMode(type);
        setLineModesEnabled(true);
    } else if (type == TypeWall) {
        pressMode(TypeWall);
        setLineModesEnabled(false);
    } else {
        pressMode(Type2x2);
        // Any other type shows 2x2 and puts the window's store in corner mode.
        t.cornerMode = 1;
        setLineModesEnabled(false);
    }
    refreshWarpValues();
    m_step->setValue(qBound(kStepMin, int(t.warpStep), kStepMax));
    m_stepText->setText(QString::number(m_step->value()));
    // An out-of-range stored pattern is clamped to the last entry of the list, or to the first if
    // negative.
    m_pattern->setCurrentIndex(qBound(0, int(t.patternSel), int(kPatterns.size()) - 1));
    m_gridSpacing->setValue(st.window[w].customRate);
    m_gridSpacingText->setText(QString::number(st.window[w].customRate));
}

void WarpPage::onShow()
{
    // The page always opens on the warp adjust group, whatever the raw grid button shows.
    showRawGroup(false);
    guardedRefresh();
    // A tab change during the tidy-up before a disconnect must not take
    // over its steps: the page shows the store and starts nothing.
    const uint32_t step = session().dialogueStep;
    // During the disconnect tidy-up steps 2026 to 2031 no page entry starts.
    if (step >= 2026 && step <= 2031)
        return;
    chains().startPageEntry();
}

// ---------------------------------------------------------------- keys

bool WarpPage::warpKey(QKeyEvent* e)
{
    // While the mouse holds a point the keys wait: one hand moves it at a time.
    if (m_view->dragging())
        return true;
    // The keypad flag is stripped, so keypad arrows count like the others.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    Dir d;
    switch (e->key()) {
    case Qt::Key_Left: d = Dir::Left; break;
    case Qt::Key_Right: d = Dir::Right; break;
    case Qt::Key_Up: d = Dir::Up; break;
    case Qt::Key_Down: d = Dir::Down; break;
    case Qt::Key_P: {
        SettingsStore& st = session().store;
        int32_t& sel = st.tool[st.active()].patternSel;
        // Ctrl+P goes back to the first pattern; P steps on and wraps to 0 after the last.
        sel = (mods & Qt::ControlModifier) ? 0 : sel + 1;
        if (sel < 0 || sel >= m_pattern->count())
            sel = 0;
        m_pattern->setCurrentIndex(sel);
        session().sendTestPattern(sel);
        return true;
    }
    case Qt::Key_M: {
        SettingsStore& st = session().store;
        const int w = st.active();
        int next;
        // M steps corner mode to 3x3, then 5x3, 9x5, 17x9 and WALL; any other type, WALL included,
        // goes to 2x2.
        if (st.tool[w].cornerMode)
            next = Type3x3;
        else
            switch (st.warpGridType[w]) {
            case Type3x3: next = Type5x3; break;
            case Type5x3: next = Type9x5; break;
            case Type9x5: next = Type17x9; break;
            case Type17x9: next = TypeWall; break;
            default: next = Type2x2; break;
            }
        onModeClicked(next);
        return true;
    }
    case Qt::Key_R:
        onResetClicked();
        return true;
    case Qt::Key_L: {
        const uint8_t type = session().store.warpGridType[session().store.active()];
        // Outside the line-capable types L is not taken, so the key goes on to other handlers.
        if (type < Type3x3 || type > Type17x9)
            return false;
        if (m_rbPoint->isChecked())
            m_rbHLine->setChecked(true);
        else if (m_rbHLine->isChecked())
            m_rbVLine->setChecked(true);
        else
            m_rbPoint->setChecked(true);
        return true;
    }
    default:
        return false;
    }
    // Ctrl alone selects; in raw grid mode the keys step the level bars; otherwise the point
    // moves, by 1 with Shift alone and by the change step for any other modifiers, such as
    // Ctrl+Shift.
    if (mods == Qt::ControlModifier)
        onCursorClicked(d);
    else if (m_btnGrid->isChecked())
        stepLevelBar(d == Dir::Left || d == Dir::Right ? kAxisX : kAxisY, d == Dir::Left || d == Dir::Up ? -1 : +1);
    else
        onMoveClicked(d, mods == Qt::ShiftModifier);
    return true;
}

} // namespace mx
