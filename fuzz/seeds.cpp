// Writes the seed corpus of the fuzz targets from real material: the replies
// the simulated box gives to the read-out's requests, and the settings files
// of its models. usage: fuzz_seeds CORPUS_DIR (one folder per target below it)
#include "model/SettingsFile.h"
#include "protocol/Codes.h"
#include "tools/boxsim/BoxSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool write(const QString& dir, const QString& name, const QByteArray& data)
{
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray command(uint32_t code, uint8_t b8 = 0)
{
    QByteArray c(mx::kTcpPacketSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(c.data());
    p[4] = uint8_t(code), p[5] = uint8_t(code >> 8), p[6] = uint8_t(code >> 16), p[7] = uint8_t(code >> 24);
    p[8] = b8;
    return c;
}

// The framer's operations: feed n bytes (n - 1 a multiple of 16, at most
// 1009) or pause.
void feed(QByteArray& ops, const QByteArray& bytes, int chunk)
{
    for (int at = 0; at < bytes.size();) {
        const int n = qMin(chunk, int(bytes.size()) - at);
        const int units = qMin((n - 1) / 16, 63);
        const int take = units * 16 + 1;
        ops.append(char(units << 2));
        ops.append(bytes.mid(at, take));
        at += take;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    int written = 0;

    const uint8_t models[] = {0x14, 0x22, 0x41, 0x84, 0x11};
    for (uint8_t flags : models) {
        mx::BoxSim box;
        box.setRecording(false);
        box.setPatternFill(true);
        box.setModelFlags(flags);
        QByteArray stream;
        const uint32_t reads[] = {mx::cmd::Identify, mx::cmd::ReadIdentity, mx::cmd::ReadStatus, mx::cmd::ReadPicture,
                                  mx::cmd::ReadWall, mx::cmd::ReadPip, mx::cmd::ReadEdid, mx::cmd::StatusPoll};
        for (uint32_t code : reads)
            for (const QByteArray& r : box.respond(command(code)))
                stream += r;
        const QString tag = QStringLiteral("model-%1").arg(flags, 2, 16, QLatin1Char('0'));
        written += write(root + QStringLiteral("/replies"), tag, stream);

        QByteArray ops;
        feed(ops, stream.left(3 * 512), 1009);
        ops.append(char(3));
        feed(ops, stream.mid(3 * 512, 700), 97);  // a reply and a half, in small reads
        ops.append(char(3));
        feed(ops, QByteArray(300, '\x5a') + stream.mid(512, 1024), 257);  // junk, then replies
        written += write(root + QStringLiteral("/fuzz_framer"), tag, ops);

        QByteArray file = mx::settingsFileImage(box.store());
        written += write(root + QStringLiteral("/fuzz_settings_file"), tag + QStringLiteral("-v7"), file);
        for (int version : {3, 4, 6}) {
            QByteArray old = file.left(mx::requiredSettingsFileSize(version));
            old[4] = char(version >> 8);
            old[5] = char(version);
            written += write(root + QStringLiteral("/fuzz_settings_file"), tag + QStringLiteral("-v%1").arg(version), old);
        }
    }
    std::printf("%d seed files in %s\n", written, qPrintable(root));
    return written > 0 ? 0 : 1;
}
