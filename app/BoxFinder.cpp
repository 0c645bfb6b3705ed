/*
 * Dialog that asks address ranges which boxes answer, lists each box that does, connects the
 * window to one of them, and backs up or updates the firmware of several boxes at once. startScan
 * parses the range field and creates a BoxScanner; its result and finished signals reach onResult
 * and onScanEnded, which add the table rows. The session given to watchSession lets markConnected
 * mark the row of the box the window is connected to, and keeps that box out of the scan. runFleet
 * passes the chosen rows to m_fleet, whose signals write each row's Status cell through
 * m_fleetRows. updateButtons runs after every change of state.
 */
#include "app/BoxFinder.h"

#include "ui/Contrast.h"
#include "link/TcpLink.h"
#include "protocol/Session.h"
#include "protocol/UsbBoxes.h"
#include "ui/GreyReason.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mx {

namespace {

// These column indexes follow the order of the header labels; Status must stay 5, the header's
// kStatusColumn.
enum Column { Address, Model, BoxId, Firmware, Kind, Status };

QPushButton* button(const QString& text, const char* name, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // Return in the dialog then clicks no button; the range field's returnPressed starts the scan
    // instead.
    b->setAutoDefault(false);
    return b;
}

// This text is both written and compared in markConnected, so a row marked earlier is found by it.
const QString kConnectedHere = QStringLiteral("connected (this window)");

} // namespace

