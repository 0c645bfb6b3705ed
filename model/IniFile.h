#pragma once
// The remembered settings (an INI file that Qt's settings classes read) go
// to disk through the whole-file writer: Qt's own writer renames its
// temporary file onto the target even when the sync to disk failed, and
// never syncs the folder, so a failing disk could leave a short file.
#include <QMap>
#include <QString>
#include <QVariant>

class QSettings;

namespace mx {

// The text Qt's settings writer makes of `keys` for a file written from
// scratch, byte for byte: a key with a '/' goes into the section named by
// its first part, sections and keys in the order of their names.
QByteArray iniText(const QMap<QString, QVariant>& keys);

// Sets `values` in the INI file of `s`, keeping every other key the file
// holds now, and writes the whole file whole or not at all; `s` then reads
// what the file holds. False (the file as it was, *error naming it and the
// reason) when the file could not be written.
bool setIniValuesWhole(QSettings& s, const QMap<QString, QVariant>& values, QString* error);

} // namespace mx
