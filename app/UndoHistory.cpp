/*
 * Keeps undo and redo lists of the user's changes to the box's settings and replays an entry the
 * way a hand would. Each reported change is stored with the record bytes it altered, found by
 * comparing a snapshot of all store blocks taken before it (m_image) with one taken after. An undo
 * or redo runs as a staged operation stepped by a timer: it waits until the box is ready, takes
 * the top entry, and brings up that entry's page, window and selection. It then works the control
 * or warp drag and, on a later ready tick, moves the entry to the other list. After each connect
 * and read-out, the history is dropped if another box answers or if the box no longer holds the
 * bytes the last step left.
 */
#include "app/UndoHistory.h"

#include "app/Layouts.h"
#include "pages/Page.h"
#include "pages/PageHost.h"
#include "pages/WarpPage.h"
#include "protocol/Session.h"
#include "ui/GreyReason.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace mx {

namespace {

// Period in milliseconds between step() calls while an undo or redo runs.
constexpr int kTickMs = 20;

// "s00BRI080" for a setting, the command's code for anything else.
QString describePacket(const QByteArray& p)
{
    // A packet shorter than 8 bytes cannot hold the 32-bit code read at offset 4, so it is shown
    // as "?".
    if (p.size() < 8)
        return QStringLiteral("?");
    const auto* b = reinterpret_cast<const uint8_t*>(p.constData());
    const uint32_t code = rd32(b + 4);
    if (code == cmd::Setting) {
        // The setting's text is taken from at most 24 bytes after the header and cut at the first
        // carriage return; with no carriage return, all of those bytes are kept.
        QByteArray text = p.mid(8, 24);
        const int end = text.indexOf('\r');
        if (end >= 0)
            text.truncate(end);
        return QString::fromLatin1(text);
    }
    // Any other command shows as lowercase hex padded to four digits, e.g. code 0x2A gives
    // "0x002a".
    return QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0'));
}

// The record bytes a change left different from `before`.
void differences(const QByteArray& before, const QByteArray& after, std::vector<std::pair<int, uint8_t>>* afterBytes,
                 std::vector<std::pair<int, uint8_t>>* beforeBytes)
{
    // Only the common length is compared, so bytes past the end of the shorter image are never
    // reported. Both output lists get one element per differing offset, in the same order, so
    // index i in one matches index i in the other.
    const int n = int(qMin(before.size(), after.size()));
    for (int i = 0; i < n; ++i) {
        if (before[i] != after[i]) {
            afterBytes->push_back({i, uint8_t(after[i])});
            beforeBytes->push_back({i, uint8_t(before[i])});
        }
    }
}

} // namespace

