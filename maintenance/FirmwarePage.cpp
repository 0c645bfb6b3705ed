#include "maintenance/FirmwarePage.h"

#include "app/Widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace mx {

FirmwarePage::FirmwarePage(MainWindow& main) : Page(main)
{
    m_group = placed(new QGroupBox(QStringLiteral("Firmware"), this), "GBFirmware", 8, 6, 520, 164);
    placed(new QLineEdit(m_group), "FileLabel", 10, 24, 450, 24)->setReadOnly(true);
    placed(new QPushButton(QStringLiteral("..."), m_group), "BtnLoad", 466, 24, 40, 24);

    const char* infos[3] = {"DateLabel", "SizeLabel", "CksLabel"};
    for (int i = 0; i < 3; ++i)
        placed(new QLabel(m_group), infos[i], 10 + 170 * i, 54, 160, 18);

    auto* bar = placed(new QProgressBar(m_group), "ProgressBar1", 10, 80, 440, 20);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    placed(new QLabel(QStringLiteral("100 %"), m_group), "PLabel", 458, 81, 50, 18);
    placed(new QPushButton(QStringLiteral("Start"), m_group), "ProgBtn", 10, 116, 110, 30)->setEnabled(false);

    auto* debug = placed(new QGroupBox(QStringLiteral("Debug"), this), "GBDebug", 8, 178, 520, 80);
    const char* channels[4] = {"STCh1", "STCh2", "STCh3", "STCh4"};
    for (int i = 0; i < 4; ++i)
        placed(new QLabel(QStringLiteral("FF-FF-FF"), debug), channels[i], 10 + 110 * i, 22, 100, 18);
    auto* check = placed(new QCheckBox(QStringLiteral("Check Only"), debug), "CBCheck", 10, 48, 140, 20);
    check->setChecked(true);
    check->setEnabled(false);
    debug->setEnabled(false);
    debug->hide();
}

} // namespace mx