BoxFinder::BoxFinder(const QString& range, quint16 port, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BoxFinder"));
    setWindowTitle(QStringLiteral("Find boxes"));
    resize(720, 420);

    m_range = new QLineEdit(this);
    m_range->setObjectName(QStringLiteral("ScanRange"));
    m_range->setToolTip(QStringLiteral("Addresses to ask: A.B.C.D, A.B.C.D/NN (at most /16) or A.B.C.D-E, "
                                       "several separated by blanks"));
    QString text = range.trimmed();
    // With no range given, the field is filled with the machine's own ranges, joined by blanks,
    // the separator that startScan splits on.
    if (text.isEmpty()) {
        QStringList ranges;
        for (const ScanRange& r : localScanRanges(systemInterfaceAddresses()))
            ranges << r.text();
        text = ranges.join(QLatin1Char(' '));
    }
    m_range->setText(text);
    m_range->setPlaceholderText(QStringLiteral("no network found: type a range, e.g. 10.0.0.0/24"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("ScanPort"));
    m_port->setRange(1, 65535);
    m_port->setValue(port);
    m_scan = button(QStringLiteral("Scan"), "BtnScan", QStringLiteral("Ask every address of the range who it is"), this);
    m_stop = button(QStringLiteral("Stop"), "BtnStop",
                    QStringLiteral("End the scan, or start no further box of a run for several boxes"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Range"), this));
    top->addWidget(m_range, 1);
    top->addWidget(new QLabel(QStringLiteral("Port"), this));
    top->addWidget(m_port);
    top->addWidget(m_scan);
    top->addWidget(m_stop);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ScanProgress"));
    // A 0..1 range with value 0 shows an empty bar before any scan; a 0..0 range would show a busy
    // bar instead.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("BoxTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Model"), QStringLiteral("Box ID"),
                                        QStringLiteral("Firmware"), QStringLiteral("Kind"), QStringLiteral("Status")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be chosen for a backup or firmware run, while Connect needs exactly one.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(Address, 150);
    m_table->setColumnWidth(Model, 110);
    m_table->setColumnWidth(BoxId, 60);
    m_table->setColumnWidth(Firmware, 80);
    m_table->setColumnWidth(Kind, 70);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("FinderState"));
    m_state->setWordWrap(true);

    m_connect = button(QStringLiteral("Connect"), "BtnConnectBox",
                       QStringLiteral("Connect the window to the chosen box (a box connected before is let go first)"), this);
    m_backup = button(QStringLiteral("Back up…"), "BtnBackupBoxes",
                      QStringLiteral("Save the settings of every chosen box into a folder, one file per box"), this);
    m_firmware = button(QStringLiteral("Update firmware…"), "BtnFirmwareBoxes",
                        QStringLiteral("Load one firmware image into every chosen box"), this);
    auto* close = button(QStringLiteral("Close"), "BtnCloseFinder",
                         QStringLiteral("Close this dialog (a run for several boxes goes on)"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_connect);
    bottom->addWidget(m_backup);
    bottom->addWidget(m_firmware);
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(m_progress);
    all->addWidget(m_table, 1);
    all->addWidget(m_state);
    all->addLayout(bottom);

    // runFleet calls these. An empty result counts as a cancelled choice, so a replacement that
    // returns an empty string stops the run from starting.
    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Back the chosen boxes up into"));
    };
    chooseImage = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Firmware image for the chosen boxes"), QString(),
                                            QStringLiteral("Firmware (*.BIN *.bin)"));
    };

    connect(m_scan, &QPushButton::clicked, this, [this] { startScan(); });
    connect(m_range, &QLineEdit::returnPressed, this, [this] {
        if (!busy())
            startScan();
    });
    connect(m_stop, &QPushButton::clicked, this, &BoxFinder::stopAll);
    connect(m_connect, &QPushButton::clicked, this, &BoxFinder::connectChosen);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { connectChosen(); });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &BoxFinder::updateButtons);
    connect(m_backup, &QPushButton::clicked, this, [this] { runFleet(FleetRunner::Work::Backup); });
    connect(m_firmware, &QPushButton::clicked, this, [this] { runFleet(FleetRunner::Work::Firmware); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // i indexes the fleet's box list. value(i, -1) gives row -1 for an unknown index, and item()
    // returns null for it, so the status text is not changed.
    connect(&m_fleet, &FleetRunner::boxStatus, this, [this](int i, const QString& what) {
        if (QTableWidgetItem* item = m_table->item(m_fleetRows.value(i, -1), Status))
            item->setText(what);
    });
    connect(&m_fleet, &FleetRunner::boxFinished, this, [this](int i) {
        const FleetOutcome& o = m_fleet.outcome(i);
        QTableWidgetItem* item = m_table->item(m_fleetRows.value(i, -1), Status);
        if (item) {
            const bool backup = m_fleet.work() == FleetRunner::Work::Backup;
            // On success, a backup shows only the file's name and a firmware update shows the
            // confirmed checksum. A stopped box shows its reason as it is; any other failure gets
            // the "failed: " prefix.
            item->setText(o.ok() ? (backup ? QStringLiteral("done: %1").arg(QFileInfo(o.file).fileName())
                                           : QStringLiteral("done: the box confirmed the checksum"))
                                 : (o.state == FleetOutcome::State::Stopped ? o.reason : QStringLiteral("failed: ") + o.reason));
            item->setToolTip(item->text());
            // Failed rows are drawn in dark red, passed through standingOut against the table's
            // base colour with kTextContrast.
            item->setForeground(o.ok() ? palette().text()
                                       : QBrush(standingOut(QColor(Qt::darkRed), palette().color(QPalette::Base),
                                                            kTextContrast)));
        }
        // The bar's maximum is the number of rows in the run, so this counts the boxes that have
        // ended.
        m_progress->setValue(++m_fleetDone);
    });
    connect(&m_fleet, &FleetRunner::finished, this, &BoxFinder::onFleetEnded);
    updateButtons();
}

BoxFinder::~BoxFinder() = default;

// m_scanner is null until the first scan, hence the check before it is used.
bool BoxFinder::busy() const { return (m_scanner && m_scanner->running()) || m_fleet.running(); }

int BoxFinder::firmwareBoxesRunning() const
{
    // This is zero while, or after, a backup run, even if boxes of that run are busy.
    return m_fleet.work() == FleetRunner::Work::Firmware ? m_fleet.runningCount() : 0;
}

void BoxFinder::stopForExit(bool now)
{
    if (m_scanner && m_scanner->running())
        m_scanner->stop();
    if (m_fleet.running())
        m_fleet.stop();
    // Stop only keeps further boxes from starting; abort also lets go of the boxes that are
    // running.
    if (now)
        m_fleet.abort();
    updateButtons();
}

void BoxFinder::say(const QString& text) { m_state->setText(text); }

bool BoxFinder::startScan()
{
    if (busy())
        return false;
    QList<ScanRange> ranges;
    quint64 total = 0;
    for (const QString& part : m_range->text().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        ScanRange r;
        QString why;
        if (!parseScanRange(part, &r, &why)) {
            // Rows of an earlier scan would pass for the answer to this range.
            m_table->setRowCount(0);
            // The part is put in front of the reason only if the reason does not already name it.
            say(why.contains(part) ? why : QStringLiteral("\"%1\": %2").arg(part, why));
            updateButtons();
            return false;
        }
        ranges << r;
        // The counts are added up in 64 bits before the limit is checked. If the ranges hold 70000
        // addresses in all, nothing is scanned.
        total += r.count();
    }
    if (ranges.isEmpty()) {
        m_table->setRowCount(0);
        say(QStringLiteral("Type the addresses to ask, e.g. 10.0.0.0/24."));
        updateButtons();
        return false;
    }
    if (total > 65536) {
        m_table->setRowCount(0);
        say(QStringLiteral("At most 65536 addresses at a time; these ranges hold %1.").arg(total));
        updateButtons();
        return false;
    }
    // The table and the silent count are cleared only once the ranges are known to be valid.
    m_table->setRowCount(0);
    m_silent = 0;
    ScanSettings settings;
    settings.port = quint16(m_port->value());
    // The box the window is connected to is listed from what the window
    // knows: a second connection to it would only disturb it.
    ScanResult here;
    // The connected box is skipped only if it uses the port being scanned and its address lies
    // within a range, both ends included. Its row is added first, so addRow selects it as row 0.
    if (connectedBox(&here) && here.port == settings.port) {
        const quint32 a = here.address.toIPv4Address();
        for (const ScanRange& r : ranges)
            if (a >= r.first && a <= r.last) {
                settings.skip << a;
                addRow(here, kConnectedHere);
                break;
            }
    }
    // Assigning the pointer destroys any earlier scanner. The signals are connected before
    // start(), so no result is missed.
    m_scanner = std::make_unique<BoxScanner>(settings);
    connect(m_scanner.get(), &BoxScanner::result, this, &BoxFinder::onResult);
    connect(m_scanner.get(), &BoxScanner::finished, this, &BoxFinder::onScanEnded);
    m_scanner->start(ranges);
    // qMax keeps the bar from becoming a 0..0 busy bar when the scanner reports no addresses.
    m_progress->setRange(0, qMax(1, m_scanner->total()));
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%v of %m addresses"));
    m_scanNote = scanOverlapNote(ranges);
    if (!m_scanNote.isEmpty())
        m_scanNote = QLatin1Char(' ') + m_scanNote.left(1).toUpper() + m_scanNote.mid(1) + QLatin1Char('.');
    say(QStringLiteral("Asking %1 addresses on port %2…").arg(m_scanner->total()).arg(settings.port) + m_scanNote);
    updateButtons();
    return true;
}

void BoxFinder::onResult(const ScanResult& r)
{
    m_progress->setValue(m_scanner ? m_scanner->done() : 0);
    // Only answers from a box become rows; every other answer counts as an address without a box.
    if (r.state != ScanResult::State::Box) {
        ++m_silent;
        return;
    }
    addRow(r, QStringLiteral("found"));
}

void BoxFinder::addRow(const ScanResult& r, const QString& status)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* address = new QTableWidgetItem(r.port == 8 ? r.address.toString()
                                                     : QStringLiteral("%1:%2").arg(r.address.toString()).arg(r.port));
    address->setData(Qt::UserRole, r.address.toString());
    address->setData(Qt::UserRole + 1, int(r.port));
    m_table->setItem(row, Address, address);
    m_table->setItem(row, Model, new QTableWidgetItem(r.modelCode));
    // A negative box ID and a firmware of 0 are both shown as "-".
    m_table->setItem(row, BoxId, new QTableWidgetItem(r.boxId < 0 ? QStringLiteral("-") : QString::number(r.boxId)));
    m_table->setItem(row, Firmware, new QTableWidgetItem(r.firmware ? QString::number(r.firmware) : QStringLiteral("-")));
    m_table->setItem(row, Kind, new QTableWidgetItem(kindWord(r.kind())));
    m_table->setItem(row, Status, new QTableWidgetItem(status));
    // The first row found is chosen at once, so Connect works without a click.
    if (row == 0)
        m_table->selectRow(0);
}

