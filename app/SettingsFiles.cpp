#include "app/SettingsFiles.h"

#include "app/Remembered.h"
#include "model/SettingsFile.h"
#include "pages/PageHost.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "ui/Messages.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>

namespace mx {

SettingsFiles::SettingsFiles(PageHost& host, RememberedKeeper& kept)
    : m_host(host), m_session(host.session()), m_kept(kept)
{
    m_group = placed(new QGroupBox(&host.widget()), "SLGroup", 486, 2, 232, 54);
    m_btnSave = placed(new QPushButton(QStringLiteral("Save Setting"), m_group), "BtnSaveSetting", 10, 16, 102, 28);
    m_btnLoad = placed(new QPushButton(QStringLiteral("Load Setting"), m_group), "BtnLoadSetting", 120, 16, 102, 28);
    connect(m_btnSave, &QPushButton::clicked, this, &SettingsFiles::saveSettings);
    connect(m_btnLoad, &QPushButton::clicked, this, &SettingsFiles::loadSettings);
}

void SettingsFiles::rememberFolder(const QString& file)
{
    m_kept.values.settingsFolder = QFileInfo(file).absolutePath();
    m_kept.save();
}

QString SettingsFiles::firmwareFolder() const
{
    return m_kept.values.firmwareFolder;
}

void SettingsFiles::rememberFirmwareFolder(const QString& file)
{
    m_kept.values.firmwareFolder = QFileInfo(file).absolutePath();
    m_kept.save();
}

QString SettingsFiles::askFileName(bool save)
{
    if (chooseFile)
        return chooseFile(save);
    const QString filter = QStringLiteral("Box setting file (*.BSF *.bsf)");
    const QString folder = m_kept.values.settingsFolder;
    if (!save)
        return QFileDialog::getOpenFileName(&m_host.widget(), QString(), folder, filter);
    QFileDialog dlg(&m_host.widget(), QString(), folder, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("BSF"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

void SettingsFiles::saveSettings()
{
    // The store is only whole between chains: a click during one saves
    // nothing, and says so rather than looking like a save.
    const QString busy = QStringLiteral("Not saved: the box is busy; save again when it has finished.");
    if (m_session.dialogueStep != 0) {
        m_host.statusLine()->say(busy);
        return;
    }
    const QString path = askFileName(true);
    if (path.isEmpty())
        return;
    rememberFolder(path);
    QString error;
    bool written = false;
    if (!m_session.saveSettingsFile(path, &error, &written)) {
        m_host.statusLine()->say(QStringLiteral("Not saved: %1").arg(error));
        Messages::show(MsgKind::Error, error);
    } else if (written) {
        m_host.statusLine()->say(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path)));
    } else if (m_session.dialogueStep != 0) {
        m_host.statusLine()->say(busy);  // a chain began while the file was being chosen
    } else {
        m_host.statusLine()->say(QStringLiteral("Not saved: %1 is not a settings file (.BSF).")
                              .arg(QDir::toNativeSeparators(path)));
    }
}

bool SettingsFiles::confirmWindowCount(const QString& path)
{
    // A file of this model class made for another number of windows: the
    // upload writes the box's windows only, so say what happens first.
    if (!m_session.linkUp() || m_session.deviceKind == 3)
        return true;
    QByteArray data;
    QString error;
    SettingsFileHeader header;
    if (readSettingsFile(path, &data, &error) != SettingsFileRead::Ok || !parseSettingsFile(data, &header, &error))
        return true;   // the loader reports what is wrong with it
    const auto& store = m_session.store;
    if ((store.modelFlags & 0xB0) != (header.modelFlags & 0xB0))
        return true;   // not for this model: the loader refuses it
    const int fileWindows = qBound(1, header.modelFlags & 0x0F, kWindows);
    const int boxWindows = store.windows();
    if (fileWindows == boxWindows)
        return true;
    const QString name = QFileInfo(path).fileName();
    auto range = [](int from, int to) {
        return from == to ? QStringLiteral("window %1").arg(from) : QStringLiteral("windows %1 to %2").arg(from).arg(to);
    };
    const QString what = fileWindows > boxWindows
                             ? QStringLiteral("The settings of %1 are left out.").arg(range(boxWindows + 1, fileWindows))
                             : QStringLiteral("The box's %1 will get default settings.").arg(range(fileWindows + 1, boxWindows));
    return Messages::askYesNo(QStringLiteral("%1 was made for a box with %2 windows; this box has %3.\n%4\n\nLoad it anyway?")
                                  .arg(name)
                                  .arg(fileWindows)
                                  .arg(boxWindows)
                                  .arg(what),
                              QStringLiteral("Load Setting"));
}

void SettingsFiles::loadSettings()
{
    if (m_session.dialogueStep != 0)
        return;
    const QString path = askFileName(false);
    if (path.isEmpty())
        return;
    rememberFolder(path);
    loadFile(path, QStringLiteral("Load Setting"));
}

bool SettingsFiles::loadFile(const QString& path, const QString& action)
{
    const QString name = QFileInfo(path).fileName();
    if (m_session.dialogueStep != 0) {
        m_host.statusLine()->say(QStringLiteral("%1 not loaded: the box is busy; load it again when it has finished.").arg(name));
        return false;
    }
    const bool connectedBefore = m_session.linkUp();
    // The questions let the box go on: a re-read it started ends first, and
    // a link lost meanwhile loads nothing (the answer was for that box).
    auto stillThere = [&] {
        if (connectedBefore && m_session.dialogueStep != 0)
            m_session.waitIdle(tunables().replyBoundMs);
        if (connectedBefore && !m_session.linkUp()) {
            m_host.statusLine()->say(QStringLiteral("%1 not loaded: the link closed.").arg(name));
            return false;
        }
        return true;
    };
    // The file is read first: a file refused makes no safety copy, and a
    // copy that makes room in its folder cannot take away the file loaded.
    QByteArray data;
    if (!m_session.readFileToLoad(path, &data)) {
        m_host.statusLine()->say(QStringLiteral("%1 not loaded.").arg(name));
        return false;
    }
    if (!confirmWindowCount(path)) {
        m_host.statusLine()->say(QStringLiteral("%1 not loaded; nothing changed.").arg(name));
        return false;
    }
    if (!stillThere())
        return false;
    // What the box holds now is kept before the file replaces it.
    if (connectedBefore && !m_host.beforeBulkChange(action)) {
        m_host.statusLine()->say(QStringLiteral("%1 not loaded; nothing changed.").arg(name));
        return false;
    }
    if (!stillThere())
        return false;
    const bool connectedNow = m_session.linkUp();
    m_host.statusLine()->uploadStarting(connectedNow ? path : QString());
    if (m_session.dialogueStep != 0 || !m_session.loadSettingsData(data)) {
        m_host.statusLine()->uploadStarting(QString());
        m_host.statusLine()->say(QStringLiteral("%1 not loaded.").arg(name));
        return false;
    }
    if (!connectedNow) {
        m_host.statusLine()->say(QStringLiteral("%1 read: %2 windows (not connected: nothing was sent to a box).")
                              .arg(name)
                              .arg(m_session.store.windows()));
    }
    return true;
}

} // namespace mx
