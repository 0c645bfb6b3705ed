#pragma once
// Programs the benchmark table starts on their own (the window, the bare
// reference window, the simulated box): started with fork/exec so that the
// time from exec and the peak memory of the child (wait4) are the child's
// alone, and read from /proc while they run.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace mx::bench {

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts program with args; env holds NAME=VALUE entries added to (or
    // replacing those of) this process's environment. Standard error goes
    // to /dev/null unless keepStderr.
    bool start(const QByteArray& program, const QList<QByteArray>& args, const QList<QByteArray>& env,
               bool keepStderr = false)
    {
        // Everything exec needs is built before the fork: the child only
        // calls async-signal-safe functions.
        QList<QByteArray> envStrings;
        for (char** e = environ; *e; ++e) {
            const QByteArray entry(*e);
            const QByteArray name = entry.left(entry.indexOf('=') + 1);
            bool replaced = false;
            for (const QByteArray& x : env)
                replaced = replaced || x.startsWith(name);
            if (!replaced)
                envStrings << entry;
        }
        envStrings << env;
        QList<QByteArray> argStrings = QList<QByteArray>{program} + args;
        std::vector<char*> argv, envp;
        for (QByteArray& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_started = std::chrono::steady_clock::now();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], 1);
            if (!keepStderr && devNull >= 0)
                ::dup2(devNull, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        if (devNull >= 0)
            ::close(devNull);
        if (m_pid < 0) {
            ::close(pipeFds[0]);
            return false;
        }
        m_out = pipeFds[0];
        return true;
    }

    pid_t pid() const { return m_pid; }
    // Milliseconds since just before the fork.
    double sinceStartMs() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started).count();
    }

    // The next line the child writes to standard output (without the line
    // end), or an empty array when it ends or timeoutMs pass first.
    QByteArray readLine(int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int nl = m_buffer.indexOf('\n');
            if (nl >= 0) {
                const QByteArray line = m_buffer.left(nl);
                m_buffer.remove(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (m_out < 0 || left.count() <= 0)
                return {};
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0) {
                ::close(m_out);
                m_out = -1;
                continue;
            }
            m_buffer.append(chunk, int(got));
        }
    }

    // Reads lines until one starts with prefix; that line, or empty.
    QByteArray waitForLine(const QByteArray& prefix, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
            const QByteArray line = readLine(std::max(1, left));
            if (line.startsWith(prefix))
                return line;
            if (line.isEmpty() && m_out < 0)
                return {};
        }
        return {};
    }

    // Waits up to timeoutMs for the child to end by itself, then ends it
    // (SIGTERM, SIGKILL a second later). Returns the child's peak resident
    // memory in KiB (0 when it was not running).
    long stop(int timeoutMs = 0)
    {
        if (m_pid <= 0)
            return 0;
        rusage ru{};
        int status = 0;
        const auto t0 = std::chrono::steady_clock::now();
        bool termSent = false;
        for (;;) {
            const pid_t r = ::wait4(m_pid, &status, WNOHANG, &ru);
            if (r == m_pid || r < 0)
                break;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (ms >= timeoutMs && !termSent) {
                ::kill(m_pid, SIGTERM);
                termSent = true;
            } else if (ms >= timeoutMs + 1000) {
                ::kill(m_pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
        m_exitedByItself = !termSent && WIFEXITED(status);
        return ru.ru_maxrss;
    }
    bool exitedByItself() const { return m_exitedByItself; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    QByteArray m_buffer;
    std::chrono::steady_clock::time_point m_started;
    bool m_exitedByItself = false;
};

// CPU time of a running process in seconds, all its threads: from
// /proc/PID/stat (utime + stime, in clock ticks) and, finer, from the
// scheduler's per-thread run time (/proc/PID/task/*/schedstat, ns).
struct CpuTimes {
    double statSeconds = -1, schedSeconds = -1;
};

inline CpuTimes cpuTimes(pid_t pid)
{
    CpuTimes c;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        // Fields after the command name, which may hold spaces: state is
        // field 3, utime 14 and stime 15.
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            c.statSeconds = double(f[11].toLongLong() + f[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double ns = 0;
    bool any = false;
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t + QStringLiteral("/schedstat")));
        if (f.open(QIODevice::ReadOnly)) {
            ns += f.readAll().split(' ').value(0).toDouble();
            any = true;
        }
    }
    if (any)
        c.schedSeconds = ns / 1e9;
    return c;
}

// A "Vm...:" figure of /proc/PID/status in KiB (VmHWM: the peak so far), or -1.
inline long procStatusKiB(pid_t pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace mx::bench
