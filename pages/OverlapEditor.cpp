/*
 * Builds and runs one row per picture edge (a scroll bar, a mirror text and an entry box) and
 * keeps the rows in step with four stored raw overlaps that the page's hooks provide. Bars hold
 * raw values, and every text shows the value minus the store's overlap centre. A change ends in
 * adjust (a bar's end of scroll), in typed (Enter, which moves the bar as a user step) or in shift
 * (a pair moved by one). Each of these either stores the bars and calls send, or holds back when
 * there is no signal. setFromStore is the way back from the store to the bars.
 */
#include "pages/OverlapEditor.h"

#include <QAbstractButton>

#include "ui/Messages.h"
#include "ui/Widgets.h"
#include "protocol/Session.h"

#include <QKeyEvent>
#include <QLabel>

namespace mx {

namespace {
// A typed overlap may not leave this range, whatever the bar's reach.
constexpr int kTypedOverlapLimit = 1800;
} // namespace

// ---------------------------------------------------------------- OverlapEdit

void OverlapEdit::keyPressEvent(QKeyEvent* e)
{
    // Up and Down are taken here and never reach the line edit, so they step the bar instead of
    // moving the cursor.
    switch (e->key()) {
    case Qt::Key_Up:
        emit stepRequested(+1);
        return;
    case Qt::Key_Down:
        emit stepRequested(-1);
        return;
    // The main Enter key and the keypad one both apply the typed text, and neither is passed on to
    // the line edit.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit applyRequested();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void OverlapEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The line edit handles the double-click first; the reset is asked for after it.
    QLineEdit::mouseDoubleClickEvent(e);
    emit resetRequested();
}

// ---------------------------------------------------------------- OverlapEditor

OverlapEditor::OverlapEditor(Session& session, QWidget* group, const std::array<Names, 4>& names, const Geometry& g,
                             Hooks hooks)
    : QObject(group), m_session(session), m_hooks(std::move(hooks))
{
    // Row i is edge i in Edge order (left, right, top, bottom) and sits g.pitch pixels below the
    // row before it.
    for (int i = 0; i < 4; ++i) {
        const Names& n = names[size_t(i)];
        const int y = g.top + g.pitch * i;
        auto* caption = new QLabel(QLatin1String(n.caption), group);
        // The caption's object name is "Lbl" followed by the bar's name without its first two
        // characters, so every bar name needs at least two characters.
        caption->setObjectName(QStringLiteral("Lbl") + QLatin1String(n.bar + 2));
        caption->setGeometry(10, y, g.captionWidth, 20);
        auto* bar = placed(new ScrollBar(Qt::Horizontal, group), n.bar, g.barX, y + 2, g.barWidth, 17);
        bar->setProperty("tag", i);
        // Bars hold raw overlaps from 0 to 5120 and start at 1800 until setFromStore loads the
        // stored values.
        bar->setRange(0, 5120);
        bar->setPageStep(1);
        bar->setValue(1800);
        QLabel* text;
        if (g.showText) {
            // The visible text runs from 6 pixels right of the bar to 8 pixels left of the entry
            // box, so its width is editX minus the bar's right end minus 14.
            text = placed(new QLabel(group), n.text, g.barX + g.barWidth + 6, y, g.editX - g.barX - g.barWidth - 14, 22);
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else {
            // The text mirrors the entry box, which is what the user works with.
            text = placed(new QLabel(group), n.text, g.editX, y, 80, 22);
            text->hide();
        }
        auto* edit = placed(new OverlapEdit(group), n.edit, g.editX, y, 80, 22);
        m_rows[size_t(i)] = {bar, text, edit};
        // Called only after the row is in m_rows, because showTexts reads the row back from there.
        showTexts(i);

        // Texts follow every value change while the bar is dragged; storing and sending wait for
        // the end of the scroll, which calls adjust.
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { showTexts(i); });
        connect(bar, &ScrollBar::endScroll, this, &OverlapEditor::adjust);
        connect(edit, &OverlapEdit::stepRequested, this,
                [this, i](int delta) { this->bar(i)->setValue(this->bar(i)->value() + delta); });
        connect(edit, &OverlapEdit::applyRequested, this, [this, i] { typed(i); });
        connect(edit, &OverlapEdit::resetRequested, this,
                [this, i] { this->bar(i)->stepByUser(centre() - this->bar(i)->value()); });
    }
}

int OverlapEditor::centre() const
{
    // Read from the store on each call, so a changed centre shows at the next showTexts.
    return int(m_session.store.overlapCentre);
}

void OverlapEditor::showTexts(int edge)
{
    // edge & 3 keeps any index inside the four rows.
    const Row& row = m_rows[size_t(edge & 3)];
    // A bar at 1850 with a centre of 1800 gives "50"; the label and the entry box both get it,
    // even when the label is hidden.
    const QString text = QString::number(row.bar->value() - centre());
    row.text->setText(text);
    row.edit->setText(text);
}

void OverlapEditor::showAllTexts()
{
    for (int i = 0; i < 4; ++i)
        showTexts(i);
}

void OverlapEditor::setFromStore()
{
    const uint16_t* stored = m_hooks.stored();
    for (int i = 0; i < 4; ++i) {
        // setValue emits nothing when the bar already holds the value, so the texts are also set
        // directly here.
        bar(i)->setValue(stored[i]);
        showTexts(i);
    }
}

void OverlapEditor::setControlsEnabled(bool on)
{
    for (const Row& row : m_rows) {
        row.bar->setEnabled(on);
        row.edit->setEnabled(on);
    }
}

void OverlapEditor::storeBars()
{
    uint16_t* stored = m_hooks.stored();
    for (int i = 0; i < 4; ++i)
        stored[i] = uint16_t(bar(i)->value());
}

void OverlapEditor::adjust()
{
    if (!m_hooks.hasSignal()) {
        // Without a signal the box cannot take the overlap: every bar
        // returns to what is stored, so the one the user moved snaps back.
        setFromStore();
        return;
    }
    // The bars go to the store first so that send carries the new values; false marks a block that
    // no shift button started.
    storeBars();
    m_hooks.send(false);
}

void OverlapEditor::typed(int edge)
{
    bool ok = false;
    // Surrounding spaces are dropped and only a base-10 integer is accepted; ok stays false for
    // empty or non-numeric text.
    const int value = edit(edge)->text().trimmed().toInt(&ok, 10);
    // The typed value is relative to the centre and must lie within ±1800. For example, typing -50
    // with a centre of 1800 and the bar at 1800 steps the bar by -50, to 1750.
    if (!ok || value > kTypedOverlapLimit || value < -kTypedOverlapLimit) {
        Messages::plain(QStringLiteral("Please enter valid value(-1800~1800) !!"));
        return;
    }
    // As the bar moved there by hand (its end of scroll adjusts).
    bar(edge)->stepByUser(value + centre() - bar(edge)->value());
}

QString OverlapEditor::pairText(int first, int second) const
{
    // The names are in Edge order, and the indices wrap with & 3 as the rows do.
    static const char* const names[4] = {"left", "right", "top", "bottom"};
    return QStringLiteral("%1/%2 %3,%4")
        .arg(QLatin1String(names[first & 3]), QLatin1String(names[second & 3]))
        .arg(bar(first)->value() - centre())
        .arg(bar(second)->value() - centre());
}

void OverlapEditor::addShiftButton(QAbstractButton* button, int first, int second, int tag,
                                   std::function<void(const QString&, const QString&)> shifted)
{
    connect(button, &QAbstractButton::clicked, this, [this, first, second, tag, shifted] {
        // The text from before the shift is taken first, because shift moves the bars and pairText
        // reads them.
        const QString before = pairText(first, second);
        // shifted is called only for a shift that reached the box, and only when a callback was
        // given.
        if (shift(first, second, tag) && shifted)
            shifted(before, pairText(first, second));
    });
}

bool OverlapEditor::shift(int first, int second, int tag)
{
    // The shift starts from the stored values, not from the bars.
    const uint16_t* stored = m_hooks.stored();
    // Each edge must stay between 0 and twice the centre.
    const int limit = 2 * centre();
    const int a = stored[first & 3];
    const int b = stored[second & 3];
    int a2 = a;
    // For example, a 100 and b 200 with tag 1 give a2 101 and b2 199. Any tag other than 0 or 1
    // leaves a2 equal to a.
    if (tag == 1 && a + 1 <= limit)
        a2 = a + 1;
    else if (tag == 0 && a - 1 >= 0)
        a2 = a - 1;
    // The two edges keep their sum: the picture moves, its size stays.
    const int b2 = a + b - a2;
    // The shift is refused, with the bars untouched, when the first edge cannot move or the second
    // would leave 0..limit; b 0 with tag 1 would make b2 -1.
    if (a2 == a || b2 == b || b2 < 0 || b2 > limit)
        return false;
    // setValue fires valueChanged, so the texts follow both bars.
    bar(first)->setValue(a2);
    bar(second)->setValue(b2);
    // Without a signal nothing is stored or sent, and returning false skips the caller's report.
    if (!m_hooks.hasSignal())
        return false;
    storeBars();
    m_hooks.send(true);
    return true;
}

} // namespace mx