// The actions are parented to the host window, so their WindowShortcut context makes the keys work
// anywhere in that window.
UndoHistory::UndoHistory(PageHost& host, Layouts& layouts, std::function<void(const QString&)> log)
    : m_host(host), m_session(host.session()), m_layouts(layouts), m_log(std::move(log))
{
    QWidget& w = host.widget();
    m_undoAction = new QAction(&w);
    m_undoAction->setObjectName(QStringLiteral("ActUndo"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_undoAction->setShortcutContext(Qt::WindowShortcut);
    m_redoAction = new QAction(&w);
    m_redoAction->setObjectName(QStringLiteral("ActRedo"));
    // Redo answers both Ctrl+Shift+Z and Ctrl+Y.
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    m_redoAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_undoAction, &QAction::triggered, this, &UndoHistory::undo);
    connect(m_redoAction, &QAction::triggered, this, &UndoHistory::redo);
    // First in the window's right-click menu.
    auto* line = new QAction(&w);
    line->setSeparator(true);
    // Inserting before the first existing action puts undo, redo and a separator at the top of the
    // window's action list. With no actions yet, the null position simply appends them.
    const QList<QAction*> before = w.actions();
    QAction* first = before.isEmpty() ? nullptr : before.first();
    w.insertActions(first, {m_undoAction, m_redoAction, line});

    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &UndoHistory::step);
    // These three signals drive the read-out check: onConnected arms it, and onSettled waits for
    // the session to be busy and then settled.
    connect(&m_session, &Session::connected, this, &UndoHistory::onConnected);
    connect(&m_session, &Session::stateChanged, this, &UndoHistory::onSettled);
    connect(&m_session, &Session::replyHandled, this, &UndoHistory::onSettled);
    // A closed link also disarms the pending read-out check, so the next connect starts that check
    // afresh.
    connect(&m_session, &Session::linkClosed, this, [this] {
        m_awaitReadOut = false;
        // An operation already at Done would succeed on its next tick, so it is not failed here.
        if (m_op.active && m_op.stage != Stage::Done)
            finish(false, QStringLiteral("the link went down"));
    });
    // Packets sent or held while an operation runs are collected only for the log line that finish
    // writes.
    auto record = [this](const QByteArray& packet) {
        if (m_op.active)
            m_op.sent << describePacket(packet);
    };
    connect(&m_session, &Session::packetSent, this, record);
    connect(&m_session, &Session::packetHeld, this, record);
    // The first snapshot is the base that the first reported change is compared with.
    m_image = recordImage(m_session);
    updateActions();
}

UndoHistory::~UndoHistory() = default;

// Blocks are appended in block order with their static sizes, so one offset names the same store
// byte in every image.
QByteArray UndoHistory::recordImage(const Session& s)
{
    QByteArray out;
    for (int b = 0; b < SettingsStore::kBlockCount; ++b)
        out.append(reinterpret_cast<const char*>(s.store.block(Block(b))), SettingsStore::blockSize(Block(b)));
    return out;
}

// ---------------------------------------------------------------- recording

void UndoHistory::changed(const ReportedChange& change)
{
    // What an undo or redo does itself is not a change of the user's.
    if (m_op.active && m_op.stage >= Stage::Apply)
        return;
    // A user change after the entry was taken but before Apply fails the operation. Before the
    // entry is taken, the new change simply becomes the top entry the operation will take.
    if (m_op.active && m_op.entryTaken)
        finish(false, QStringLiteral("%1 was changed meanwhile").arg(change.name));
    // The snapshot after the change; comparing it with m_image yields the bytes this change
    // altered.
    const QByteArray now = recordImage(m_session);
    // Moves of one point by key, one after the other, are one change.
    if (change.kind == ReportedChange::Kind::WarpMove && change.merge && m_redo.empty() && !m_undo.empty()) {
        // Merging needs an empty redo list and a top entry that is a mergeable key move of the
        // same point, adjust mode and name. A bulk entry never merges.
        Entry& top = m_undo.back();
        const ReportedChange& t = top.change;
        if (!top.bulk && t.kind == ReportedChange::Kind::WarpMove && t.merge && t.warp.point == change.warp.point &&
            t.warp.adjust == change.warp.adjust && t.name == change.name) {
            // The merged entry keeps its first from and takes the newest to, so one undo returns
            // the point to where the run began; e.g. moves 10→11 then 11→12 become one entry
            // 10→12.
            top.change.warp.to = change.warp.to;
            top.change.toText = change.toText;
            std::vector<std::pair<int, uint8_t>> after, before;
            differences(m_image, now, &after, &before);
            // For an offset already held, only its after value is updated, so its before stays the
            // value from the first move. A new offset is added with its before from this change.
            for (size_t i = 0; i < after.size(); ++i) {
                auto it = std::find_if(top.held.begin(), top.held.end(),
                                       [&](const Held& h) { return h.offset == after[i].first; });
                if (it != top.held.end())
                    it->after = after[i].second;
                else
                    top.held.push_back({after[i].first, before[i].second, after[i].second});
            }
            m_image = now;
            // m_lastHeld becomes the merged entry's after bytes, which are what a later read-out
            // is checked against.
            m_lastHeld.clear();
            for (const Held& h : top.held)
                m_lastHeld.push_back({h.offset, h.after});
            updateActions();
            return;
        }
    }
    Entry e;
    e.change = change;
    std::vector<std::pair<int, uint8_t>> after, before;
    differences(m_image, now, &after, &before);
    for (size_t i = 0; i < after.size(); ++i)
        e.held.push_back({after[i].first, before[i].second, after[i].second});
    m_image = now;
    // The after pairs are exactly offset and new value, which is the form the read-out check
    // needs.
    m_lastHeld = after;
    // A new change lifts any barrier text and drops the redo list, since those entries were
    // recorded against a state that is now gone.
    m_barrier.clear();
    m_redo.clear();
    m_undo.push_back(std::move(e));
    updateActions();
}

