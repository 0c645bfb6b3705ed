#pragma once
// Figures the benchmarks share: the raw round trip of one 512-byte command
// and its reply, measured on a plain socket next to the engine's figures.
#include <QElapsedTimer>
#include <QList>
#include <QTcpSocket>

#include <algorithm>

namespace mx::bench {

// Mean time of one 512-byte command and its 512-byte reply on a raw socket.
inline double rawRoundTripMs(quint16 port, int n)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000))
        return -1;
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray cmd(512, '\0');
    cmd[4] = char(0x1F);
    cmd[5] = char(0x60);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        s.write(cmd);
        s.flush();
        qint64 got = 0;
        while (got < 512 && s.waitForReadyRead(3000))
            got += s.read(512 - got).size();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6 / n;
    s.disconnectFromHost();
    return ms;
}

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace mx::bench