void BoxFinder::onScanEnded()
{
    // The count of boxes found includes the row of the connected box.
    const int found = m_table->rowCount();
    if (m_scanner)
        m_progress->setValue(m_scanner->done());
    say(QStringLiteral("%1 box%2 found; %3 address%4 without a box.")
            .arg(found)
            .arg(found == 1 ? QString() : QStringLiteral("es"))
            .arg(m_silent)
            .arg(m_silent == 1 ? QString() : QStringLiteral("es")) +
        m_scanNote);
    updateButtons();
}

void BoxFinder::stopAll()
{
    if (m_scanner && m_scanner->running()) {
        m_scanner->stop();
        say(QStringLiteral("Stopped: %1 box%2 found so far.").arg(m_table->rowCount()).arg(m_table->rowCount() == 1 ? "" : "es"));
    }
    if (m_fleet.running()) {
        m_fleet.stop();
        // Only a firmware run says more, because a transfer that is running is not cut short.
        if (m_fleet.work() == FleetRunner::Work::Firmware)
            say(QStringLiteral("Stopping: boxes not started yet are left alone; a transfer that runs goes on to its end."));
    }
    updateButtons();
}

QList<int> BoxFinder::chosenRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        rows << i.row();
    // selectedRows() is in no set order. Sorting keeps the fleet's box order the same as the table
    // order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BoxFinder::updateButtons()
{
    const bool scanning = m_scanner && m_scanner->running();
    const bool fleet = m_fleet.running();
    const QList<int> rows = chosenRows();
    const int chosen = int(rows.size());
    int connectedRow = -1;
    // When several chosen rows are given, this keeps the last one that is connected.
    for (int row : rows)
        if (rowIsConnected(row))
            connectedRow = row;
    const QString fleetRuns = QStringLiteral("a run for several boxes is going on: wait for it, or Stop it");
    const QString scanRuns = QStringLiteral("a scan is going on: wait for it, or Stop it");
    setEnabledWhy(m_scan, !scanning && !fleet, fleet ? fleetRuns : scanRuns);
    m_range->setEnabled(!scanning && !fleet);
    m_port->setEnabled(!scanning && !fleet);
    setEnabledWhy(m_stop, scanning || fleet, QStringLiteral("nothing is going on to stop"));
    // Connect stays usable while a scan runs; reasons are checked in priority order, and the first
    // that applies is the one shown.
    QString why;
    if (fleet)
        why = fleetRuns;
    else if (chosen == 0)
        why = QStringLiteral("no box is chosen: click one in the table");
    else if (chosen > 1)
        why = QStringLiteral("%1 boxes are chosen: the window connects to one").arg(chosen);
    else if (connectedRow >= 0)
        why = QStringLiteral("the window is connected to this box already");
    setEnabledWhy(m_connect, why.isEmpty(), why);
    why.clear();
    if (fleet)
        why = fleetRuns;
    else if (scanning)
        why = scanRuns;
    else if (chosen == 0)
        why = QStringLiteral("no box is chosen: click one in the table (Ctrl or Shift for several)");
    else if (connectedRow >= 0)
        why = QStringLiteral("the window is connected to %1: leave it out, or disconnect the window first")
                  .arg(m_table->item(connectedRow, Address)->text());
    setEnabledWhy(m_backup, why.isEmpty(), why);
    setEnabledWhy(m_firmware, why.isEmpty(), why);
}