// Both lists are emptied and the barrier names the action, so the Undo menu text explains why
// nothing can be undone. The snapshot is retaken, so the next change is compared with the state
// after the action.
void UndoHistory::cannotUndo(const QString& action)
{
    if (m_op.active)
        finish(false, action + QStringLiteral(" came first"));
    // What came before it may no longer be what the box holds.
    m_undo.clear();
    m_redo.clear();
    m_lastHeld.clear();
    m_barrier = action;
    m_image = recordImage(m_session);
    if (m_log)
        m_log(QStringLiteral("undo history: %1 cannot be undone; the history before it is dropped").arg(action));
    updateActions();
}

// The callbacks report success with their return value. A null redo makes the entry unredoable
// once it sits on the redo list (see canRedoTop).
void UndoHistory::addBulk(const QString& label, std::function<bool()> undo, std::function<bool()> redo)
{
    if (m_op.active)
        finish(false, label + QStringLiteral(" came first"));
    Entry e;
    e.bulk = true;
    e.bulkLabel = label;
    e.bulkUndo = std::move(undo);
    e.bulkRedo = std::move(redo);
    // No bytes are recorded for a bulk entry, and m_lastHeld is emptied, so the read-out check has
    // nothing to compare and passes.
    m_image = recordImage(m_session);
    m_lastHeld.clear();
    m_barrier.clear();
    m_redo.clear();
    m_undo.push_back(std::move(e));
    updateActions();
}

// Only the lists, the held bytes and the barrier are reset; m_image, m_key and any running
// operation are not touched.
void UndoHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_lastHeld.clear();
    m_barrier.clear();
    updateActions();
}

// ---------------------------------------------------------------- menu

bool UndoHistory::canUndo() const
{
    // Undo is refused while an operation runs, even when entries exist.
    return !m_op.active && !m_undo.empty();
}

bool UndoHistory::canRedoTop() const
{
    // The top redo entry can be redone if it is a plain change, or a bulk change that has a redo
    // callback.
    return !m_redo.empty() && (!m_redo.back().bulk || m_redo.back().bulkRedo);
}

bool UndoHistory::canRedo() const
{
    return !m_op.active && canRedoTop();
}

QString UndoHistory::undoText() const
{
    // The reasons are checked in a fixed order: a running operation, then a barrier, then an empty
    // list. The barrier is only set together with empty lists, so it replaces "nothing to undo".
    if (m_op.active)
        return QStringLiteral("Undo (waiting for the box to finish)");
    if (!m_barrier.isEmpty())
        return QStringLiteral("Undo (not possible: the last action, %1, cannot be undone)").arg(m_barrier);
    if (m_undo.empty())
        return QStringLiteral("Undo (nothing to undo)");
    return QStringLiteral("Undo ") + m_undo.back().label();
}

QString UndoHistory::redoText() const
{
    if (m_op.active)
        return QStringLiteral("Redo (waiting for the box to finish)");
    if (m_redo.empty())
        return QStringLiteral("Redo (nothing to redo)");
    if (!canRedo())
        return QStringLiteral("Redo (not possible: %1 cannot be done again from here)").arg(m_redo.back().label());
    return QStringLiteral("Redo ") + m_redo.back().label();
}

