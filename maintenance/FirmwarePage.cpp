/*
 * Builds the firmware page and serves as the display of the firmware transfer that
 * session().firmware() runs. loadClicked reads and checks an image, then shows its date, size and
 * byte sum. startClicked hands the chosen path to the engine, and the engine then drives the bar,
 * its colour, the Start button, the page switching and the channel labels through the FirmwareUi
 * overrides. As built here, the debug group is disabled and hidden, so diagnostics() stays false
 * until both of these change.
 */
#include "maintenance/FirmwarePage.h"

#include "pages/PageHost.h"
#include "ui/GreyReason.h"
#include "ui/Messages.h"
#include "ui/Widgets.h"
#include "model/FirmwareFile.h"
#include "protocol/Firmware.h"
#include "protocol/Session.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace mx {

FirmwarePage::FirmwarePage(PageHost& main) : Page(main)
{
    m_group = placed(new QGroupBox(QStringLiteral("Firmware"), this), "GBFirmware", 8, 6, 520, 170);
    m_file = placed(new QLineEdit(m_group), "FileLabel", 10, 24, 452, 24);
    // The path text is changed only by loadClicked, after a file has been read successfully.
    m_file->setReadOnly(true);
    // New firmware cannot be taken back by an undo.
    connect(&session().firmware(), &FirmwareTransfer::started, this,
            [this] { reportCannotUndo(QStringLiteral("the firmware update")); });
    auto* load = placed(new QPushButton(QStringLiteral("..."), m_group), "BtnLoad", 468, 24, 40, 24);
    connect(load, &QPushButton::clicked, this, &FirmwarePage::loadClicked);

    // Captions get no object name, unlike the placed value labels, and all of them sit on the same
    // row at y 56.
    auto caption = [this](const QString& text, int x, int width) {
        auto* l = new QLabel(text, m_group);
        l->setGeometry(x, 56, width, 18);
        return l;
    };
    caption(QStringLiteral("Date:"), 10, 40);
    m_date = placed(new QLabel(m_group), "DateLabel", 50, 56, 150, 18);
    caption(QStringLiteral("Size:"), 206, 36);
    m_size = placed(new QLabel(m_group), "SizeLabel", 242, 56, 90, 18);
    caption(QStringLiteral("Sum:"), 338, 36);
    m_cks = placed(new QLabel(m_group), "CksLabel", 374, 56, 110, 18);

    m_bar = placed(new QProgressBar(m_group), "ProgressBar1", 10, 86, 432, 20);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // No percentage until there is a file to transfer.
    m_percent = placed(new QLabel(m_group), "PLabel", 450, 87, 64, 18);
    m_start = placed(new QPushButton(QStringLiteral("Start"), m_group), "ProgBtn", 10, 122, 110, 32);
    // Start begins disabled with the not-connected reason; the engine later switches it through
    // setStartButton.
    setEnabledWhy(m_start, false, notConnectedReason());
    connect(m_start, &QPushButton::clicked, this, &FirmwarePage::startClicked);
    // The bar starts in the colour the engine uses for progress 0, so it looks the same before and
    // after the first transfer.
    setBarColour(FirmwareTransfer::progressColour(0));

    m_debug = placed(new QGroupBox(QStringLiteral("Debug"), this), "GBDebug", 8, 184, 520, 80);
    // The object names line up with m_channels, and showChannels fills the labels in this same
    // order.
    const char* channels[4] = {"STCh1", "STCh2", "STCh3", "STCh4"};
    for (int i = 0; i < 4; ++i)
        m_channels[i] = placed(new QLabel(QStringLiteral("FF-FF-FF"), m_debug), channels[i], 10 + 110 * i, 22, 100, 18);
    m_check = placed(new QCheckBox(QStringLiteral("Check Only"), m_debug), "CBCheck", 10, 48, 140, 20);
    // Check Only is ticked and cannot be changed; with the group disabled and hidden,
    // diagnostics() returns false, so checkOnly() is only read when the group is made usable.
    m_check->setChecked(true);
    m_check->setEnabled(false);
    m_debug->setEnabled(false);
    m_debug->hide();
}

void FirmwarePage::onShow()
{
    // Only the main family has on-screen aids to switch off; a firmware-only
    // box must not be sent a command it would never answer.
    if (session().deviceKind == 0)
        standardShow(0xB0);
    else
        guardedRefresh();
}

