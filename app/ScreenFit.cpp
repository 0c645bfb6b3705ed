/*
 * Fits the window to the screen it opens on. Pure functions work out its size and top-left corner
 * inside the screen's free area. scrollContents moves the window's children into one content
 * widget inside a scroll area, and a small event filter keeps that area over the whole window.
 */
#include "app/ScreenFit.h"

#include <QEvent>
#include <QScrollArea>

#include <algorithm>

namespace mx {

QSize sizeOnScreen(const QSize& wanted, const QRect& available)
{
    // An invalid area leaves the wanted size and place as they are.
    if (!available.isValid())
        return wanted;
    return wanted.boundedTo(available.size());
}

QPoint placeOnScreen(const QSize& outer, const QRect& available, const std::optional<QPoint>& wanted)
{
    if (!available.isValid())
        return wanted.value_or(QPoint(0, 0));
    // For example, an area of (0,0) 1920x1040 and a window of 858x600 give a centred corner of
    // (531,220).
    const QPoint centred(available.left() + (available.width() - outer.width()) / 2,
                         available.top() + (available.height() - outer.height()) / 2);
    const QPoint start = wanted.value_or(centred);
    // Right and bottom edges first, so a window larger than the area keeps its top-left corner in view.
    const int x = std::max(available.left(), std::min(start.x(), available.left() + available.width() - outer.width()));
    // With the same area, a wanted y of 900 for a 600-high window becomes min(900, 440) = 440.
    const int y = std::max(available.top(), std::min(start.y(), available.top() + available.height() - outer.height()));
    return QPoint(x, y);
}

namespace {

// Keeps the scroll area over the whole window.
class FillWindow : public QObject {
public:
    FillWindow(QWidget* window, QScrollArea* area) : QObject(area), m_area(area)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Both events fit the area to the window's whole rect. Returning false lets the window
        // still handle each event itself.
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            m_area->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QScrollArea* m_area;
};

} // namespace

QWidget* scrollContents(QWidget* window)
{
    auto* content = new QWidget(window);
    content->setObjectName(QStringLiteral("WindowContents"));
    const QObjectList children = window->children();
    // The list is a copy taken before the loop, since reparenting changes window->children() while
    // it runs.
    for (QObject* o : children) {
        auto* w = qobject_cast<QWidget*>(o);
        // Skips the content widget itself, which is now a child too, and child top-level windows
        // such as dialogs.
        if (!w || w == content || w->isWindow())
            continue;
        // setParent hides a widget, so its visibility is read first and set again afterwards. Its
        // geometry is kept, so it sits at the same place inside the content.
        const bool hidden = w->isHidden();
        const QRect at = w->geometry();
        w->setParent(content);
        w->setGeometry(at);
        w->setVisible(!hidden);
    }
    content->resize(window->size());
    auto* area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("WindowScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    // The content keeps the size the caller gives it, so scroll bars appear only when the window
    // is smaller.
    area->setWidgetResizable(false);
    area->setWidget(content);
    area->setGeometry(window->rect());
    // Lowered beneath the window's other direct children, so they stay drawn above the scrolled
    // content.
    area->lower();
    // The filter is a child of the area and is deleted with it.
    new FillWindow(window, area);
    return content;
}

} // namespace mx
