/*
 * Keeps the simulator on its own thread and mirrors its command log and settings into copies that
 * any thread reads under the mutex. The simulator updates these copies directly as it takes each
 * command, and run() refreshes the settings copy after each call.
 */
#include "support/SimThread.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace mx {

SimThread::SimThread(const std::function<void(BoxSim&)>& setup) : m_store(std::make_unique<SettingsStore>())
{
    m_sim = new BoxSim;
    // The direct connection runs this on the simulator's thread as each command is taken. The
    // mutex guards against readers on the test's thread.
    QObject::connect(m_sim, &BoxSim::commandReceived, m_sim, [this](const QByteArray& command) {
        QMutexLocker lock(&m_mutex);
        m_received.append(command);
        *m_store = m_sim->store();
    }, Qt::DirectConnection);
    m_sim->moveToThread(&m_thread);
    // The simulator goes with its thread.
    QObject::connect(&m_thread, &QThread::finished, m_sim, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("boxsim"));
    m_thread.start();
    // Capturing `setup` by reference is sound because run() blocks until the call returns.
    // `m_port` is set before the constructor ends.
    run([this, &setup](BoxSim& sim) {
        if (setup)
            setup(sim);
        sim.listen(0);
        m_port = sim.port();
    });
}

SimThread::~SimThread()
{
    m_thread.quit();
    m_thread.wait();
}

void SimThread::run(const std::function<void(BoxSim&)>& fn)
{
    BoxSim* sim = m_sim;
    auto call = [this, sim, &fn] {
        fn(*sim);
        snapshotStore();
    };
    // A blocking queued call to the calling thread's own object would deadlock, so on the
    // simulator's thread the call runs directly.
    if (QThread::currentThread() == &m_thread)
        call();
    else
        QMetaObject::invokeMethod(sim, call, Qt::BlockingQueuedConnection);
}

void SimThread::snapshotStore()
{
    // Runs on the simulator's thread.
    QMutexLocker lock(&m_mutex);
    *m_store = m_sim->store();
}

QList<QByteArray> SimThread::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

int SimThread::receivedCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_received.size());
}

QList<QByteArray> SimThread::receivedWithCode(uint32_t code) const
{
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> out;
    for (const QByteArray& c : m_received)
        if (c.size() >= 8 && rd32(reinterpret_cast<const uint8_t*>(c.constData()) + 4) == code)
            out.append(c);
    return out;
}

SettingsStore SimThread::store() const
{
    QMutexLocker lock(&m_mutex);
    return *m_store;
}

void SimThread::clearLog()
{
    // The simulator's log is cleared on its thread first, then the mirrored copy.
    run([](BoxSim& sim) { sim.clearLog(); });
    QMutexLocker lock(&m_mutex);
    m_received.clear();
}

} // namespace mx
