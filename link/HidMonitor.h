#pragma once
// Tells when hidraw device nodes appear or go away, from the udev monitor,
// without polling. Where udev is not available it simply stays silent.
#include <QObject>
#include <QString>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace mx {

class HidMonitor : public QObject {
    Q_OBJECT
public:
    explicit HidMonitor(QObject* parent = nullptr);
    ~HidMonitor() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void added(const QString& devnode);
    void removed(const QString& devnode);

private:
    void readEvents();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace mx
