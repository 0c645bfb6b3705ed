#pragma once
// The settings-file actions: Save Setting and Load Setting, the file
// dialogs, the question before loading a file made for another number of
// windows, and the folders remembered for setting and firmware files.
#include <QObject>
#include <QString>

#include <functional>

class QGroupBox;
class QPushButton;

namespace mx {

class PageHost;
class RememberedKeeper;
class Session;

class SettingsFiles : public QObject {
    Q_OBJECT
public:
    // Builds the group with the two buttons on the host's window.
    SettingsFiles(PageHost& host, RememberedKeeper& kept);

    QPushButton* saveButton() const { return m_btnSave; }
    QPushButton* loadButton() const { return m_btnLoad; }

    // What the buttons do.
    void saveSettings();
    void loadSettings();
    // Load Setting with a file already chosen: the question about windows,
    // the wait for a box that is busy, a safety copy (named by action) and
    // the load. True when the store took the file (connected: the upload
    // into the box runs).
    bool loadFile(const QString& path, const QString& action);

    // Tests answer the file dialogs here (empty = cancelled).
    std::function<QString(bool save)> chooseFile;
    QString askFileName(bool save);

    QString firmwareFolder() const;
    void rememberFirmwareFolder(const QString& file);

private:
    void rememberFolder(const QString& file);
    // Before loading into a box: Yes, or the file's window count matches.
    bool confirmWindowCount(const QString& path);

    PageHost& m_host;
    Session& m_session;
    RememberedKeeper& m_kept;
    QGroupBox* m_group = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnLoad = nullptr;
};

} // namespace mx
