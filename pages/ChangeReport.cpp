#include "pages/ChangeReport.h"

#include "pages/Page.h"
#include "pages/PageHost.h"
#include "protocol/Session.h"
#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>

#include <memory>

namespace mx {

QString ReportedChange::label() const
{
    return QStringLiteral("%1 %2 \u2192 %3, window %4").arg(name, fromText, toText).arg(window + 1);
}

namespace {

QString cleanCaption(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

bool isNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d+)?%?$"));
    return number.match(text.trimmed()).hasMatch();
}

// The label on the same line as w: its caption (left of it, not a number)
// or its value text (right of it, a number).
QLabel* labelBeside(const QWidget* w, bool caption)
{
    QLabel* best = nullptr;
    int bestGap = 1 << 20;
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return nullptr;
    const QRect g = w->geometry();
    for (QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect lg = l->geometry();
        if (lg.bottom() < g.top() || lg.top() > g.bottom())
            continue;
        const bool numeric = isNumber(l->text());
        const int gap = caption ? g.left() - lg.right() : lg.left() - g.right();
        if (gap < -2 || numeric == caption || l->text().trimmed().isEmpty())
            continue;
        if (gap < bestGap) {
            bestGap = gap;
            best = l;
        }
    }
    return best;
}

// What a user calls the control: its caption beside it, else its group's title.
QString captionOf(const QWidget* w)
{
    if (auto* box = qobject_cast<const QGroupBox*>(w); box && !box->title().isEmpty())
        return cleanCaption(box->title());
    if (auto* check = qobject_cast<const QAbstractButton*>(w); check && qobject_cast<const QCheckBox*>(w))
        return cleanCaption(check->text());
    if (QLabel* l = labelBeside(w, true)) {
        // A letter alone ("X") says more with its group's title.
        const QString caption = cleanCaption(l->text());
        auto* box = qobject_cast<const QGroupBox*>(w->parentWidget());
        if (caption.size() <= 2 && box && !box->title().isEmpty())
            return cleanCaption(box->title()) + QLatin1Char(' ') + caption;
        return caption;
    }
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* box = qobject_cast<const QGroupBox*>(p); box && !box->title().isEmpty())
            return cleanCaption(box->title());
        if (qobject_cast<const Page*>(p))
            break;
    }
    return w->objectName();
}

QString buttonText(const QAbstractButton* b)
{
    if (!b)
        return QString();
    const QString t = cleanCaption(b->text());
    return t.isEmpty() ? b->objectName() : t;
}

// One page's watch. Each control is seen twice per user action: first a
// signal that comes before the page's handler has sent (a value changing,
// an item about to be clicked), then the one the page handles; a change is
// reported when the handler sent something in between.
class ChangeWatch : public QObject {
public:
    ChangeWatch(Page& page, int pageIndex) : QObject(&page), m_page(page), m_index(pageIndex)
    {
        Session& s = page.session();
        connect(&s, &Session::packetSent, this, [this] { ++m_serial; });
        connect(&s, &Session::packetHeld, this, [this] { ++m_serial; });
        for (ScrollBar* bar : page.findChildren<ScrollBar*>()) {
            if (onPage(bar))
                watchBar(bar);
        }
        for (RadioGroup* group : page.findChildren<RadioGroup*>()) {
            if (onPage(group))
                watchRadioGroup(group);
        }
        for (QComboBox* combo : page.findChildren<QComboBox*>()) {
            if (onPage(combo))
                watchCombo(combo);
        }
        for (QButtonGroup* group : page.findChildren<QButtonGroup*>()) {
            const QList<QAbstractButton*> buttons = group->buttons();
            if (group->exclusive() && !buttons.isEmpty() && onPage(buttons.first()))
                watchButtons(group);
        }
        for (QCheckBox* check : page.findChildren<QCheckBox*>()) {
            if (!check->group() && onPage(check))
                watchCheck(check);
        }
    }

private:
    // On the page itself, not in a dialog of its own (an undo works the
    // controls of the window only).
    bool onPage(const QWidget* w) const
    {
        for (; w && w != &m_page; w = w->parentWidget()) {
            if (w->isWindow())
                return false;
        }
        return w == &m_page;
    }

    bool refreshing() { return m_page.session().linkFlags & lf::Refresh; }

    void report(QWidget* control, const QString& fromControl, const QString& toControl, int from, int to,
                const QString& fromText, const QString& toText)
    {
        ChangeReport* sink = m_page.main().changeReport();
        if (!sink)
            return;
        SettingsStore& st = m_page.session().store;
        ReportedChange c;
        c.page = m_index;
        c.window = st.active();
        c.name = captionOf(control);
        c.fromControl = fromControl;
        c.toControl = toControl;
        c.from = from;
        c.to = to;
        c.fromText = fromText;
        c.toText = toText;
        c.where = st.tool[st.active()];
        if (auto* tabs = m_page.findChild<QTabBar*>())
            c.subTab = tabs->currentIndex();
        sink->changed(c);
    }

