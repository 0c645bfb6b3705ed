#pragma once
// Simulated boxes as programs of their own, each on an address of its own
// in 127.0.0.0/8 and all on one port, each writing its log: what a scan or a
// list of boxes meets on a real network, on this machine only.
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace mx::test {

inline QString binPath(const char* name)
{
    return QString::fromLocal8Bit(qgetenv("MORVEX_BIN_DIR")) + QLatin1Char('/') + QLatin1String(name);
}

class BoxProcesses {
public:
    ~BoxProcesses() { stopAll(); }

    // Starts a box on `address` with `args`; the first one picks the port all share.
    bool start(const QString& address, const QStringList& args = {})
    {
        auto b = std::make_unique<Box>(Box{address, m_dir.filePath(address + QStringLiteral(".log")), std::make_unique<QProcess>()});
        QProcess* p = b->process.get();
        m_boxes.push_back(std::move(b));
        p->start(binPath("morvex-boxsim"),
                 QStringList{"--bind", address, "--port", QString::number(m_port), "--log", m_boxes.back()->log} + args);
        if (!p->waitForStarted(5000) || !p->waitForReadyRead(10000))
            return false;
        const QByteArray line = p->readLine();
        if (!line.startsWith("morvex-boxsim listening on " + address.toLatin1() + ':'))
            return false;
        if (m_port == 0)
            m_port = quint16(line.mid(line.lastIndexOf(':') + 1).trimmed().toUInt());
        return m_port != 0;
    }

    void stopAll()
    {
        for (auto& b : m_boxes) {
            b->process->terminate();
            b->process->waitForFinished(3000);
        }
        m_boxes.clear();
    }

    quint16 port() const { return m_port; }
    QString dir() const { return m_dir.path(); }

    QString logOf(const QString& address) const
    {
        for (const auto& b : m_boxes)
            if (b->address == address) {
                QFile f(b->log);
                return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            }
        return QString();
    }

    // A hosts file with ADDR:PORT of each address.
    QString hostsFile(const QStringList& addresses) const
    {
        const QString path = m_dir.filePath(QStringLiteral("hosts.txt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        for (const QString& a : addresses)
            f.write(QStringLiteral("%1:%2\n").arg(a).arg(m_port).toUtf8());
        return path;
    }

private:
    struct Box {
        QString address;
        QString log;
        std::unique_ptr<QProcess> process;
    };
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<Box>> m_boxes;
    quint16 m_port = 0;
};

} // namespace mx::test