// Called after every change to the lists or to the operation, so the menu text and enabled state
// never lag behind.
void UndoHistory::updateActions()
{
    // A menu shows no tooltips: a greyed entry says why in its text.
    m_undoAction->setText(undoText());
    m_undoAction->setEnabled(canUndo());
    m_redoAction->setText(redoText());
    m_redoAction->setEnabled(canRedo());
}

// ---------------------------------------------------------------- undo and redo

void UndoHistory::undo()
{
    start(true);
}

void UndoHistory::redo()
{
    start(false);
}

void UndoHistory::start(bool undo)
{
    // Only one operation at a time; a second request only reports, in the status line, that the
    // first is still waiting.
    if (m_op.active) {
        m_host.showStatus((undo ? QStringLiteral("Undo") : QStringLiteral("Redo")) +
                          QStringLiteral(": the last undo or redo is still waiting for the box."));
        return;
    }
    if (!(undo ? canUndo() : canRedo())) {
        m_host.showStatus(undo ? undoText() : redoText());
        return;
    }
    // A fresh Op drops everything left from the previous operation, including its sent-packet
    // list.
    m_op = Op();
    m_op.active = true;
    m_op.undo = undo;
    // The entry is taken when the box is ready: a change the box confirms
    // meanwhile (a move by key) is the last change by then.
    m_op.stage = Stage::Page;
    m_op.since.start();
    // The status line only tells the user about the wait; step() repeats the readiness check on
    // every tick.
    if (!boxReady())
        m_host.showStatus(QStringLiteral("%1 waits for the box to finish what it is doing.")
                              .arg(undo ? QStringLiteral("Undo") : QStringLiteral("Redo")));
    updateActions();
    m_tick.start();
    // Stepping at once lets a ready box start the first stage without waiting a whole tick.
    step();
}

bool UndoHistory::boxReady() const
{
    // A window held while the box takes a change is not the user's either.
    if (!m_session.settled() || m_session.handMoving() || m_session.disconnecting() || !m_host.widget().isEnabled())
        return false;
    // A warp drag still running, including one this operation started, keeps the box not ready, so
    // the Done stage waits for it.
    if (auto* warp = qobject_cast<WarpPage*>(m_host.page(PageHost::WarpPageIdx)); warp && warp->drag().active())
        return false;
    return true;
}

