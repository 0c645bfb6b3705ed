#pragma once
// Reading a file the user chose without trusting it: only regular files are
// opened (a FIFO, device or directory would block or never end), a file past
// its size limit is refused without being read, and at most a given number
// of bytes is ever read. Used for settings and firmware files alike.
#include <QByteArray>
#include <QString>

namespace mx {

struct BoundedRead {
    enum Status { Ok, Missing, NotRegular, TooLarge, Unreadable };
    Status status = Unreadable;
    QByteArray data;    // the first min(size, readLimit) bytes
    qint64 size = 0;    // the file's whole size
    QString reason;     // the system's words for Missing / Unreadable
    bool ok() const { return status == Ok; }
};

BoundedRead readBoundedFile(const QString& path, qint64 sizeLimit, qint64 readLimit);

// Firmware images larger than this are refused unread ("File Format error !!!").
constexpr qint64 kFirmwareFileSizeLimit = 16 * 1024 * 1024;

} // namespace mx
