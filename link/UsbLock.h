#pragma once
// Only one running program may drive a box over USB. The lock is an
// exclusive flock on a file in the user's runtime directory, so the kernel
// frees it when the holder dies, however it dies. Each box has a lock of its
// own (boxLockName), so two programs may drive two boxes.
#include <QString>

namespace mx {

class UsbLock {
public:
    UsbLock() = default;
    ~UsbLock();
    UsbLock(const UsbLock&) = delete;
    UsbLock& operator=(const UsbLock&) = delete;

    // Takes the lock of `name` without waiting; false if another holder has it.
    bool tryAcquire(const QString& name);
    void release();
    bool held() const { return m_fd >= 0; }

    // The file that carries the lock of `name`. Only letters, digits, '.',
    // '_' and '-' of the name are used, so a name cannot point elsewhere.
    static QString lockPath(const QString& name);
    // The lock name of the box on the device node `devnode`: `name` (the
    // programs' common lock name) and the node's own name.
    static QString boxLockName(const QString& name, const QString& devnode);
    // Whether another holder has the lock of `name` now. Looks without
    // keeping it; a lock this object holds counts as held elsewhere too.
    static bool heldElsewhere(const QString& name);

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace mx
