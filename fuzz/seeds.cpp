// Writes the seed corpus of the fuzz targets from real material: the replies
// the simulated box gives to the read-out's requests, the settings files of
// its models, dialogues with it in the replies target's input form, and
// firmware images of every form. usage: fuzz_seeds CORPUS_DIR (one folder
// per target below it)
#include "model/SettingsFile.h"
#include "protocol/Codes.h"
#include "tests/support/FirmwareImages.h"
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

// The replies target's header: kind selector and link (byte a), flags (bit 0
// "Check Only", bits 1..3 commands answered at once, bits 4..7 channel
// mask), the box's model, then where the dialogue starts (how, arg).
QByteArray header(uint8_t a, uint8_t flags, uint8_t model, uint8_t how, uint8_t arg)
{
    return QByteArray(1, char(a)) + char(flags) + char(model) + char(how) + char(arg);
}

// Operation 0 n times: the box answers the last command.
QByteArray answers(int n)
{
    return QByteArray(n, '\0');
}

void writeDialogues(const QString& root, uint8_t model, const QByteArray& readOut, int& written)
{
    const QString dir = root + QStringLiteral("/fuzz_replies");
    const QString tag = QStringLiteral("model-%1").arg(model, 2, 16, QLatin1Char('0'));
    // The read-out after connecting, over TCP and USB, the box answering each command.
    written += write(dir, tag + QStringLiteral("-readout-tcp"), header(0, 0, model, 0, 0) + answers(40));
    written += write(dir, tag + QStringLiteral("-readout-usb"), header(0x04, 0, model, 0, 0) + answers(40));
    // The same replies handed over as raw 512-byte blocks (operation 3 with
    // bit 6: the link's reply size), in every step from the identity on.
    QByteArray raw = header(0, 0, model, 0, 0);
    for (int at = 0; at + 512 <= readOut.size(); at += 512)
        raw += char(0x43) + readOut.mid(at, 512);
    written += write(dir, tag + QStringLiteral("-raw"), raw);
    // Upload, profile load, reset, page entries, window selection, with a message box open.
    written += write(dir, tag + QStringLiteral("-upload"), header(0x20, 0, model, 3, 0) + answers(60));
    written += write(dir, tag + QStringLiteral("-profile"), header(0, 0, model, 4, 2) + answers(40));
    written += write(dir, tag + QStringLiteral("-reset"), header(0x40, 0, model, 5, 1) + answers(40));
    written += write(dir, tag + QStringLiteral("-warp"), header(0, 0, model, 8, 0) + answers(20));
    written += write(dir, tag + QStringLiteral("-rawgrid"), header(0, 0, model, 8, 0x10) + answers(20));
    written += write(dir, tag + QStringLiteral("-blend"), header(0, 0, model, 9, 0x10) + answers(20));
    written += write(dir, tag + QStringLiteral("-select"), header(0x40, 0, model, 10, 1) + answers(10));
    // A silent box: bounds run out, polls go unanswered, then it answers again.
    written += write(dir, tag + QStringLiteral("-silent"),
                     header(0x20, 0, model, 0, 0) + QByteArray("\x0c\x05\x0c\x00\x05\x00\x00", 7));
}

void writeFirmwareDialogues(const QString& root, int& written)
{
    const QString dir = root + QStringLiteral("/fuzz_replies");
    // Firmware files of the harness: 0 loader, 1 combined, 2 standard, 3 large.
    for (int file = 0; file < 4; ++file) {
        for (uint8_t a : {uint8_t(0x00), uint8_t(0x02), uint8_t(0x03), uint8_t(0x80)}) {
            // Kind 0 over TCP, kind 1 (USB), kind 3; the channel mask 0x05.
            QByteArray in = header(a, 0x50, 0x14, 6, uint8_t(file)) + answers(24);
            written += write(dir, QStringLiteral("firmware-%1-%2").arg(file).arg(a, 2, 16, QLatin1Char('0')), in);
        }
    }
    // The K306: identity, status, a panel command.
    written += write(dir, QStringLiteral("k306-connect"), header(0x03, 0, 0x14, 0, 0) + answers(6));
    written += write(dir, QStringLiteral("k306-panel"), header(0x03, 0, 0x14, 7, 5) + answers(3));
}

void writeFirmwareFiles(const QString& root, int& written)
{
    using mx::test::firmwareBytes;
    const QString dir = root + QStringLiteral("/fuzz_firmware_file");
    // Byte 0: the size (bit 4 and an index of the harness's table, or the
    // input's own size), bit 5 the bounded read of a real file; byte 1 the kind.
    auto one = [&](const QString& name, uint8_t how, int kind, const QByteArray& body) {
        written += write(dir, name, QByteArray(1, char(how)) + char(kind) + body);
    };
    one(QStringLiteral("loader"), 0x20, 0, firmwareBytes(700, true));
    one(QStringLiteral("loader-kind1"), 0x00, 1, firmwareBytes(700, true));
    one(QStringLiteral("combined"), 0x20, 0, firmwareBytes(1500, false, 600));
    one(QStringLiteral("combined-kind2"), 0x00, 2, firmwareBytes(1500, false, 600));
    one(QStringLiteral("combined-bad-length"), 0x00, 0, firmwareBytes(1500, false, 1484));
    one(QStringLiteral("short"), 0x00, 3, firmwareBytes(100));
    for (int pick = 0; pick < 5; ++pick)
        one(QStringLiteral("table-%1").arg(pick), uint8_t(0x10 | pick), pick & 3,
            QByteArray("\xA5\x5A", 2) + firmwareBytes(64, pick == 0, pick == 2 ? 40 : -1));
    // One byte past the read bound, read from a real (sparse) file.
    one(QStringLiteral("past-bound"), 0x35, 3, QByteArray("\xA5\x5A", 2) + firmwareBytes(32));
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
        // The connected load: header of the replies target, then one byte
        // (bits 2..7: replies the box gives at once), then the file.
        const QByteArray load = QByteArray(1, '\0') + char(0) + char(flags) + char(0xFC);
        written += write(root + QStringLiteral("/fuzz_settings_load"), tag + QStringLiteral("-v7"), load + file);
        for (int version : {3, 4, 6}) {
            QByteArray old = file.left(mx::requiredSettingsFileSize(version));
            old[4] = char(version >> 8);
            old[5] = char(version);
            written += write(root + QStringLiteral("/fuzz_settings_file"), tag + QStringLiteral("-v%1").arg(version), old);
            written += write(root + QStringLiteral("/fuzz_settings_load"), tag + QStringLiteral("-v%1").arg(version),
                             load + old);
        }
        // Offline, and through the bounded reader of a real file.
        written += write(root + QStringLiteral("/fuzz_settings_load"), tag + QStringLiteral("-offline"),
                         QByteArray(1, '\0') + char(0) + char(flags) + char(0x02) + file);
        written += write(root + QStringLiteral("/fuzz_settings_load"), tag + QStringLiteral("-read"),
                         QByteArray(1, '\0') + char(0) + char(flags) + char(0x81) + file);
        writeDialogues(root, flags, stream, written);
    }
    writeFirmwareDialogues(root, written);
    writeFirmwareFiles(root, written);
    std::printf("%d seed files in %s\n", written, qPrintable(root));
    return written > 0 ? 0 : 1;
}
