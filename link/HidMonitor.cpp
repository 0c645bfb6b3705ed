/*
 * Watches udev's netlink monitor for hidraw devices and turns each add or remove event into the
 * added or removed signal, carrying the device node path. The constructor builds the udev context,
 * the monitor with its subsystem filter, and a socket notifier, in that order, and stops at the
 * first failure; without a notifier no event is ever read. The destructor releases them in reverse
 * order.
 */
#include "link/HidMonitor.h"

#include <QSocketNotifier>

#include <cstring>
#include <libudev.h>

namespace mx {

HidMonitor::HidMonitor(QObject* parent) : QObject(parent)
{
    m_udev = ::udev_new();
    if (!m_udev)
        return;
    m_monitor = ::udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || ::udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
        ::udev_monitor_enable_receiving(m_monitor) < 0) {
        // The monitor is released here and the pointer cleared, so the destructor does not release
        // it a second time.
        if (m_monitor)
            ::udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return;
    }
    const int fd = ::udev_monitor_get_fd(m_monitor);
    if (fd < 0)
        return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HidMonitor::readEvents);
}

HidMonitor::~HidMonitor()
{
    delete m_notifier;
    if (m_monitor)
        ::udev_monitor_unref(m_monitor);
    if (m_udev)
        ::udev_unref(m_udev);
}

void HidMonitor::readEvents()
{
    // The monitor socket does not block: take every event that is queued.
    while (udev_device* dev = ::udev_monitor_receive_device(m_monitor)) {
        const char* action = ::udev_device_get_action(dev);
        const char* node = ::udev_device_get_devnode(dev);
        // The node text is copied before the device is unreferenced, because the strings belong to
        // the device.
        const QString devnode = node ? QString::fromLocal8Bit(node) : QString();
        const bool add = action && std::strcmp(action, "add") == 0;
        const bool remove = action && std::strcmp(action, "remove") == 0;
        ::udev_device_unref(dev);
        if (devnode.isEmpty())
            continue;
        if (add)
            emit added(devnode);
        else if (remove)
            emit removed(devnode);
    }
}

} // namespace mx
