/*
 * Catches stop signals with a pipe: the handler writes the signal number into it, and a socket
 * notifier on its read end calls the callback from the event loop.
 */
#include "tools/cli/StopSignals.h"

#include "model/LogFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace mx::cli {

namespace {

// Created once and kept open for the life of the process, so later objects reuse it.
int g_stopPipe[2] = {-1, -1};

void onStopSignal(int sig)
{
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &c, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : m_onStop(std::move(onStop))
{
    // If the pipe cannot be made, no handler is installed and the signals keep the default; the
    // destructor sees the missing notifier and restores nothing.
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char c = 0;
        // The non-blocking read end is drained completely; m_received keeps only the first signal,
        // but the callback runs for each one.
        while (::read(g_stopPipe[0], &c, 1) == 1) {
            if (!m_received)
                m_received = int(c);
            m_onStop(int(c));
        }
    });
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &sa, &m_old[i]);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &m_old[i], nullptr);
}

void StopSignals::endBy(int sig)
{
    // What the log still holds goes to disk first (bounded).
    if (LogFile* log = programLog()) {
        log->append(QStringLiteral("ended by signal %1").arg(sig));
        log->flush(1000);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    std::_Exit(128 + sig);  // a signal that is blocked still ends the tool
}

} // namespace mx::cli
