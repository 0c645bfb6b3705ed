/*
 * A non-modal wait dialog whose progress bar creeps forward one step per timer tick. Its range can
 * be widened while the work runs, and open and finish bracket each use. Closing is refused unless
 * finish itself hides the dialog. A Ctrl+Alt keypad-digit sequence, checked against a tunable
 * string, emits diagnosticsUnlocked.
 */
#include "ui/ProgressForm.h"

#include "protocol/Tunables.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>

namespace mx {

// With CustomizeWindowHint and only WindowTitleHint, the window gets a title bar without close,
// minimise or maximise buttons.
WaitForm::WaitForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TWaitForm"));
    setWindowTitle(QStringLiteral("Please Wait"));
    setModal(false);
    setFixedSize(460, 47);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("PBProgress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(12, 12, 436, 23);
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(tunables().waitTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &WaitForm::advance);
}

void WaitForm::advance()
{
    if (m_bar->value() < m_bar->maximum())
        m_bar->setValue(m_bar->value() + 1);
}

void WaitForm::addToMaximum(int n)
{
    // Widening the range delays when the bar fills: with a maximum of 100 plus 20, a full bar
    // takes 120 ticks.
    m_bar->setMaximum(m_bar->maximum() + n);
}

void WaitForm::open(QWidget* over)
{
    m_bar->setValue(0);
    if (over) {
        const QRect g = over->frameGeometry();
        // Centres on the frame geometry; for example a frame at left 100 that is 800 wide puts the
        // 460-wide dialog at x 270.
        move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    }
    // Read again on each open, so a changed tunable applies to the next wait.
    m_timer.setInterval(tunables().waitTimerMs);
    m_timer.start();
    show();
    raise();
}

void WaitForm::finish()
{
    m_bar->setValue(m_bar->maximum());
    m_timer.stop();
    // m_closing is true only around this hide, the one moment when closeEvent accepts.
    m_closing = true;
    hide();
    m_closing = false;
    // Undoes any growth from addToMaximum, so the next open starts from 100 again.
    m_bar->setMaximum(100);
}

void WaitForm::showEvent(QShowEvent* e)
{
    // Each showing starts the key sequence over.
    m_keyPos = 0;
    QDialog::showEvent(e);
}

void WaitForm::keyPressEvent(QKeyEvent* e)
{
    const auto mods = e->modifiers();
    const bool chord = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier) && !(mods & Qt::ShiftModifier);
    const QString& seq = tunables().waitDialogKeys;
    // Requires Ctrl and Alt without Shift on a keypad digit, and every such digit is consumed.
    // Only a digit equal to the sequence character at m_keyPos advances the position. Once the
    // position reaches the sequence length no further digit matches, so the signal fires at most
    // once per showing.
    if (chord && (mods & Qt::KeypadModifier) && e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) {
        // A wrong key is ignored; only showing the dialog again starts over.
        if (m_keyPos < seq.size() && seq.at(m_keyPos) == QLatin1Char(char('0' + (e->key() - Qt::Key_0)))) {
            ++m_keyPos;
            if (m_keyPos == seq.size())
                emit diagnosticsUnlocked();
        }
        e->accept();
        return;
    }
    // Escape must not close the dialog behind the engine's back.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void WaitForm::closeEvent(QCloseEvent* e)
{
    if (m_closing)
        e->accept();
    else
        e->ignore();
}

// Left empty so QDialog's default reject, which would hide the dialog, never runs.
void WaitForm::reject()
{
    // Only the engine closes the wait dialog.
}

} // namespace mx
