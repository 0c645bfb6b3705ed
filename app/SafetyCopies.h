#pragma once
// The safety copies of the window: a copy of the connected box's settings
// before every action that replaces many of them (Load Setting, a profile
// load, the resets, a factory reset, a firmware update), and one "as found"
// once a box has been read out after connecting. The status line, the
// memo and the program's log say where each went; a copy that cannot be written is said once, and
// the action asks whether to go on without one. The window's right-click
// menu opens the box's folder of copies.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QUrl;

namespace mx {

class PageHost;
class Session;
class SettingsFiles;

class SafetyCopies : public QObject {
    Q_OBJECT
public:
    // Adds "Open safety copies folder" to the host window's actions; files
    // loads a copy back as Load Setting loads a file.
    SafetyCopies(PageHost& host, SettingsFiles& files);

    // Before an action on the connected box: writes the copy (the action's
    // name goes into the file name and the report). False only when no copy
    // could be written and the user chose not to go on: the action is then
    // not done. Without a box (offline, or a box with no settings) there is
    // nothing to copy and the action goes on.
    bool beforeBulkChange(const QString& action);

    // Loads a copy back into the box exactly as Load Setting loads a file
    // (its wait, its question about windows); a copy of what the box holds
    // first is taken too (*copyTaken: its path), without taken(). True when
    // the load began.
    bool loadCopy(const QString& path, QString* copyTaken = nullptr);

    // The copies' folder of the box read out last (empty: none yet in this run).
    QString boxFolder() const { return m_folder; }
    QAction* openFolderAction() const { return m_open; }
    // Tests open the folder here instead of the desktop's file manager.
    std::function<bool(const QUrl&)> openUrl;

signals:
    // A copy was written before the action `actionLabel` (not for the copy
    // at connecting, nor for one taken by loadCopy).
    void taken(const QString& actionLabel, const QString& path);

private:
    bool boxHasSettings() const;
    // Writes the copy into the folder of the box connected now.
    bool write(const QString& action, QString* path, QString* error);
    void onStateChanged();
    // On the status line, and in the memo and the program's log.
    void report(const QString& status, const QString& memo);
    void openFolder();
    void showFolderEntry();

    PageHost& m_host;
    Session& m_session;
    SettingsFiles& m_files;
    QAction* m_open = nullptr;
    QString m_folder;   // the folder the menu opens: the last box's
    QString m_current;  // the folder of the box on the link now (empty: not named yet)
    // Connect copy: waiting for the read-out to begin, then to end.
    enum class Found { Idle, Connected, ReadingOut } m_found = Found::Idle;
    bool m_restoring = false;
    QString m_restoreCopy;
};

} // namespace mx
