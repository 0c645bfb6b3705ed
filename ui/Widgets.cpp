#include "ui/Widgets.h"

#include "link/Ipv4Address.h"
#include "ui/GreyReason.h"
#include "ui/StatusSquare.h"

#include <QFrame>
#include <QHelpEvent>
#include <QToolTip>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QRadioButton>
#include <QValidator>
#include <QWheelEvent>

namespace mx {

void paintPanel(QFrame* panel, const QColor& colour)
{
    if (!panel)
        return;
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    panel->setPalette(pal);
    // A status square fills itself, inside its frame.
    panel->setAutoFillBackground(!qobject_cast<StatusSquare*>(panel));
}

// ---------------------------------------------------------------- ScrollBar

namespace {
constexpr int kWheelQuietMs = 150;
}

ScrollBar::ScrollBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent)
{
    // Right (horizontal) and down (vertical) step towards the maximum.
    setInvertedControls(o == Qt::Vertical);
    // A form bar moves by 1 per arrow click and per click in its trough
    // unless it sets steps of its own; Qt's page step of 10 is not one.
    setSingleStep(1);
    setPageStep(1);
    // Tab reaches a bar and its arrow keys step it, one step per key as a
    // click in its arrows would; the value goes out when the key is let go.
    setFocusPolicy(Qt::StrongFocus);
    // actionTriggered comes only from the user (mouse, keys, wheel), never
    // from setValue, so it marks a scroll that must be ended.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != SliderNoAction)
            m_pending = true;
    });
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        m_dragging = false;
        finish();
    });
    m_wheelQuiet.setSingleShot(true);
    m_wheelQuiet.setInterval(kWheelQuietMs);
    connect(&m_wheelQuiet, &QTimer::timeout, this, [this] {
        if (m_pending && !m_dragging)
            finish();
    });
}

void ScrollBar::stepByUser(int delta)
{
    m_pending = true;
    setValue(value() + delta);
    finish();
}

void ScrollBar::finish()
{
    m_pending = false;
    m_wheelQuiet.stop();
    emit endScroll();
}

bool ScrollBar::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // The range is told as it is now: models change it.
        QString tip = toolTip();
        if (!tip.isEmpty())
            tip += QLatin1Char('\n');
        tip += tr("Range %1 to %2, now %3. Arrow keys step by one; the box gets the value when you let go.")
                   .arg(minimum())
                   .arg(maximum())
                   .arg(value());
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), withGreyReason(this, tip), this);
        return true;
    }
    return QScrollBar::event(e);
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* e)
{
    QScrollBar::mouseReleaseEvent(e);
    // Arrow and page repeats end with the button.
    if (m_pending && !m_dragging)
        finish();
}

void ScrollBar::keyReleaseEvent(QKeyEvent* e)
{
    QScrollBar::keyReleaseEvent(e);
    if (!e->isAutoRepeat() && m_pending && !m_dragging)
        finish();
}

void ScrollBar::wheelEvent(QWheelEvent* e)
{
    QScrollBar::wheelEvent(e);
    if (m_pending)
        m_wheelQuiet.start();
}

// --------------------------------------------------------------- RadioGroup

RadioGroup::RadioGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    m_group.setExclusive(true);
    connect(&m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicking the item already selected changes nothing, so it is no click.
        if (id == m_index)
            return;
        const int from = m_index;
        m_index = id;
        emit itemChanging(from, id);
        emit itemClicked(id);
    });
}

void RadioGroup::setItems(const QString& text)
{
    // A list text: items are separated by commas and by blanks.
    QStringList items;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            items << QString();
        else
            items << words;
    }
    if (text.isEmpty())
        items.clear();
    setItems(items);
}

void RadioGroup::setItems(const QStringList& items)
{
    // Reuse the buttons that exist so a handler that relabels the group from
    // inside one of its own clicks never deletes the sender under it.
    while (m_buttons.size() > items.size()) {
        QRadioButton* b = m_buttons.takeLast();
        m_group.removeButton(b);
        b->hide();
        b->deleteLater();
    }
    for (int i = 0; i < items.size(); ++i) {
        QRadioButton* b;
        if (i < m_buttons.size()) {
            b = m_buttons[i];
        } else {
            b = new QRadioButton(this);
            b->setAutoExclusive(false);
            m_group.addButton(b, i);
            m_buttons << b;
        }
        b->setText(items[i]);
        b->setEnabled(true);
    }
    // A selection survives a relabelling; past the new end it moves to the last item.
    int index = m_index;
    if (index >= count())
        index = count() - 1;
    m_index = -2;  // force the buttons to be set
    setItemIndex(index);
    relayout();
}

