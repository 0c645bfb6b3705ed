#include "ui/TextFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace mx {

namespace {

// A pixel of air on each side of a caption inside a group's frame.
constexpr int kButtonAir = 2;

QSize buttonNeed(const QAbstractButton* b)
{
    const QFontMetrics fm = b->fontMetrics();
    const QSize text = fm.size(Qt::TextShowMnemonic, b->text());
    // The caption is drawn inside the button's frame (and the default
    // button's ring); a style's minimum width for a push button is no need.
    int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    if (auto* push = qobject_cast<const QPushButton*>(b); push && (push->isDefault() || push->autoDefault()))
        frame += b->style()->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, b);
    return QSize(text.width() + 2 * frame, text.height() + 2 * frame);
}

QSize comboNeed(const QComboBox* c, QString* text)
{
    const QFontMetrics fm = c->fontMetrics();
    int widest = 0;
    for (int i = 0; i < c->count(); ++i) {
        const int w = fm.horizontalAdvance(c->itemText(i));
        if (w > widest) {
            widest = w;
            if (text)
                *text = c->itemText(i);
        }
    }
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, fm.height()), c);
}

QSize tabsNeed(const QTabBar* bar, QString* text)
{
    if (text) {
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->isTabVisible(i))
                *text += (text->isEmpty() ? QString() : QStringLiteral(" | ")) + bar->tabText(i);
        }
    }
    // The bar's own hint is every visible tab at its full size, margins included.
    return bar->sizeHint();
}

// Qt's own parts of a control (a scroll area's viewport, a combo's line).
bool isInternal(const QWidget* w)
{
    return w->objectName().startsWith(QLatin1String("qt_"));
}

// Controls that place their own children.
bool placesOwnChildren(const QWidget* w)
{
    return (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w)) ||
           qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QLineEdit*>(w);
}

bool laidOut(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    return p && p->layout() && p->layout()->indexOf(const_cast<QWidget*>(w)) >= 0;
}

// The children the walk visits: not windows, not inside controls that place their own.
template <class F>
void forEachPart(QWidget* root, const F& f)
{
    for (QObject* o : root->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        f(w);
        if (!placesOwnChildren(w))
            forEachPart(w, f);
    }
}

// The part of w inside every parent up to root, in root's coordinates.
QRect shownRect(const QWidget* w, const QWidget* root)
{
    QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        r &= QRect(p->mapTo(root, QPoint(0, 0)), p->size());
    return r & root->rect();
}

void grow(qreal& f, int need, int have)
{
    // One pixel more than the need: scaled edges round to whole pixels.
    if (need > 0 && have > 0 && need > have)
        f = std::max(f, qreal(need + 1) / have);
}

// The fixed part grows as the font does, the scaled part with the form:
// f * have >= fixed + f * part.
void growShared(qreal& f, int fixed, int part, int have)
{
    if (fixed > 0 && have > part && fixed + part > have)
        f = std::max(f, qreal(fixed + 1) / (have - part));
}

} // namespace

QSize textNeed(const QWidget* w, QString* text)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->hasScaledContents())
            return QSize();
        if (text)
            *text = l->text();
        if (l->wordWrap())
            return QSize(0, l->heightForWidth(l->width()));
        return l->sizeHint();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return QSize();
        if (text)
            *text = b->text();
        if (qobject_cast<const QPushButton*>(b) || qobject_cast<const QToolButton*>(b))
            return buttonNeed(b);
        // Radio and check boxes: the indicator, the gap, then the text.
        const bool radio = qobject_cast<const QRadioButton*>(b);
        QStyle* st = b->style();
        const int indicator = st->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, b);
        const int gap = st->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        const QSize t = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
        return QSize(indicator + gap + t.width(), std::max(t.height(), indicator));
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return QSize();
        if (text)
            *text = g->title();
        const QFontMetrics fm = g->fontMetrics();
        return QSize(fm.horizontalAdvance(g->title() + QLatin1Char(' ')) + 2 * kButtonAir, fm.height());
    }
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->count() ? comboNeed(c, text) : QSize();
    if (auto* bar = qobject_cast<const QTabBar*>(w))
        return bar->count() ? tabsNeed(bar, text) : QSize();
    return QSize();
}

QList<TextCut> cutTexts(QWidget* root)
{
    QList<TextCut> cuts;
    forEachPart(root, [&](QWidget* w) {
        if (!w->isVisible())
            return;
        QString text;
        const QSize need = textNeed(w, &text);
        if (!need.isValid())
            return;
        QRect shown = shownRect(w, root);
        // The tabs share their tab widget's width; the bar itself is only as wide as they fit.
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()); tabs && qobject_cast<QTabBar*>(w))
            shown.setWidth(shownRect(tabs, root).width());
        if (shown.isEmpty())
            return;  // out of sight altogether (placed beyond the window's edge)
        if (need.width() > shown.width() || need.height() > shown.height())
            cuts << TextCut{w, text, need, shown.size()};
    });
    return cuts;
}

QString describeCut(const TextCut& cut)
{
    QStringList path;
    for (const QWidget* w = cut.widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !isInternal(w))
            path.prepend(w->objectName());
        if (w->isWindow())
            break;
    }
    const QString name = cut.widget ? QString::fromLatin1(cut.widget->metaObject()->className()) : QStringLiteral("?");
    return QStringLiteral("%1 (%2) '%3': needs %4x%5, has %6x%7")
        .arg(path.join(QLatin1Char('/')), name, cut.text)
        .arg(cut.need.width())
        .arg(cut.need.height())
        .arg(cut.have.width())
        .arg(cut.have.height());
}

QSizeF textScale(QWidget* root)
{
    qreal fx = 1.0;
    qreal fy = 1.0;
    forEachPart(root, [&](QWidget* w) {
        // Children of a layout get their places now, before the window is shown.
        if (w->layout() && !isInternal(w))
            w->layout()->activate();
        QString text;
        const QSize need = textNeed(w, &text);
        if (need.isValid() && text != w->objectName()) {  // a caption that is only its name is never shown
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()); tabs && qobject_cast<QTabBar*>(w)) {
                grow(fx, need.width(), tabs->width());
            } else {
                grow(fx, need.width(), w->width());
                grow(fy, need.height(), w->height());
            }
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // The pages sit below the tab row, which grows with the font alone.
            int bottom = 0;
            for (int i = 0; i < tabs->count(); ++i) {
                for (QObject* o : tabs->widget(i)->children()) {
                    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow())
                        bottom = std::max(bottom, c->geometry().bottom() + 1);
                }
            }
            const int frame = 2 * tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
            growShared(fy, tabs->tabBar()->sizeHint().height() + frame, bottom, tabs->height());
        }
        if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty() && !g->layout()) {
            // Hand-placed contents start below the title.
            int top = g->height();
            for (QObject* o : g->children()) {
                if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow())
                    top = std::min(top, c->y());
            }
            grow(fy, g->fontMetrics().height(), top);
        }
    });
    return QSizeF(fx, fy);
}

void scaleChildren(QWidget* root, const QSizeF& scale)
{
    if (scale == QSizeF(1, 1))
        return;
    forEachPart(root, [&](QWidget* w) {
        if (isInternal(w) || laidOut(w))
            return;
        const QRect g = w->geometry();
        const int left = scaled(g.x(), scale.width());
        const int top = scaled(g.y(), scale.height());
        // Edges, not sizes, are scaled, so controls that touch still touch.
        w->setGeometry(left, top, scaled(g.x() + g.width(), scale.width()) - left,
                       scaled(g.y() + g.height(), scale.height()) - top);
    });
}

} // namespace mx
