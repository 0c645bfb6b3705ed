#pragma once
// Runs a BoxSim on a thread of its own, so the simulated box keeps answering
// while the test's thread sits in a nested event loop or a blocking wait.
// Every member may be called from any thread; run() executes directly when
// it is already on the simulator's thread.
#include "tools/boxsim/BoxSim.h"

#include <QList>
#include <QMutex>
#include <QThread>

#include <functional>
#include <memory>

namespace mx {

class SimThread {
public:
    // Starts the thread, creates the simulator there, runs `setup` on it and
    // listens on an ephemeral port of 127.0.0.1.
    explicit SimThread(const std::function<void(BoxSim&)>& setup = {});
    ~SimThread();
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    quint16 port() const { return m_port; }

    // Executes fn on the simulator's thread and waits for it to return.
    void run(const std::function<void(BoxSim&)>& fn);

    // Snapshots, taken under a lock; they follow every command the simulator
    // has applied and every run().
    QList<QByteArray> received() const;
    int receivedCount() const;
    QList<QByteArray> receivedWithCode(uint32_t code) const;
    SettingsStore store() const;
    void clearLog();

private:
    void snapshotStore();

    QThread m_thread;
    BoxSim* m_sim = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<QByteArray> m_received;
    std::unique_ptr<SettingsStore> m_store;
};

} // namespace mx
