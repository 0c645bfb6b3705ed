#pragma once
// The four overlap edges of a picture (left, right, top, bottom): a bar, a
// text and an entry box per edge, and the shift that moves a pair of
// edges together. Used by the Video Wall page for the window and by the Sub
// Win Setting page for each sub window; the page supplies where the values
// are stored, whether the source has a signal and how the block is sent.
#include <QLineEdit>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QLabel;

namespace mx {

class ScrollBar;
class Session;

// The overlap entry beside each overlap bar: up/down step the bar, Enter
// applies the typed value, a double-click resets the edge.
class OverlapEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void stepRequested(int delta);
    void applyRequested();
    void resetRequested();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class OverlapEditor : public QObject {
    Q_OBJECT
public:
    enum Edge { Left, Right, Top, Bottom };

    struct Names {
        const char* caption;
        const char* bar;
        const char* text;
        const char* edit;
    };
    struct Geometry {
        int top = 24;          // first row
        int pitch = 30;        // row to row
        int captionWidth = 60;
        int barX = 74;
        int barWidth = 290;
        int editX = 374;
        // The Video Wall shows the overlap beside its bar; the sub windows
        // keep that text hidden and show the entry box only.
        bool showText = false;
    };
    struct Hooks {
        // The four stored raw overlaps (left, right, top, bottom) being edited.
        std::function<uint16_t*()> stored;
        // The source of the edited picture has a signal: without one the box
        // cannot take an overlap.
        std::function<bool()> hasSignal;
        // Sends the stored overlaps; fromShift tells a shift button's block.
        std::function<void(bool fromShift)> send;
    };

    OverlapEditor(Session& session, QWidget* group, const std::array<Names, 4>& names, const Geometry& g, Hooks hooks);

    ScrollBar* bar(int edge) const { return m_rows[size_t(edge & 3)].bar; }
    OverlapEdit* edit(int edge) const { return m_rows[size_t(edge & 3)].edit; }

    // Texts of an edge: position relative to OverlapCentre.
    void showTexts(int edge);
    void showAllTexts();
    // The bars from the stored values (their texts follow).
    void setFromStore();
    void setControlsEnabled(bool on);

    // The end of a change of an overlap bar: stored and sent, or refused
    // without a signal (every bar returns to its stored value).
    void adjust();
    // Enter in an entry box.
    void typed(int edge);
    // Moves the pair (first, second) by one: tag 1 grows the first edge,
    // tag 0 shrinks it; the second keeps the sum.
    // True when the shifted pair went to the box.
    bool shift(int first, int second, int tag);
    // A shift button: each press shifts the pair; a shift that went to the
    // box is told to `shifted` with the pair's texts before and after.
    void addShiftButton(QAbstractButton* button, int first, int second, int tag,
                        std::function<void(const QString&, const QString&)> shifted);
    // "left/right 10,-10": the pair's texts, for a report of the change.
    QString pairText(int first, int second) const;

private:
    struct Row {
        ScrollBar* bar = nullptr;
        QLabel* text = nullptr;
        OverlapEdit* edit = nullptr;
    };
    int centre() const;
    void storeBars();

    Session& m_session;
    Hooks m_hooks;
    std::array<Row, 4> m_rows{};
};

} // namespace mx
