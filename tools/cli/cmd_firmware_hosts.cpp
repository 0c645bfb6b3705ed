// firmware --hosts FILE IMAGE.BIN: the image into every box of a list, the
// engine's own steps per box, a bounded number of boxes at a time.
#include "tools/cli/Fleet.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace mx::cli {

int cmdFirmwareHosts(const Options& o, QTextStream& out, QTextStream& err)
{
    if (o.words.size() != 1) {
        fail(err, QStringLiteral("firmware --hosts takes one file: firmware --hosts FILE IMAGE.BIN"));
        return kUsage;
    }
    QList<FleetBox> boxes;
    if (const int rc = readHostsFile(o.hosts, &boxes, err))
        return rc;
    FleetRunner runner;
    QList<FleetTarget> targets;
    for (const FleetBox& b : boxes)
        targets << b;
    // Each box's steps as they change, on a terminal: a box that is slow or
    // stuck is seen while the others go on.
    QObject::connect(&runner, &FleetRunner::boxStatus, [&](int i, const QString& what) {
        if (!o.progress)
            return;
        err << boxes[i].label().leftJustified(22) << ' ' << what << '\n';
        err.flush();
    });
    QObject::connect(&runner, &FleetRunner::boxFinished, [&](int i) {
        if (!o.progress)
            return;
        const FleetOutcome& r = runner.outcome(i);
        err << boxes[i].label().leftJustified(22) << ' ' << (r.ok() ? QStringLiteral("done") : QStringLiteral("FAILED: ") + r.reason)
            << '\n';
        err.flush();
    });
    QEventLoop loop;
    QObject::connect(&runner, &FleetRunner::finished, &loop, &QEventLoop::quit);
    QString error;
    if (!runner.start(FleetRunner::Work::Firmware, targets, o.words.first(), o.jobs, &error)) {
        fail(err, error);
        return kFileError;
    }
    loop.exec();
    std::vector<FleetResult> results;
    for (int i = 0; i < boxes.size(); ++i) {
        const FleetOutcome& r = runner.outcome(i);
        FleetResult res = r.ok() ? FleetResult::success(QString(), r.boxId) : FleetResult::failure(r.reason, QString(), r.boxId);
        if (r.ok())
            res.detail = QStringLiteral("the box confirmed the checksum");
        results.push_back(res);
    }
    return printFleetSummary(o, boxes, QStringLiteral("firmware"), results, out);
}

} // namespace mx::cli