void UndoHistory::step()
{
    if (!m_op.active)
        return;
    if (!boxReady()) {
        // Every wait has its bound: a box that stays busy ends the undo.
        if (m_op.since.elapsed() > Session::longestBoundMs() + 2000)
            finish(false, QStringLiteral("the box stayed busy"));
        return;
    }
    if (!m_op.entryTaken) {
        // The entry is copied, so later edits to the list do not alter what is replayed; finish
        // moves the list's own back entry.
        const std::vector<Entry>& from = m_op.undo ? m_undo : m_redo;
        // canRedoTop is checked again because the top of the redo list may have changed since
        // start.
        if (from.empty() || (!m_op.undo && !canRedoTop()))
            return finish(false, m_op.undo ? QStringLiteral("there is nothing to undo")
                                           : QStringLiteral("there is nothing to redo"));
        m_op.entry = from.back();
        m_op.entryTaken = true;
        // A bulk entry skips the page, window and selection stages; its callbacks do all the work.
        if (m_op.entry.bulk)
            m_op.stage = Stage::Apply;
    }
    const ReportedChange& c = m_op.entry.change;
    SettingsStore& st = m_session.store;
    // Moving to a stage clears stageTried and restarts the timeout clock. Each stage acts once,
    // then returns to wait for the box; if the state is still wrong on the next ready tick, the
    // operation fails.
    auto next = [this](Stage s) {
        m_op.stage = s;
        m_op.stageTried = false;
        m_op.since.restart();
    };
    // Each stage does what the user would do by hand, then waits for the box.
    switch (m_op.stage) {
    case Stage::Page: {
        QTabWidget* tabs = m_host.pageControl();
        // A negative page means the change needs no page. Otherwise, switching the tab is the one
        // try.
        if (c.page < 0 || tabs->currentIndex() == c.page) {
            next(Stage::Window);
            // Nothing needed doing, so the next stage runs in this same tick.
            return step();
        }
        if (m_op.stageTried || !tabs->isTabVisible(c.page) || !tabs->isTabEnabled(c.page))
            return finish(false, QStringLiteral("its page is not shown"));
        m_op.stageTried = true;
        tabs->setCurrentIndex(c.page);
        return;
    }
    case Stage::Window:
        if (st.active() == c.window) {
            next(Stage::Selection);
            return step();
        }
        // c.window is zero-based, and the message adds one, so window 0 reads "window 1". An index
        // at or past windows() does not exist in the current layout.
        if (m_op.stageTried || c.window >= st.windows())
            return finish(false, QStringLiteral("window %1 cannot be chosen").arg(c.window + 1));
        m_op.stageTried = true;
        m_layouts.selectWindowButton(c.window);
        return;
    case Stage::Selection: {
        const ToolWindowState& now = st.tool[st.active()];
        const ToolWindowState& then = c.where;
        Page* page = c.page >= 0 ? m_host.page(c.page) : nullptr;
        // A page without a tab bar, or a change with a negative subTab, skips the sub-window step.
        if (QTabBar* tabs = page ? page->findChild<QTabBar*>() : nullptr; tabs && c.subTab >= 0 &&
                                                                           tabs->currentIndex() != c.subTab) {
            if (m_op.stageTried || c.subTab >= tabs->count() || !tabs->isTabEnabled(c.subTab))
                return finish(false, QStringLiteral("its sub window cannot be chosen"));
            m_op.stageTried = true;
            tabs->setCurrentIndex(c.subTab);
            return;
        }
        bool same = true;
        // For a key move, the stored column and row are selected, and the session's selected point
        // is compared with the stored point on the next tick.
        if (c.kind == ReportedChange::Kind::WarpMove) {
            same = m_session.warp().selected() == c.warp.point;
            if (!same && !m_op.stageTried) {
                m_op.stageTried = true;
                m_session.warp().selectPoint(then.warpColumn, then.warpRow);
                return;
            }
        } else if (c.fromControl == QLatin1String("SBGridX") || c.fromControl == QLatin1String("SBGridY")) {
            // A grid-cursor change needs both cursor coordinates to be back where they were when
            // the change was made.
            same = now.gridCursorX == then.gridCursorX && now.gridCursorY == then.gridCursorY;
            if (!same && !m_op.stageTried) {
                m_op.stageTried = true;
                m_session.warp().rawCursorTo(then.gridCursorX, then.gridCursorY);
                return;
            }
        } else if (c.page == PageHost::Blend2PageIdx && page) {
            // The zone and points chosen then, clicked as a hand would.
            const std::pair<uint8_t, uint8_t> chosen[3] = {
                {now.offsetZoneSel, then.offsetZoneSel}, {now.cornerSel, then.cornerSel}, {now.maskSel, then.maskSel}};
            const char* const radios[3] = {"RBOffset%1", "RBCorner%1", "RBMask%1"};
            same = true;
            // Every differing selection is clicked in this one tick by the radio named with the
            // wanted index. A missing or disabled radio is skipped, so the next tick fails on the
            // selection that is still different.
            for (int k = 0; k < 3; ++k) {
                if (chosen[k].first == chosen[k].second)
                    continue;
                same = false;
                if (m_op.stageTried)
                    continue;
                auto* rb = page->findChild<QAbstractButton*>(QString::fromLatin1(radios[k]).arg(chosen[k].second));
                if (rb && rb->isEnabled())
                    rb->click();
            }
            if (!same && !m_op.stageTried) {
                m_op.stageTried = true;
                return;
            }
        }
        // Reached only after the one try, when the selection still does not match.
        if (!same)
            return finish(false, QStringLiteral("the point it was made at cannot be chosen"));
        next(Stage::Apply);
        return step();
    }
    case Stage::Apply: {
        // From here on, what the pages report is the undo's own doing.
        if (m_op.entry.bulk) {
            const auto& fn = m_op.undo ? m_op.entry.bulkUndo : m_op.entry.bulkRedo;
            // A missing bulk callback, or one that returns false, fails the operation.
            if (!fn || !fn())
                return finish(false, QStringLiteral("it could not be done"));
        } else if (!(c.kind == ReportedChange::Kind::WarpMove ? applyWarpMove() : applyControl())) {
            // applyControl and applyWarpMove call finish themselves on failure, so nothing more is
            // done here.
            return;  // finished with the reason
        }
        // If the operation ended while applying, m_op is already reset and is left as it is.
        if (m_op.active)
            next(Stage::Done);
        // Done waits for the next ready tick, so the box has settled the change before the entry
        // moves lists.
        return;
    }
    case Stage::Done:
        return finish(true);
    }
}

