// Saving and loading box setting files from the tool's point of view:
// offline a file reshapes the tool for its model, connected it is written
// into the box.
#include "model/FileLoad.h"
#include "model/SettingsFile.h"
#include "protocol/Session.h"

namespace mx {

bool Session::saveSettingsFile(const QString& path, QString* error, bool* written)
{
    if (written)
        *written = false;
    if (dialogueStep != 0 || !hasSettingsExtension(path))
        return true;
    if (!writeSettingsFile(store, path, error))
        return false;
    if (written)
        *written = true;
    return true;
}

bool Session::loadSettingsFile(const QString& path)
{
    if (dialogueStep != 0)
        return false;
    QByteArray data;
    return readFileToLoad(path, &data) && loadSettingsData(data);
}

bool Session::readFileToLoad(const QString& path, QByteArray* data)
{
    const QString notCorrect = QStringLiteral("File is not correct!!");
    if (!hasSettingsExtension(path)) {
        ui().showMessage(MsgKind::Info, notCorrect);
        return false;
    }
    QString error;
    switch (readSettingsFile(path, data, &error)) {
    case SettingsFileRead::Ok:
        return true;
    case SettingsFileRead::NotCorrect:
        ui().showMessage(MsgKind::Info, error);
        return false;
    default:
        ui().showMessage(MsgKind::Error, error);
        return false;
    }
}

bool Session::loadSettingsData(const QByteArray& data)
{
    if (dialogueStep != 0)
        return false;
    SettingsFileHeader header;
    QString error;
    if (!parseSettingsFile(data, &header, &error)) {
        ui().showMessage(MsgKind::Info, error);
        return false;
    }
    const bool connectedNow = linkUp();
    if (connectedNow && deviceKind == 3) {
        // The K306 knows none of the upload's steps: it would never confirm.
        ui().showMessage(MsgKind::Info, QStringLiteral("A K306 takes no settings file; nothing was loaded."));
        return false;
    }
    if (!connectedNow) {
        store.modelFlags = header.modelFlags;
        applyModelLayout();
    }
    if (!fileFitsModel(store.modelFlags, header.modelFlags)) {
        ui().showMessage(MsgKind::Info, QStringLiteral("File is not for this Model!!"));
        return false;
    }
    if (connectedNow) {
        applyFileForUpload(store, data, header);
        startUpload();
        return true;
    }
    applySettingsFile(store, data, header);

    store.setModelFlags(header.modelFlags);
    // The selector keeps the pressed window, unless the file has fewer windows.
    if (store.activeWindow >= uint32_t(store.windows()))
        store.activeWindow = 0;
    ui().refreshWindowButtons();
    runPageShow();
    return true;
}

} // namespace mx
