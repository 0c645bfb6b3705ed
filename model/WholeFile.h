#pragma once
// Every file the tools write goes through here: the bytes go into a
// temporary file beside the target, every write and the sync to disk are
// checked, and only then is the temporary file renamed onto the target and
// the folder synced. Any failure removes the temporary file and leaves the
// target as it was, so a full disk never turns a good file into a short or
// empty one.
#include <QByteArray>
#include <QString>

namespace mx {

// Writes `data` as the file `path`, whole or not at all. On failure *error
// (when given) is one sentence naming the file and the system's reason.
bool writeFileWhole(const QString& path, const QByteArray& data, QString* error);

// Writes every byte to fd (again after EINTR). False with errno set when a
// write fails (ENOSPC when one takes nothing); *done (when given) tells how
// many bytes went out.
bool writeFully(int fd, const QByteArray& bytes, qint64* done = nullptr);

// The name prefix of the temporary files (".partial-<pid>-"): a folder's
// leftovers of a run that was killed outright can be told by it.
QString partialFilePrefix(qint64 pid);

} // namespace mx
