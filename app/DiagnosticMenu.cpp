/*
 * Adds the diagnostic entries to the host window as actions, which the window shows as its
 * right-click menu. installDiagnosticReport creates a PacketRecorder for the session and adds the
 * report action and its shortcut. It then calls addLogEntries for the log folder and packet-trace
 * entries. The menu lists the actions in the order they are added: report, log folder, packet
 * trace. The report action is returned.
 */
#include "app/DiagnosticMenu.h"

#include "pages/PageHost.h"
#include "protocol/Session.h"
#include "protocol/SessionUi.h"
#include "model/LogFile.h"
#include "protocol/DiagnosticReport.h"
#include "ui/StatusLine.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>

namespace mx {

namespace {

void addLogEntries(PageHost& host, std::function<void(bool)> setPacketTrace)
{
    QWidget& w = host.widget();
    // programLog() may return null. Both log entries then stay in the menu, but disabled.
    LogFile* log = programLog();
    auto* open = new QAction(&w);
    open->setObjectName(QStringLiteral("ActOpenLogFolder"));
    auto* trace = new QAction(QStringLiteral("Log every packet (hex)"), &w);
    trace->setObjectName(QStringLiteral("ActLogPackets"));
    trace->setCheckable(true);
    if (!log) {
        // Said in the entry itself: a menu shows no tooltips.
        open->setText(QStringLiteral("Open log folder (no log in this run)"));
        open->setEnabled(false);
        trace->setEnabled(false);
    } else {
        open->setText(QStringLiteral("Open log folder"));
        // The lambda holds the host by reference. Its context is the host's widget, so the
        // connection ends when that widget is destroyed.
        QObject::connect(open, &QAction::triggered, &w, [&host, log] {
            const QString dir = log->folder();
            // The folder is created first, so there is something to open even before the log has
            // written a file.
            QDir().mkpath(dir);
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(dir)))
                host.statusLine()->say(QStringLiteral("Could not open the log folder %1; the log is %2")
                                        .arg(QDir::toNativeSeparators(dir),
                                             QDir::toNativeSeparators(log->currentPath())));
        });
        // toggled passes the new checked state straight to setPacketTrace.
        QObject::connect(trace, &QAction::toggled, &w, std::move(setPacketTrace));
    }
    w.addAction(open);
    w.addAction(trace);
}

} // namespace

QAction* installDiagnosticReport(PageHost& host, SessionUi& front, std::function<void(bool)> setPacketTrace)
{
    QWidget& w = host.widget();
    // Created here, so packets are recorded from the window's start and not only from the first
    // report.
    auto* recorder = new PacketRecorder(host.session());
    auto* action = new QAction(QStringLiteral("Copy diagnostic report"), &w);
    action->setObjectName(QStringLiteral("ActCopyDiagnosticReport"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    // The shortcut works while any part of the window has focus, not only one control.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &w, [&host, &front, recorder] {
        QGuiApplication::clipboard()->setText(
            diagnosticReport(host.session(), *recorder, host.widget().windowTitle(), programLog()));
        front.showMessage(MsgKind::Info, QStringLiteral("The diagnostic report is on the clipboard."));
    });
    // Controls with a context menu of their own (text fields) keep it; the
    // rest of the window offers this one.
    w.addAction(action);
    addLogEntries(host, std::move(setPacketTrace));
    // With this policy, a right click lists the widget's actions in the order they were added.
    w.setContextMenuPolicy(Qt::ActionsContextMenu);
    return action;
}

} // namespace mx
