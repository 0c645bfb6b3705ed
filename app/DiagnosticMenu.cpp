#include "app/DiagnosticMenu.h"

#include "app/Main.h"
#include "protocol/DiagnosticReport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

namespace mx {

QAction* installDiagnosticReport(MainWindow& w)
{
    auto* recorder = new PacketRecorder(w.session());
    auto* action = new QAction(QStringLiteral("Copy diagnostic report"), &w);
    action->setObjectName(QStringLiteral("ActCopyDiagnosticReport"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &w, [&w, recorder] {
        QGuiApplication::clipboard()->setText(diagnosticReport(w.session(), *recorder, w.windowTitle()));
        w.showMessage(MsgKind::Info, QStringLiteral("The diagnostic report is on the clipboard."));
    });
    // Controls with a context menu of their own (text fields) keep it; the
    // rest of the window offers this one.
    w.addAction(action);
    w.setContextMenuPolicy(Qt::ActionsContextMenu);
    return action;
}

} // namespace mx
