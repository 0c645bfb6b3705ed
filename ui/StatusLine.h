#pragma once
// The window's status line: what long work runs now, and when it ends that
// it ended and how. It follows the engine's dialogue steps, so every chain
// is reported however it was started (a button, the box, a page).
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>

#include <cstdint>

namespace mx {

class Session;

// The diagnostic memo with room kept free along its bottom edge inside its
// frame, where the status line sits: the memo keeps its place and size.
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
    void reserveBottom(int px) { setViewportMargins(0, 0, 0, px); }
};

class StatusLine : public QLabel {
    Q_OBJECT
public:
    // The chains the line tells apart by their steps.
    enum class Chain { None, ReadOut, ReRead, Upload, Apply, CleanUp, WallReRead, FactoryReset, Firmware, Other };
    static Chain chainOf(uint32_t step);

    StatusLine(Session& session, QWidget* parent);

    // A report of the window's own (saved, connecting, nothing loaded).
    void say(const QString& text);
    // An error shown in a message box: the line shows it too (its first
    // line), unless it is the news of a chain whose end the line has just
    // reported in its own words.
    void sayError(const QString& text);
    // The window starts an upload of a file: names it while it runs.
    void uploadStarting(const QString& fileName);
    // The window is held for ms while the box applies a change (ms 0: over).
    void showHold(int ms);
    Chain running() const { return m_job; }

private:
    void onStateChanged();
    void onPacketSent(const QByteArray& packet);
    void onPacketHeld(const QByteArray& packet);
    QString runningText() const;
    QString endText(bool ok, const QString& why) const;

    Session& m_s;
    Chain m_job = Chain::None;
    uint32_t m_applyCode = 0;    // command that started an apply chain (profile or reset all)
    int m_profile = -1;
    QString m_uploadFile;
    QString m_beforeHold;
    bool m_holding = false;
    bool m_stoppedByLink = false;
    bool m_failureJustSaid = false;  // a chain's failure, reported in this turn of the event loop
};

} // namespace mx