void BoxFinder::watchSession(const Session* session)
{
    // Every link from the earlier session to this dialog is cut, so its signals no longer mark
    // rows.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (!session)
        return;
    connect(session, &Session::connected, this, &BoxFinder::markConnected);
    connect(session, &Session::linkClosed, this, &BoxFinder::markConnected);
    // The pointer is cleared when the session goes away, so connectedBox never uses a session that
    // no longer exists.
    connect(session, &QObject::destroyed, this, [this] { m_session = nullptr; });
    // The session may already be connected when it is handed over.
    markConnected();
}

bool BoxFinder::connectedBox(ScanResult* box) const
{
    // Only a TCP link that is up can be listed as a scan would list it.
    if (!m_session || !m_session->linkUp() || !m_session->isTcp())
        return false;
    const auto* tcp = dynamic_cast<const TcpLink*>(m_session->link());
    quint32 address = 0;
    quint16 port = 0;
    if (!tcp || !tcp->peer(&address, &port))
        return false;
    const SettingsStore& st = m_session->store;
    box->address = Ipv4Address(address);
    box->port = port;
    box->state = ScanResult::State::Box;
    box->k306 = m_session->deviceKind == 3;
    box->modelCode = st.modelCodeText();
    box->modelFlags = st.modelFlags;
    box->firmware = st.firmwareVersion;
    // The box ID comes from the first window's settings, and only when a firmware version is
    // known; otherwise it is -1, shown as "-".
    box->boxId = st.firmwareVersion ? int(st.window[0].boxId) : -1;
    return true;
}

