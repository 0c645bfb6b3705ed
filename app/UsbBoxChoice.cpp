/*
 * Keeps one USB box locked for this window and offers a drop-down to switch between boxes.
 * refresh() and choose() read the box list again through lister, then take() tries each
 * candidate's lock and replaces the held lock only once a new one is acquired. updateButton() and
 * fillMenu() do nothing until attach() has made the button and menu. After that they run again on
 * every changed(), every toggle of the USB button, and every connect or link close. A menu pick is
 * queued, goes through choose(), and ends in picked or refusedElsewhere.
 */
#include "app/UsbBoxChoice.h"

#include "link/UsbLock.h"
#include "protocol/Session.h"
#include "ui/GreyReason.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace mx {

UsbBoxChoice::UsbBoxChoice(QObject* parent) : QObject(parent), m_lock(std::make_unique<UsbLock>()) {}

UsbBoxChoice::~UsbBoxChoice() = default;

bool UsbBoxChoice::take(const UsbBox& box)
{
    // Asking for the box already held succeeds without a second lock, so a refresh keeps its box.
    if (m_lock->held() && m_path == box.path)
        return true;
    // Seen held a moment ago, or taken by another program since. The box
    // held so far stays held until the new one is.
    auto lock = std::make_unique<UsbLock>();
    if (box.held || !lock->tryAcquire(usbBoxLockName(box.path)))
        return false;
    m_lock = std::move(lock);
    m_path = box.path;
    m_productId = box.productId;
    return true;
}

bool UsbBoxChoice::refresh(const QString& open)
{
    m_boxes = lister();
    // The box held, then the one a link has open, then the one chosen last,
    // then any box no other program drives.
    QList<const UsbBox*> order;
    // Example: with m_path "A", open empty, m_preferred "B" and boxes B, C, A, the order is A, B,
    // C. Empty wants are skipped, and contains() lists a box once even when two wants name it.
    for (const QString& want : {m_path, open, m_preferred})
        for (const UsbBox& b : m_boxes)
            if (!want.isEmpty() && b.path == want && !order.contains(&b))
                order << &b;
    for (const UsbBox& b : m_boxes)
        if (!order.contains(&b))
            order << &b;
    bool taken = false;
    // The assignment inside the condition stops at the first box whose lock is taken.
    for (const UsbBox* b : order)
        if ((taken = take(*b)))
            break;
    // No box could be taken, so the one held so far is let go: path() becomes empty and allHeld()
    // is true when boxes exist.
    if (!taken)
        release();
    emit changed();
    // No boxes plugged in counts as success; false means only that every box present is driven
    // elsewhere.
    return taken || m_boxes.isEmpty();
}

bool UsbBoxChoice::choose(const QString& path)
{
    m_boxes = lister();
    for (const UsbBox& b : m_boxes)
        if (b.path == path) {
            if (!take(b)) {
                emit changed();
                return false;
            }
            m_preferred = path;
            emit changed();
            return true;
        }
    // A path not among the boxes gives false without emitting changed or touching m_preferred.
    return false;
}

void UsbBoxChoice::release()
{
    m_lock->release();
    m_path.clear();
    m_productId = 0;
}

namespace {
constexpr int kChoiceWidth = 22;
}

void UsbBoxChoice::attach(QAbstractButton* usb, QWidget* shrink, QWidget* shift, const Session* session)
{
    m_usb = usb;
    m_shrink = shrink;
    m_shift = shift;
    m_session = session;
    m_button = new QToolButton(usb->parentWidget());
    m_button->setObjectName(QStringLiteral("UsbBoxChoice"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setPopupMode(QToolButton::InstantPopup);
    // Sits left of the USB button with a 2-pixel gap, one pixel taller above and below.
    m_button->setGeometry(usb->x() - kChoiceWidth - 2, usb->y() - 1, kChoiceWidth, usb->height() + 2);
    m_menu = new QMenu(m_button);
    m_menu->setObjectName(QStringLiteral("UsbBoxMenu"));
    m_button->setMenu(m_menu);
    m_button->hide();
    connect(m_menu, &QMenu::aboutToShow, this, &UsbBoxChoice::fillMenu);
    connect(usb, &QAbstractButton::toggled, this, &UsbBoxChoice::updateButton);
    connect(this, &UsbBoxChoice::changed, this, &UsbBoxChoice::updateButton);
    connect(session, &Session::connected, this, &UsbBoxChoice::updateButton);
    connect(session, &Session::linkClosed, this, &UsbBoxChoice::updateButton);
    fillMenu();
}

QWidget* UsbBoxChoice::button() const
{
    return m_button;
}

void UsbBoxChoice::updateButton()
{
    if (!m_button || !m_usb)
        return;
    const bool shown = m_usb->isChecked() && m_boxes.size() > 1;
    if (shown != m_roomMade) {
        // The room is the choice's as the window shows it now (the window
        // grows its controls with a larger font after they were placed).
        const int room = (m_button->width() + 4) * (shown ? 1 : -1);
        if (m_shrink)
            m_shrink->resize(m_shrink->width() - room, m_shrink->height());
        if (m_shift)
            m_shift->move(m_shift->x() - room, m_shift->y());
        m_roomMade = shown;
    }
    m_button->setVisible(shown);
    const bool linked = m_session && m_session->linkUp();
    setEnabledWhy(m_button, !linked, QStringLiteral("connected: disconnect first to choose another box"));
    QString held;
    for (const UsbBox& b : m_boxes)
        if (b.path == m_path)
            held = b.label();
    m_button->setToolTip(held.isEmpty() ? QStringLiteral("The boxes on USB: choose the one to connect to")
                                        : QStringLiteral("The box on USB: %1; the arrow lists every box plugged in").arg(held));
    fillMenu();
}

void UsbBoxChoice::fillMenu()
{
    if (!m_menu)
        return;
    m_menu->clear();
    for (UsbBox& b : m_boxes) {
        // The held box keeps its flag; the others are asked again each time the menu fills.
        if (b.path != m_path)  // as it is now, not as when the boxes were looked at
            b.held = UsbLock::heldElsewhere(usbBoxLockName(b.path));
        const bool mine = b.path == m_path;
        QAction* a = m_menu->addAction(b.held && !mine ? b.label() + QStringLiteral(": used by another program")
                                                        : b.label());
        a->setCheckable(true);
        a->setChecked(mine);
        a->setData(b.path);
        // Queued: the menu is filled again meanwhile, which deletes this action.
        connect(a, &QAction::triggered, this, [this, path = b.path] {
            QMetaObject::invokeMethod(this, [this, path] {
                // Picking the box already held does nothing and emits no signal.
                if (path == m_path)
                    return;
                if (choose(path))
                    emit picked(path);
                else
                    emit refusedElsewhere();
            }, Qt::QueuedConnection);
        });
    }
}

} // namespace mx
