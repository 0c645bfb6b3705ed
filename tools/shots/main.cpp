// Takes the user guide's pictures from the real window: connects it to a
// simulated box on 127.0.0.1, shows each page as a user would and saves
// what the window draws; then "Find boxes…" over three more simulated boxes
// on 127.0.0.2-4, two of them backed up. usage: morvex-shots OUT_DIR
// [--model-flags 0xNN] [--prefix TEXT] (put before each file name, e.g. for
// the pictures taken at a larger font scale).
#include "app/BoxFinder.h"
#include "app/LinkPanel.h"
#include "app/Main.h"
#include "ui/Messages.h"
#include "protocol/Session.h"
#include "protocol/Tunables.h"
#include "tools/boxsim/BoxSim.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Runs the event loop in slices of up to 20 ms until done() holds or ms have passed, then asks
// done() once more, so a condition met at the last moment still counts. A condition that is never
// met makes this a plain pause of ms.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// File names by page, for the guide's links.
constexpr const char* kShotNames[] = {"picture", "video-wall", "pip", "sub-window", "output", "warp",
                                      "blend1", "blend2", "edid", "system", "information", "firmware"};

} // namespace

int main(int argc, char** argv)
{
    mx::Application app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The output folder must be the first argument; no argument, or a first one starting with '-',
    // is a usage error with exit status 2.
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: morvex-shots OUT_DIR [--model-flags 0xNN] [--prefix TEXT]\n");
        return 2;
    }
    const QString outDir = args.first();
    bool ok = true;
    uint8_t flags = mx::BoxSim::kDefaultModelFlags;
    const int at = args.indexOf(QStringLiteral("--model-flags"));
    // at > 0 because index 0 is the output folder. Base 0 lets toUInt read "0x22" as hex and plain
    // digits as decimal, and a failed parse clears ok.
    if (at > 0 && at + 1 < args.size())
        flags = uint8_t(args[at + 1].toUInt(&ok, 0));
    const int prefixAt = args.indexOf(QStringLiteral("--prefix"));
    const QString prefix = prefixAt > 0 && prefixAt + 1 < args.size() ? args[prefixAt + 1] : QString();
    // The prefix is part of a file name, so a '/' in it is refused and no picture lands outside
    // OUT_DIR.
    if (prefix.contains(QLatin1Char('/')))
        ok = false;
    if (!ok || !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "morvex-shots: bad model flags, prefix or output folder\n");
        return 2;
    }

    // A guide picture shows the pages, not the tool's own message boxes.
    QStringList messages;
    // Each message is recorded and answered as Ok without a box being shown; the texts are printed
    // to stderr at the end.
    mx::Messages::setInterceptor([&messages](const mx::MessageRequest& r) {
        messages << r.text;
        return int(QMessageBox::Ok);
    });
    // The lock name carries the process ID, so it differs from the name used by any other running
    // instance.
    mx::tunables().usbLockName = QStringLiteral("morvex-shots-%1").arg(QCoreApplication::applicationPid());

    mx::BoxSim box;
    box.setRecording(false);
    box.setModelFlags(flags);
    // Port 0 lets the system pick a free port, which box.port() reads back.
    if (!box.listen(0)) {
        std::fprintf(stderr, "morvex-shots: %s\n", qPrintable(box.errorString()));
        return 1;
    }
    mx::MainWindow w{QStringList()};
    w.show();
    w.linkPanel().connectTo(QStringLiteral("127.0.0.1"), box.port());
    mx::Session& s = w.session();
    // Counts as connected once the link is up, a status has come since connecting and no dialogue
    // step is pending. If that does not happen within 20 s, the run ends with 1.
    if (!waitFor([&s] { return s.linkUp() && s.statusSinceConnect && s.dialogueStep == 0; }, 20000)) {
        std::fprintf(stderr, "morvex-shots: the window did not finish connecting\n");
        return 1;
    }
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("PCMain"));
    if (!tabs)
        return 1;
    int saved = 0;
    // Tab i is saved under kShotNames[i]. Hidden tabs are skipped but keep their index, so each
    // name stays tied to its tab position, and tabs beyond the name list are not shot.
    for (int i = 0; i < tabs->count() && i < int(std::size(kShotNames)); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        // Waits up to 5 s for the dialogue to reach step 0 before the pause and the grab.
        waitFor([&s] { return s.dialogueStep == 0; }, 5000);
        waitFor([] { return false; }, 300);  // let the page's replies settle
        const QString file = QDir(outDir).filePath(prefix + QString::fromLatin1(kShotNames[i]) + QStringLiteral(".png"));
        if (!w.grab().save(file)) {
            std::fprintf(stderr, "morvex-shots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
        ++saved;
    }

    // The finder, over boxes of this machine only.
    std::vector<std::unique_ptr<mx::BoxSim>> fleet;
    quint16 fleetPort = 0;
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_unique<mx::BoxSim>();
        b->setRecording(false);
        b->setBindAddress(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2)));
        if (i == 1)
            b->setK306(true);
        if (i == 2) {
            b->setModelFlags(0x22);
            b->setModelCode("MVX-2L");
        }
        // The first box listens on port 0 and gets a system-chosen port. The next two listen on
        // that same port on their own addresses, so one default port reaches all three.
        if (!b->listen(fleetPort)) {
            std::fprintf(stderr, "morvex-shots: %s\n", qPrintable(b->errorString()));
            return 1;
        }
        fleetPort = b->port();
        fleet.push_back(std::move(b));
    }
    w.linkPanel().setDefaultPort(fleetPort);
    w.linkPanel().setScanRange(QStringLiteral("127.0.0.2-9"));
    mx::BoxFinder* finder = w.linkPanel().openFinder();
    QTemporaryDir backups;
    // Backups go into a temporary folder instead of one the user picks; the folder is removed when
    // backups goes out of scope.
    finder->chooseFolder = [&backups] { return backups.path(); };
    if (!waitFor([finder] { return !finder->busy(); }, 20000))
        return 1;
    auto* table = finder->findChild<QTableWidget*>(QStringLiteral("BoxTable"));
    table->sortItems(0);
    table->selectRow(0);
    // In MultiSelection mode selectRow adds row 2 to row 0 instead of replacing it; the usual mode
    // is restored right after.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(2);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    finder->findChild<QPushButton*>(QStringLiteral("BtnBackupBoxes"))->click();
    waitFor([finder] { return !finder->busy(); }, 20000);
    const QString shot = QDir(outDir).filePath(prefix + QStringLiteral("finder.png"));
    if (!finder->grab().save(shot)) {
        std::fprintf(stderr, "morvex-shots: cannot write %s\n", qPrintable(shot));
        return 1;
    }
    std::printf("%s\n", qPrintable(shot));

    for (const QString& m : messages)
        std::fprintf(stderr, "message shown: %s\n", qPrintable(m));
    // Exit 0 needs at least one page picture; a failure to save the finder picture has already
    // ended the run with 1.
    return saved > 0 ? 0 : 1;
}