bool BoxFinder::rowIsConnected(int row) const
{
    ScanResult here;
    const QTableWidgetItem* item = m_table->item(row, Address);
    // A row counts as connected only if both its stored address text and its port equal the link's
    // peer.
    return item && connectedBox(&here) && item->data(Qt::UserRole).toString() == here.address.toString() &&
           item->data(Qt::UserRole + 1).toInt() == here.port;
}

void BoxFinder::markConnected()
{
    // The mark follows the window: the row of the box it is connected to
    // now says so, a row it was connected to before is a found box again.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* status = m_table->item(row, Status);
        if (!status)
            continue;
        if (rowIsConnected(row))
            status->setText(kConnectedHere);
        else if (status->text() == kConnectedHere)
            status->setText(QStringLiteral("found"));
    }
    updateButtons();
}

void BoxFinder::connectChosen()
{
    const QList<int> rows = chosenRows();
    // Exactly one row must be chosen. The dialog connects nothing itself; the signal's receiver
    // does.
    if (rows.size() != 1 || m_fleet.running())
        return;
    const QTableWidgetItem* item = m_table->item(rows.first(), Address);
    if (!item)
        return;
    emit connectRequested(item->data(Qt::UserRole).toString(), quint16(item->data(Qt::UserRole + 1).toInt()));
}

void BoxFinder::runFleet(FleetRunner::Work work)
{
    const QList<int> rows = chosenRows();
    if (rows.isEmpty() || busy())
        return;
    const QString path = work == FleetRunner::Work::Backup ? chooseFolder() : chooseImage();
    if (path.isEmpty())
        return;  // the choice was cancelled
    QList<FleetTarget> boxes;
    for (int row : rows) {
        const QTableWidgetItem* item = m_table->item(row, Address);
        boxes << FleetTarget{item->data(Qt::UserRole).toString(), quint16(item->data(Qt::UserRole + 1).toInt())};
    }
    QString error;
    // On failure the error is shown, and the rows, the progress bar and m_fleetRows are left as
    // they were.
    if (!m_fleet.start(work, boxes, path, 4, &error)) {
        say(error);
        return;
    }
    // The boxes were built from these same sorted rows, so fleet index i is table row
    // m_fleetRows[i].
    m_fleetRows = rows;
    m_fleetDone = 0;
    for (int row : rows)
        m_table->item(row, Status)->setText(QStringLiteral("waiting"));
    m_progress->setRange(0, int(rows.size()));
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%v of %m boxes"));
    say(work == FleetRunner::Work::Backup ? QStringLiteral("Backing up %1 box%2 into %3…")
                                                .arg(rows.size())
                                                .arg(rows.size() == 1 ? "" : "es")
                                                .arg(path)
                                          : QStringLiteral("Updating the firmware of %1 box%2 from %3…")
                                                .arg(rows.size())
                                                .arg(rows.size() == 1 ? "" : "es")
                                                .arg(path));
    updateButtons();
}

void BoxFinder::onFleetEnded()
{
    const int total = int(m_fleet.boxes().size());
    const int failed = m_fleet.failedCount();
    const int stopped = m_fleet.stoppedCount();
    // The boxes that are ok are the rest: with 5 boxes, 1 failed and 1 stopped, the text reads
    // "Backup: 3 of 5 boxes ok, 1 failed (see the Status column), 1 left alone after Stop."
    say(QStringLiteral("%1: %2 of %3 boxes ok%4%5.")
            .arg(m_fleet.work() == FleetRunner::Work::Backup ? QStringLiteral("Backup") : QStringLiteral("Firmware"))
            .arg(total - failed - stopped)
            .arg(total)
            .arg(failed ? QStringLiteral(", %1 failed (see the Status column)").arg(failed) : QString())
            .arg(stopped ? QStringLiteral(", %1 left alone after Stop").arg(stopped) : QString()));
    updateButtons();
}

void BoxFinder::closeEvent(QCloseEvent* e)
{
    // A scan ends with the dialog; a run for several boxes goes on (the
    // dialog shows it again when opened).
    if (m_scanner && m_scanner->running())
        m_scanner->stop();
    updateButtons();
    QDialog::closeEvent(e);
}

} // namespace mx
