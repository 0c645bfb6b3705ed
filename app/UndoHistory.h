#pragma once
// The window's history of changes: what the pages report (a control went
// from A to B, a warp point moved) and what changed many settings at once.
// Undo and redo (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y; the right-click menu) do
// again what the user did by hand: the page and window of the change are
// chosen, then the control is set and its own handler sends, so the wire
// cannot tell an undo from a hand-made revert. Nothing runs inside a chain
// of the engine: an undo pressed meanwhile waits for it to end. The history
// of a box stays while it is away and comes back with it when the box still
// holds what the last change set.
#include "pages/ChangeReport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class QAction;

namespace mx {

class Layouts;
class PageHost;
class Session;

class UndoHistory : public QObject, public ChangeReport {
    Q_OBJECT
public:
    // log: a line for the program's log.
    UndoHistory(PageHost& host, Layouts& layouts, std::function<void(const QString&)> log);
    ~UndoHistory() override;

    // ---- ChangeReport
    void changed(const ReportedChange& change) override;
    void cannotUndo(const QString& action) override;

    // A change of many settings at once: its label ("Load Setting x.bsf")
    // and what takes it back (true when it did); redo, when given, does it
    // again.
    void addBulk(const QString& label, std::function<bool()> undo, std::function<bool()> redo = {});

    bool canUndo() const;
    bool canRedo() const;
    // What the menu entries say ("Undo Brightness 50 → 80, window 1", or
    // why there is nothing).
    QString undoText() const;
    QString redoText() const;
    // Undo or redo the last change; it waits for a running chain to end.
    void undo();
    void redo();
    // An undo or redo has been asked for and has not finished.
    bool running() const { return m_op.active; }
    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }

    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }

signals:
    // An undo or redo has finished (done: it did what it says).
    void finished(bool done);

private:
    struct Held {
        int offset;
        uint8_t before, after;
    };
    struct Entry {
        ReportedChange change;
        bool bulk = false;
        QString bulkLabel;
        std::function<bool()> bulkUndo, bulkRedo;
        std::vector<Held> held;  // the bytes of the records the change set
        QString label() const { return bulk ? bulkLabel : change.label(); }
    };
    enum class Stage { Page, Window, Selection, Apply, Done };
    struct Op {
        bool active = false;
        bool undo = true;
        bool entryTaken = false;
        Entry entry;
        Stage stage = Stage::Page;
        bool stageTried = false;
        QElapsedTimer since;  // the current stage's wait
        QStringList sent;
    };

    bool canRedoTop() const;
    void start(bool undo);
    void step();
    // The engine runs nothing and no move by hand is under way.
    bool boxReady() const;
    // A stage's action; false when it refused (the reason is told).
    bool applyControl();
    bool applyWarpMove();
    void finish(bool done, const QString& why = QString());
    void clear();
    void updateActions();
    void onConnected();
    void onSettled();
    void onReadOutDone();
    QString boxKey() const;
    static QByteArray recordImage(const Session& s);

    PageHost& m_host;
    Session& m_session;
    Layouts& m_layouts;
    std::function<void(const QString&)> m_log;
    std::vector<Entry> m_undo, m_redo;
    QString m_barrier;     // the last action, which cannot be undone
    QByteArray m_image;    // the records as of the last change
    std::vector<std::pair<int, uint8_t>> m_lastHeld;  // what the last change, undo or redo set
    QString m_key;         // the box the history belongs to ("" offline)
    bool m_awaitReadOut = false;
    bool m_sawBusy = false;
    Op m_op;
    QTimer m_tick;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
};

} // namespace mx
