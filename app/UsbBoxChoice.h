#pragma once
// Which box on USB the window drives, and that box's lock: the box chosen
// last while it is plugged in, else the first box no other program drives.
// Each box has a lock of its own, so two windows may drive two boxes while
// two programs never drive one. Follows hot-plug through refresh(). While
// more than one box is plugged in, a drop-down beside "USB" lists them
// (model and node) and lets the user choose.
#include "protocol/UsbBoxes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QMenu;
class QToolButton;
class QWidget;

namespace mx {

class Session;
class UsbLock;

class UsbBoxChoice : public QObject {
    Q_OBJECT
public:
    explicit UsbBoxChoice(QObject* parent = nullptr);
    ~UsbBoxChoice() override;

    // Looks at the boxes on USB again and holds the lock of the box to
    // drive. `open`: the node a link has open, which stays the box while it
    // is there. False when boxes are there but another program drives each.
    bool refresh(const QString& open = QString());
    // Lets the box go (Ethernet chosen).
    void release();

    // The box held, or empty when none is.
    QString path() const { return m_path; }
    uint16_t productId() const { return m_productId; }
    const QList<UsbBox>& boxes() const { return m_boxes; }
    // Boxes are on USB, but another program drives every one of them.
    bool allHeld() const { return m_path.isEmpty() && !m_boxes.isEmpty(); }

    // The box the user chose (remembered between runs): taken when it is
    // plugged in and free. False when another program drives it.
    bool choose(const QString& path);
    QString preferred() const { return m_preferred; }
    void setPreferred(const QString& path) { m_preferred = path; }

    // Puts the choice beside `usb` (before it, in its group). While the
    // choice shows, `shrink` (the address field, unused with USB) gives up
    // the room and `shift` (the control between them) moves into it. The
    // choice is shown while USB is chosen and more than one box is there,
    // and greyed while `session` has a link up.
    void attach(QAbstractButton* usb, QWidget* shrink, QWidget* shift, const Session* session);
    // The drop-down (after attach), for the window's Tab order.
    QWidget* button() const;

    // Where the boxes come from (the system's list; tests give their own).
    std::function<QList<UsbBox>()> lister = usbBoxes;

signals:
    // The boxes were looked at again (the box held may be another, or none).
    void changed();
    // The user chose the box on `path` in the drop-down and it is held now.
    void picked(const QString& path);
    // The user chose a box another program drives; the box held stays.
    void refusedElsewhere();

private:
    bool take(const UsbBox& box);
    void updateButton();
    void fillMenu();

    QPointer<QAbstractButton> m_usb;
    QPointer<QWidget> m_shrink;
    QPointer<QWidget> m_shift;
    bool m_roomMade = false;  // the controls before the choice have made room for it
    const Session* m_session = nullptr;
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;

    std::unique_ptr<UsbLock> m_lock;
    QList<UsbBox> m_boxes;
    QString m_path;
    uint16_t m_productId = 0;
    QString m_preferred;
};

} // namespace mx