bool UndoHistory::applyControl()
{
    const ReportedChange& c = m_op.entry.change;
    Page* page = m_host.page(c.page);
    // Undo uses the from control and value, redo the to control and value, since the two may name
    // different controls.
    const QString name = m_op.undo ? c.fromControl : c.toControl;
    const int value = m_op.undo ? c.from : c.to;
    QWidget* w = page ? page->findChild<QWidget*>(name) : nullptr;
    if (!w) {
        finish(false, QStringLiteral("its control is gone"));
        return false;
    }
    if (!w->isEnabled() || !w->isVisible()) {
        // greyReason explains why the control is unusable; an empty reason gets the generic
        // message instead.
        const QString why = greyReason(w);
        finish(false, why.isEmpty() ? QStringLiteral("its control cannot be used now")
                                    : QStringLiteral("its control is grey: ") + why);
        return false;
    }
    // As the user's hand would: a drag let go, a click, a choice in the list.
    if (auto* bar = qobject_cast<ScrollBar*>(w)) {
        bar->setSliderDown(true);
        bar->setValue(value);
        bar->setSliderDown(false);
    } else if (auto* group = qobject_cast<RadioGroup*>(w)) {
        // For a radio group, value is the index of the button to click.
        QRadioButton* b = group->button(value);
        if (!b || !b->isEnabled()) {
            finish(false, QStringLiteral("its choice \"%1\" cannot be made now").arg(group->itemText(value)));
            return false;
        }
        b->click();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (value < 0 || value >= combo->count()) {
            finish(false, QStringLiteral("its choice is no longer in the list"));
            return false;
        }
        combo->setCurrentIndex(value);
        // setCurrentIndex alone does not emit activated, the signal Qt keeps for user choices, so
        // it is emitted by hand to make handlers for user choices act.
        emit combo->activated(value);
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        // Any non-zero value means checked, and the box is clicked only when its state differs.
        // This branch comes before QAbstractButton, which a check box also is.
        if (check->isChecked() != (value != 0))
            check->click();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // Any other button is clicked once whatever the value.
        button->click();
    } else {
        finish(false, QStringLiteral("its control cannot be set"));
        return false;
    }
    return true;
}

bool UndoHistory::applyWarpMove()
{
    auto* page = qobject_cast<WarpPage*>(m_host.page(PageHost::WarpPageIdx));
    if (!page) {
        finish(false, QStringLiteral("there is no warp page"));
        return false;
    }
    const WarpChange& c = m_op.entry.change.warp;
    // The way a drag in the picture moves it: the point (or its line) to
    // where it was, at the box's pace.
    WarpDrag& drag = page->drag();
    // The drag is played as a hand would: start at the point with its adjust mode, aim at the
    // target, let go. The boxReady drag check then waits for it to end.
    drag.startPoint(c.point, c.adjust);
    drag.aim(m_op.undo ? c.from : c.to);
    drag.finish();
    return true;
}

