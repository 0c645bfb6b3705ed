#pragma once
// The wait dialog: a borderless-icon "Please Wait" box with a progress bar
// that moves on its own timer and on every reply. It also listens for the
// diagnostic key sequence (Ctrl+Alt + eight keypad digits).
#include <QDialog>
#include <QTimer>

class QProgressBar;

namespace mx {

class WaitForm : public QDialog {
    Q_OBJECT
public:
    explicit WaitForm(QWidget* parent = nullptr);

    QProgressBar* progress() const { return m_bar; }
    QTimer& timer() { return m_timer; }
    // +1, never past the maximum.
    void advance();
    void addToMaximum(int n);
    // Shows the dialog centred over `over` (not modal) and starts the timer.
    void open(QWidget* over);
    // Fills the bar, stops the timer, closes, maximum back to 100.
    void finish();
    // Key sequence position (0..8); 8 = unlocked.
    int keyPosition() const { return m_keyPos; }

signals:
    // The eighth key of the diagnostic sequence matched.
    void diagnosticsUnlocked();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    QProgressBar* m_bar;
    QTimer m_timer;
    int m_keyPos = 0;
    bool m_closing = false;
};

} // namespace mx