    void watchBar(ScrollBar* bar)
    {
        // What the bar showed before the user moved it: what a refresh (or
        // the user's last move) put there.
        struct State {
            int rest = 0;
            QString restText;
            quint64 mark = 0;
        };
        auto st = std::make_shared<State>();
        auto text = [bar] {
            QLabel* l = labelBeside(bar, false);
            return l ? l->text().trimmed() : QString::number(bar->value());
        };
        st->rest = bar->value();
        st->restText = text();
        connect(bar, &QScrollBar::valueChanged, this, [this, bar, st, text](int v) {
            // Moved by code (a refresh, a limit that changed): where it rests.
            if (refreshing() || !bar->userMoving()) {
                st->rest = v;
                st->restText = text();
            }
            st->mark = m_serial;
        });
        connect(bar, &ScrollBar::endScroll, this, [this, bar, st, text] {
            const int from = st->rest;
            const QString fromText = st->restText;
            st->rest = bar->value();
            st->restText = text();
            if (from != bar->value() && m_serial != st->mark)
                report(bar, bar->objectName(), bar->objectName(), from, bar->value(), fromText, st->restText);
        });
    }

    void watchRadioGroup(RadioGroup* group)
    {
        auto mark = std::make_shared<quint64>(0);
        auto from = std::make_shared<int>(-1);
        connect(group, &RadioGroup::itemChanging, this, [this, mark, from](int was, int) {
            *mark = m_serial;
            *from = was;
        });
        connect(group, &RadioGroup::itemClicked, this, [this, group, mark, from](int item) {
            if (*from < 0 || m_serial == *mark)
                return;
            report(group, group->objectName(), group->objectName(), *from, item, group->itemText(*from),
                   group->itemText(item));
        });
    }

    // A control with one current item (a combo box, an exclusive button
    // group): the item before the last change, and whether the change came
    // from code (a refresh) or from the user.
    struct Switch {
        int previous = -1;
        int current = -1;
        bool changed = false;
        quint64 mark = 0;
    };
    void moved(Switch& s, int to)
    {
        s.previous = s.current;
        s.current = to;
        s.changed = !refreshing();
        s.mark = m_serial;
    }
    // The user chose `to`: true when that changed the item and sent something.
    bool chose(Switch& s, int to)
    {
        const bool changed = s.changed && s.current == to;
        s.changed = false;
        return changed && s.previous >= 0 && m_serial != s.mark;
    }

    void watchCombo(QComboBox* combo)
    {
        auto st = std::make_shared<Switch>();
        st->current = combo->currentIndex();
        connect(combo, &QComboBox::currentIndexChanged, this, [this, st](int i) { moved(*st, i); });
        connect(combo, &QComboBox::activated, this, [this, combo, st](int i) {
            if (chose(*st, i))
                report(combo, combo->objectName(), combo->objectName(), st->previous, i,
                       combo->itemText(st->previous), combo->itemText(i));
        });
    }

    void watchButtons(QButtonGroup* group)
    {
        auto st = std::make_shared<Switch>();
        st->current = group->checkedId();
        connect(group, &QButtonGroup::idToggled, this, [this, st](int id, bool on) {
            if (on)
                moved(*st, id);
        });
        connect(group, &QButtonGroup::idClicked, this, [this, group, st](int id) {
            if (!chose(*st, id))
                return;
            QAbstractButton* was = group->button(st->previous);
            QAbstractButton* now = group->button(id);
            if (!was || !now || was->objectName().isEmpty() || now->objectName().isEmpty())
                return;
            QWidget* place = now->parentWidget() ? now->parentWidget() : now;
            report(place, was->objectName(), now->objectName(), st->previous, id, buttonText(was), buttonText(now));
        });
    }

    void watchCheck(QCheckBox* check)
    {
        auto mark = std::make_shared<quint64>(0);
        connect(check, &QCheckBox::toggled, this, [this, mark] { *mark = m_serial; });
        connect(check, &QCheckBox::clicked, this, [this, check, mark](bool on) {
            if (m_serial == *mark)
                return;
            const QString off = QStringLiteral("off"), onText = QStringLiteral("on");
            report(check, check->objectName(), check->objectName(), on ? 0 : 1, on ? 1 : 0, on ? off : onText,
                   on ? onText : off);
        });
    }

    Page& m_page;
    int m_index;
    quint64 m_serial = 0;  // packets sent or kept for the box so far
};

} // namespace

void reportUserChanges(Page& page, int pageIndex)
{
    new ChangeWatch(page, pageIndex);
}

} // namespace mx
