#pragma once
// Safety copies of a box: before the window replaces many of a box's
// settings at once (a settings file, a profile, a reset, a firmware update),
// and once when a box has been read out after connecting, the store is
// written as a settings file (the same image Save Setting writes; no
// traffic) into a folder of that box under the user's state folder. The
// newest kSafetyCopiesKept files of each box stay; older ones are removed,
// and only after the new one is whole on disk.
#include "model/SettingsStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mx {

constexpr int kSafetyCopiesKept = 20;

// $XDG_STATE_HOME/morvex-control-tool/safety (~/.local/state when
// XDG_STATE_HOME is unset or not an absolute path).
QString safetyCopiesRoot();

// The folder name of a box: its box ID and the address it was reached at
// ("box07_127.0.0.1", the port added when not 8, "box07_usb-hidraw3" on
// USB), as the fleet backups name their files. Only letters, digits, dots
// and dashes come from the address, so no name leaves the root.
// peer: Session::peerName() ("HOST:PORT", or "USB " and the hidraw path).
QString safetyFolderName(int boxId, const QString& peer);

// "20261217-230512.345Z_warp-reset.BSF": the time (UTC, so names sort in
// the order they were taken) and the action in lower case, dashes for
// anything else.
QString safetyCopyName(const QDateTime& when, const QString& action);

// The safety copies in folder (only names of the form above), oldest first.
QStringList safetyCopiesIn(const QString& folder);

// Writes the store as a new copy into folder (created when missing), then
// removes all but the newest kSafetyCopiesKept. *path: the file written. On
// failure *error says why in one sentence, and nothing was removed.
bool writeSafetyCopy(const SettingsStore& store, const QString& folder, const QString& action, QString* path,
                     QString* error, const QDateTime& when = QDateTime::currentDateTimeUtc());

} // namespace mx
