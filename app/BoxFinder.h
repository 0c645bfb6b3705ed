#pragma once
// "Find boxes…": asks every address of the ranges typed who it is, lists the
// boxes as they answer, connects the window to the one chosen, and backs up
// or updates the firmware of several chosen boxes at once, each box's state
// in its own column.
#include "protocol/BoxScan.h"
#include "protocol/FleetRun.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace mx {

class Session;

class BoxFinder : public QDialog {
    Q_OBJECT
public:
    // range: the ranges the field starts with (empty: the machine's networks).
    BoxFinder(const QString& range, quint16 port, QWidget* parent = nullptr);
    ~BoxFinder() override;

    // Starts a scan of what the range field holds; false (said in the
    // dialog) when the field is not a list of ranges.
    bool startScan();
    bool busy() const;
    // Boxes of a run for several boxes whose firmware transfer runs now.
    int firmwareBoxesRunning() const;
    // Before the window closes: the scan stops and no further box starts;
    // with `now` every running box is let go at once (bounded), a firmware
    // transfer too.
    void stopForExit(bool now);
    // The window's session: the box it is connected to over Ethernet is
    // listed from what the window knows, marked, and never asked again.
    void watchSession(const Session* session);

    // How a folder or a firmware image is chosen (a file dialog by default).
    std::function<QString()> chooseFolder;
    std::function<QString()> chooseImage;

    // The column of each box's state.
    static constexpr int kStatusColumn = 5;

signals:
    // The user chose a box to connect the window to.
    void connectRequested(const QString& host, quint16 port);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void onResult(const ScanResult& r);
    void onScanEnded();
    void stopAll();
    void connectChosen();
    void runFleet(FleetRunner::Work work);
    void onFleetEnded();
    QList<int> chosenRows() const;
    void updateButtons();
    void say(const QString& text);
    // The box the window is connected to over Ethernet, as a scan would list it.
    bool connectedBox(ScanResult* box) const;
    void addRow(const ScanResult& r, const QString& status);
    void markConnected();
    bool rowIsConnected(int row) const;

    QLineEdit* m_range = nullptr;
    QSpinBox* m_port = nullptr;
    QPushButton* m_scan = nullptr;
    QPushButton* m_stop = nullptr;
    QProgressBar* m_progress = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_backup = nullptr;
    QPushButton* m_firmware = nullptr;
    std::unique_ptr<BoxScanner> m_scanner;
    FleetRunner m_fleet;
    QList<int> m_fleetRows;  // the table row of each box of the fleet run
    int m_fleetDone = 0;
    int m_silent = 0;
    QString m_scanNote;  // said with the scan's start and end: ranges that overlap
    const Session* m_session = nullptr;
};

} // namespace mx