void UndoHistory::finish(bool done, const QString& why)
{
    if (!m_op.active)
        return;
    m_tick.stop();
    // The operation is moved out and m_op reset first, so anything the status or log calls trigger
    // sees no active operation.
    Op op = std::move(m_op);
    m_op = Op();
    const QString verb = op.undo ? QStringLiteral("Undo") : QStringLiteral("Redo");
    const QString label = op.entry.label();
    const QString sent = op.sent.isEmpty() ? QStringLiteral("nothing") : op.sent.join(QLatin1Char(' '));
    if (done) {
        // On success, the entry moves between the lists, so a finished undo becomes the next redo
        // and a finished redo the next undo.
        if (op.undo) {
            m_redo.push_back(std::move(m_undo.back()));
            m_undo.pop_back();
        } else {
            m_undo.push_back(std::move(m_redo.back()));
            m_redo.pop_back();
        }
        m_lastHeld.clear();
        for (const Held& h : op.entry.held)
            m_lastHeld.push_back({h.offset, op.undo ? h.before : h.after});
        m_image = recordImage(m_session);
        m_host.showStatus(QStringLiteral("%1 done: %2").arg(verb, label));
    } else {
        m_host.showStatus(QStringLiteral("%1 %2 not done: %3.").arg(verb, label, why));
    }
    if (m_log)
        m_log(QStringLiteral("%1 %2: %3; sent %4").arg(verb, label, done ? QStringLiteral("done") : why, sent));
    updateActions();
    emit finished(done);
}

// ---------------------------------------------------------------- boxes

QString UndoHistory::boxKey() const
{
    // The key joins the peer name and window 0's box ID, so the same peer reporting another ID
    // counts as another box.
    return QStringLiteral("%1 #%2").arg(m_session.peerName()).arg(m_session.store.window[0].boxId);
}

void UndoHistory::onConnected()
{
    // The read-out counts as done only after the session has been busy and then settles. Busy
    // already at connect counts as busy seen.
    m_awaitReadOut = true;
    m_sawBusy = m_session.busy();
}

void UndoHistory::onSettled()
{
    if (!m_awaitReadOut)
        return;
    if (m_session.busy()) {
        m_sawBusy = true;
        return;
    }
    // Settling before any busy state was seen is not taken as the end of the read-out.
    if (m_sawBusy && m_session.settled())
        onReadOutDone();
}

void UndoHistory::onReadOutDone()
{
    m_awaitReadOut = false;
    const QString key = boxKey();
    const QByteArray now = recordImage(m_session);
    const bool had = !m_undo.empty() || !m_redo.empty();
    // Another box gets its own empty history, and the key is remembered for the next connect.
    if (key != m_key) {
        if (had && m_log)
            m_log(QStringLiteral("undo history of %1 dropped: another box is connected").arg(m_key));
        m_key = key;
        clear();
    } else if (had) {
        bool holds = true;
        for (const auto& [offset, value] : m_lastHeld)
            holds = holds && offset < now.size() && uint8_t(now[offset]) == value;
        if (!holds) {
            // had guarantees that one of the two lists is non-empty, so one of these backs exists.
            const QString last = !m_undo.empty() ? m_undo.back().label() : m_redo.back().label();
            m_host.showStatus(
                QStringLiteral("The undo history of this box is cleared: the box no longer holds %1.").arg(last));
            if (m_log)
                m_log(QStringLiteral("undo history of %1 cleared: the box no longer holds %2").arg(key, last));
            clear();
        }
    }
    // Either way, the fresh read-out becomes the base the next change is compared with.
    m_image = now;
}

} // namespace mx
