#include "app/SafetyCopies.h"

#include "app/SettingsFiles.h"
#include "model/LogFile.h"
#include "pages/PageHost.h"
#include "protocol/SafetyCopy.h"
#include "protocol/Session.h"
#include "ui/Messages.h"
#include "ui/StatusLine.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace mx {

namespace {

bool inReadOut(uint32_t step)
{
    return step >= 990 && step <= 1023;
}

} // namespace

SafetyCopies::SafetyCopies(PageHost& host, SettingsFiles& files)
    : m_host(host), m_session(host.session()), m_files(files)
{
    m_open = new QAction(&host.widget());
    m_open->setObjectName(QStringLiteral("ActOpenSafetyFolder"));
    showFolderEntry();
    connect(m_open, &QAction::triggered, this, &SafetyCopies::openFolder);
    host.widget().addAction(m_open);

    connect(&m_session, &Session::connected, this, [this] {
        m_found = Found::Connected;
        m_current.clear();
    });
    connect(&m_session, &Session::linkClosed, this, [this] { m_found = Found::Idle; });
    connect(&m_session, &Session::stateChanged, this, &SafetyCopies::onStateChanged);
}

bool SafetyCopies::boxHasSettings() const
{
    // Only the main family keeps the settings a file holds; a firmware-only
    // box or a K306 has nothing a settings file could give back.
    return m_session.linkUp() && m_session.deviceKind == 0;
}

bool SafetyCopies::write(const QString& action, QString* path, QString* error)
{
    if (m_current.isEmpty())
        m_current = safetyCopiesRoot() + QLatin1Char('/') +
                    safetyFolderName(m_session.store.window[0].boxId, m_session.peerName());
    if (m_folder != m_current) {
        m_folder = m_current;
        showFolderEntry();
    }
    return writeSafetyCopy(m_session.store, m_current, action, path, error);
}

void SafetyCopies::onStateChanged()
{
    // The copy "as found": once the read-out after connecting has ended with
    // the box's settings read (not cut short by silence or a closed link).
    const uint32_t step = m_session.dialogueStep;
    if (m_found == Found::Connected) {
        if (inReadOut(step) && step > 990)
            m_found = Found::ReadingOut;
        else if (step == 0 && m_session.boxHasAnswered())
            m_found = Found::Idle;  // the box refused the connection: nothing was read
        return;
    }
    // The read-out's end may run the page entry first; the copy waits for
    // that too, so that the line reports the copy after the connect.
    if (m_found != Found::ReadingOut || step != 0)
        return;
    m_found = Found::Idle;
    if (!boxHasSettings() || m_session.boxSilent())
        return;
    // The box's ID and address name its folder from now on, whatever ID is
    // set later on this link.
    m_current.clear();
    QString path, error;
    if (write(QStringLiteral("as found"), &path, &error)) {
        // The status line keeps the connect's summary, which a long file
        // name would push out of sight; the memo shows where the copy went.
        report(QString(), QStringLiteral("safety copy (as found): ") + QDir::toNativeSeparators(path));
    } else {
        // Said once, where the user looks; connecting goes on without one.
        report(QStringLiteral("No safety copy as found: ") + error, QStringLiteral("safety copy failed: ") + error);
    }
}

void SafetyCopies::report(const QString& status, const QString& memo)
{
    if (!status.isEmpty())
        m_host.statusLine()->say(status);
    m_host.appendMemo(memo);
    if (LogFile* log = programLog())
        log->append(memo);
}

bool SafetyCopies::beforeBulkChange(const QString& action)
{
    if (!boxHasSettings())
        return true;
    QString path, error;
    StatusLine* line = m_host.statusLine();
    if (write(action, &path, &error)) {
        report(QStringLiteral("Safety copy before %1: %2").arg(action, QFileInfo(path).fileName()),
               QStringLiteral("safety copy (%1): %2").arg(action, QDir::toNativeSeparators(path)));
        if (m_restoring)
            m_restoreCopy = path;
        else
            emit taken(action, path);
        return true;
    }
    report(QStringLiteral("No safety copy: ") + error, QStringLiteral("safety copy failed: ") + error);
    if (Messages::askYesNo(QStringLiteral("No safety copy of the box's settings could be written before %1:\n%2\n\n"
                                          "Go on without one?")
                               .arg(action, error),
                           QStringLiteral("Safety copy"), MessageRequest::Icon::Warning)) {
        line->say(QStringLiteral("%1 without a safety copy.").arg(action));
        return true;
    }
    line->say(QStringLiteral("%1 not done; nothing changed.").arg(action));
    return false;
}

bool SafetyCopies::loadCopy(const QString& path, QString* copyTaken)
{
    m_restoring = true;
    m_restoreCopy.clear();
    const bool began = m_files.loadFile(path, QStringLiteral("Restore of a safety copy"));
    m_restoring = false;
    if (copyTaken)
        *copyTaken = m_restoreCopy;
    return began;
}

void SafetyCopies::showFolderEntry()
{
    // Said in the entry itself: a menu shows no tooltips.
    const bool known = !m_folder.isEmpty();
    m_open->setText(known ? QStringLiteral("Open safety copies folder")
                          : QStringLiteral("Open safety copies folder (no box connected yet)"));
    m_open->setEnabled(known);
}

void SafetyCopies::openFolder()
{
    if (m_folder.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(m_folder);
    if (!QDir().mkpath(m_folder)) {
        m_host.statusLine()->say(QStringLiteral("Cannot create the folder %1").arg(shown));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(m_folder);
    if (!(openUrl ? openUrl(url) : QDesktopServices::openUrl(url)))
        m_host.statusLine()->say(QStringLiteral("Could not open the safety copies folder %1").arg(shown));
}

} // namespace mx