void RadioGroup::setColumns(int n)
{
    m_columns = n < 1 ? 1 : n;
    relayout();
}

QString RadioGroup::itemText(int i) const
{
    return (i >= 0 && i < count()) ? m_buttons[i]->text() : QString();
}

QStringList RadioGroup::items() const
{
    QStringList out;
    for (auto* b : m_buttons)
        out << b->text();
    return out;
}

void RadioGroup::setItemIndex(int i)
{
    if (i < 0 || i >= count())
        i = -1;
    if (i == m_index)
        return;
    m_index = i;
    // An exclusive group cannot show "none", so drop exclusivity meanwhile.
    m_group.setExclusive(false);
    for (int k = 0; k < count(); ++k)
        m_buttons[k]->setChecked(k == i);
    m_group.setExclusive(true);
}

void RadioGroup::setItemEnabled(int i, bool enabled)
{
    if (i >= 0 && i < count())
        m_buttons[i]->setEnabled(enabled);
}

bool RadioGroup::itemEnabled(int i) const
{
    return i >= 0 && i < count() && m_buttons[i]->isEnabled();
}

QRadioButton* RadioGroup::button(int i) const
{
    return (i >= 0 && i < count()) ? m_buttons[i] : nullptr;
}

void RadioGroup::relayout()
{
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    const int n = count();
    const int cols = m_columns;
    const int rows = n == 0 ? 1 : (n + cols - 1) / cols;
    for (int i = 0; i < n; ++i)
        grid->addWidget(m_buttons[i], i % rows, i / rows);
    for (int c = 0; c < cols; ++c)
        grid->setColumnStretch(c, 1);
}

// ------------------------------------------------------------ IpAddressEdit

namespace {

class IpValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        if (IpAddressEdit::parse(input, nullptr))
            return Acceptable;
        // On the way to an address: digits and dots only, at most four parts
        // of at most three digits (a fifth only as the dot that ends the
        // fourth), none above 255.
        const QStringList parts = input.split(QLatin1Char('.'));
        if (parts.size() > 5 || (parts.size() == 5 && !parts.last().isEmpty()))
            return Invalid;
        for (const QString& part : parts) {
            if (part.size() > 3)
                return Invalid;
            for (const QChar c : part) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return Invalid;
            }
            if (!part.isEmpty() && part.toInt() > 255)
                return Invalid;
        }
        return Intermediate;
    }
};

} // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new IpValidator(this));
    setMaxLength(19);
}

void IpAddressEdit::setText(const QString& text)
{
    std::array<uint8_t, 4> o{};
    QLineEdit::setText(parse(text, &o) ? QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]) : text);
}

bool IpAddressEdit::parse(const QString& text, std::array<uint8_t, 4>* out)
{
    // Blanks around and one dot at the end are forgiven.
    QString s = text.trimmed();
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    quint32 v = 0;
    if (!parseDottedQuad(s, &v))
        return false;
    if (out)
        *out = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return true;
}

std::array<uint8_t, 4> IpAddressEdit::octets(bool* ok) const
{
    std::array<uint8_t, 4> o{};
    const bool valid = parse(text(), &o);
    if (ok)
        *ok = valid;
    return valid ? o : std::array<uint8_t, 4>{};
}

bool IpAddressEdit::isValidAddress() const
{
    return parse(text(), nullptr);
}

QString IpAddressEdit::address() const
{
    std::array<uint8_t, 4> o{};
    if (!parse(text(), &o))
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
}

// ----------------------------------------------------------------- BitBtnEZ

void BitBtnEZ::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    emit mouseLeave();
}

// ------------------------------------------------------------ speed buttons

QToolButton* makeSpeedButton(const QString& name, const QString& caption, QWidget* parent, QButtonGroup* group, int tag)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setCheckable(true);
    b->setProperty("tag", tag);
    if (group)
        group->addButton(b, tag);
    return b;
}

} // namespace mx
