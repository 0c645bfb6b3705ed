// Saving and loading box setting files from the tool's point of view:
// offline a file reshapes the tool for its model, connected it is written
// into the box.
#include "model/SettingsFile.h"
#include "protocol/Session.h"

#include <QFile>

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
    const QString notCorrect = QStringLiteral("File is not correct!!");
    if (!hasSettingsExtension(path)) {
        ui().showMessage(MsgKind::Info, notCorrect);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ui().showMessage(MsgKind::Error, QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
        return false;
    }
    const QByteArray data = f.readAll();
    f.close();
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
    for (uint8_t bit : {uint8_t(0x10), uint8_t(0x20), uint8_t(0x80)}) {
        if ((store.modelFlags & bit) != (header.modelFlags & bit)) {
            ui().showMessage(MsgKind::Info, QStringLiteral("File is not for this Model!!"));
            return false;
        }
    }
    applySettingsFile(store, data, header);

    if (connectedNow) {
        // A file that claims no windows (or more than four) still holds four.
        const int fileWindows = qBound(1, header.modelFlags & 0x0F, kWindows);
        for (int w = fileWindows; w < store.windows(); ++w)
            store.resetWindow(w);
        if (store.paired())
            foldPairedWindows(store);
        startUpload();
        return true;
    }

    store.setModelFlags(header.modelFlags);
    // The selector keeps the pressed window, unless the file has fewer windows.
    if (store.activeWindow >= uint32_t(store.windows()))
        store.activeWindow = 0;
    ui().refreshWindowButtons();
    if (ui().activePageHasShow())
        ui().runActivePageShow();
    return true;
}

} // namespace mx
