#pragma once
// The small widget set the pages are built from: a scroll bar that reports
// the end of a scroll, a radio group filled from a list text, an IP-address
// field, the bitmap button with a mouse-leave signal, and speed buttons.
#include <QButtonGroup>
#include <QColor>
#include <QGroupBox>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <cstdint>

class QRadioButton;
class QFrame;

namespace mx {

// A Windows colour value 0x00BBGGRR as a QColor.
inline QColor winColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Names a new control and puts it at its place in its parent.
template <class W>
W* placed(W* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}

// Paints a plain panel (indicator, shape) in one colour.
void paintPanel(QFrame* panel, const QColor& colour);

// valueChanged is the change handler; endScroll() is the end of a user's
// scroll (slider released, arrow/page repeats over, key released after a
// step, wheel quiet). Programmatic setValue never ends a scroll.
class ScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar(Qt::Orientation o, QWidget* parent = nullptr);
    // For code that must run the end-of-scroll handler itself.
    void emitEndScroll() { finish(); }
    // A user's step made by code (a key the page handles): the value moves
    // by delta (stopping at the ends) and the scroll ends.
    void stepByUser(int delta);
    // A user's scroll is under way: the value moves by hand, not by code.
    bool userMoving() const { return m_pending || m_dragging || isSliderDown(); }

signals:
    void endScroll();

protected:
    bool event(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void finish();
    bool m_pending = false;   // a user action happened since the last end
    bool m_dragging = false;
    QTimer m_wheelQuiet;
};

// A captioned group of radio items set from one list text. Items are laid
// out column by column. itemIndex/setItemIndex are silent; itemClicked is
// the user's choice of another item.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(const QString& title = QString(), QWidget* parent = nullptr);

    // Split at commas and blanks.
    void setItems(const QString& text);
    void setItems(const QStringList& items);
    void setColumns(int n);
    int columns() const { return m_columns; }
    int count() const { return int(m_buttons.size()); }
    QString itemText(int i) const;
    QStringList items() const;
    int itemIndex() const { return m_index; }
    // Out of range: nothing selected.
    void setItemIndex(int i);
    void setItemEnabled(int i, bool enabled);
    bool itemEnabled(int i) const;
    QRadioButton* button(int i) const;

signals:
    // The user's click, told before itemClicked: the item selected until now
    // (-1: none) and the new one.
    void itemChanging(int from, int to);
    void itemClicked(int index);

private:
    void relayout();
    QButtonGroup m_group;
    QList<QRadioButton*> m_buttons;
    int m_columns = 1;
    int m_index = -1;
};

// An IPv4 address field: four octets 0..255, "a.b.c.d" or "a.b.c.d.".
class IpAddressEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);
    // Takes an address as the box formats it ("a.b.c.d." with its dot, or
    // with leading zeros) and shows its four numbers; any other text as it is.
    void setText(const QString& text);
    // The four octets; *ok false (and zeros) for anything else.
    std::array<uint8_t, 4> octets(bool* ok) const;
    bool isValidAddress() const;
    // Dotted form without a trailing dot ("" when invalid).
    QString address() const;
    static bool parse(const QString& text, std::array<uint8_t, 4>* out);
};

// A push button that tells when the mouse leaves it.
class BitBtnEZ : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

signals:
    void mouseLeave();

protected:
    void leaveEvent(QEvent* e) override;
};

// A speed button: checkable, flat-looking, used in exclusive groups where
// setChecked is a silent "press" and clicking the pressed one still clicks.
QToolButton* makeSpeedButton(const QString& name, const QString& caption, QWidget* parent, QButtonGroup* group = nullptr,
                             int tag = 0);

} // namespace mx
