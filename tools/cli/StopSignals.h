#pragma once
// SIGTERM, SIGINT and SIGHUP (a supervisor, Ctrl+C, a closed terminal),
// taken in the event loop while an object of this class lives: the handler
// only writes the signal's number into a pipe, and the callback runs on the
// event loop, where it may do anything. Without such an object the signals
// keep the system's default and end the tool at once.
#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>

namespace mx::cli {

class StopSignals {
public:
    explicit StopSignals(std::function<void(int)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal taken, 0 while none came.
    int received() const { return m_received; }
    // Ends the program by `sig` as the system would have (after the
    // caller has tidied up and flushed what it printed).
    [[noreturn]] static void endBy(int sig);

private:
    static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
    std::function<void(int)> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_old[3] = {};
    int m_received = 0;
};

} // namespace mx::cli