void FirmwarePage::loadClicked()
{
    // When chooseFile is set it replaces the dialog, and an empty answer means cancelled in either
    // case.
    const QString path = chooseFile
                             ? chooseFile()
                             : QFileDialog::getOpenFileName(this, QString(), main().firmwareFolder(),
                                                            QStringLiteral("BIN (*.BIN *.bin)"));
    if (path.isEmpty())
        return;
    // The folder is remembered even when the file below fails to read.
    main().rememberFirmwareFolder(path);
    QByteArray data;
    QDateTime modified;
    // readErrorText gives an empty text for a successful read, so any text here means the read
    // failed.
    const QString readError = readErrorText(readFirmwareFile(path, &data, &modified));
    if (!readError.isEmpty()) {
        Messages::plain(readError);  // the previous choice stays
        return;
    }
    m_fileName = path;
    m_file->setText(path);
    // The sum shown covers the whole file, even when planFirmware later splits it into loader and
    // main parts.
    showFileInfo(modified, data.size(), byteSum(data));
    // A new image starts from nothing transferred.
    if (!session().firmware().running()) {
        m_bar->setValue(m_bar->minimum());
        m_percent->setText(QStringLiteral("0 %"));
    }
}

void FirmwarePage::startClicked()
{
    // Returns silently when there is no link or a transfer is already running, so a second click
    // cannot start a second transfer.
    if (!session().linkUp() || session().firmware().running())
        return;
    // If beforeBulkChange returns false, nothing is sent to the box.
    if (!main().beforeBulkChange(QStringLiteral("Firmware update")))
        return;
    session().firmware().start(m_fileName);
}

// ---------------------------------------------------------------- FirmwareUi

void FirmwarePage::showProgress(int minimum, int maximum, int position, const QString& text)
{
    // The range is set first, because QProgressBar ignores a value outside its current range:
    // position 150 with a new range of 0..200 would be dropped if the old range 0..100 were still
    // in force.
    m_bar->setRange(minimum, maximum);
    m_bar->setValue(position);
    m_percent->setText(text);
}

void FirmwarePage::setBarColour(uint32_t bgr)
{
    // The bgr value passes through winColor; only the chunk colour varies, while the border and
    // background stay fixed.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #8c8c8c; background: #f4f4f4; }"
                                        "QProgressBar::chunk { background-color: %1; }")
                             .arg(winColor(bgr).name()));
}

void FirmwarePage::setStartButton(bool enabled)
{
    // The reason text follows the link: with the link up, a disabled Start means a transfer is
    // running, otherwise that no box is connected.
    setEnabledWhy(m_start, enabled,
                  session().linkUp() ? QStringLiteral("a transfer is running") : notConnectedReason());
}

void FirmwarePage::setStartCaption(const QString& caption)
{
    m_start->setText(caption);
}

void FirmwarePage::setPagesEnabled(bool enabled)
{
    // Disabling the host's whole page control keeps the user from switching pages while the engine
    // runs.
    main().pageControl()->setEnabled(enabled);
}

void FirmwarePage::showFileInfo(const QDateTime& modified, qint64 size, uint32_t sum)
{
    // Without a valid modification time, the date and size are blanked but the sum is still shown;
    // a sum of 0 reads "0000 0000".
    if (modified.isValid()) {
        m_date->setText(QLocale().toString(modified, QLocale::ShortFormat));
        m_size->setText(QString::number(size));
    } else {
        m_date->clear();
        m_size->clear();
    }
    m_cks->setText(checksumText(sum));
}

bool FirmwarePage::diagnostics()
{
    // The group's own state: the page itself is disabled during a transfer.
    return m_debug->isEnabledTo(m_debug->parentWidget()) && !m_debug->isHidden();
}

bool FirmwarePage::checkOnly()
{
    return m_check->isChecked();
}

void FirmwarePage::showChannels(const QStringList& texts)
{
    // Fewer than four texts leave the remaining labels unchanged, and texts beyond the fourth are
    // ignored.
    for (int i = 0; i < 4 && i < texts.size(); ++i)
        m_channels[i]->setText(texts[i]);
}

void FirmwarePage::log(const QString& line)
{
    main().appendMemo(line);
}

} // namespace mx
