#include "pages/PIPForm.h"

#include "ui/TextFit.h"
#include "ui/Widgets.h"
#include "model/Timing.h"
#include "protocol/Session.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace mx {

namespace {
constexpr int kWidthStep = 8;  // the box's output width runs in steps of 8 pixels
constexpr uint16_t kDefaultWidth = 800;
constexpr uint16_t kDefaultHeight = 600;

// Until both sizes are set (a fresh start: no box, no file), the one still 0
// is judged as its default, so the first change can pass the check at all.
uint32_t orDefault(uint16_t v, uint16_t fallback)
{
    return v ? v : fallback;
}
} // namespace

CusOutput::CusOutput(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TCusOutput"));
    setWindowTitle(QStringLiteral("Customixe Output Setting"));
    // A fixed dialog border: title and close, nothing to resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(372, 188);

    placed(new QLabel(QStringLiteral("Width"), this), "LBCusOutW", 16, 20, 60, 20);
    m_width = placed(new ScrollBar(Qt::Horizontal, this), "SBCusWidth", 80, 22, 200, 18);
    m_width->setRange(800, 4096);
    m_width->setSingleStep(kWidthStep);
    m_width->setPageStep(2 * kWidthStep);
    m_width->setValue(800);
    m_widthText = placed(new QLabel(QStringLiteral("800"), this), "STCusOutW", 292, 20, 64, 22);

    placed(new QLabel(QStringLiteral("Height"), this), "LBCusOutH", 16, 56, 60, 20);
    m_height = placed(new ScrollBar(Qt::Horizontal, this), "SBCusHeight", 80, 58, 200, 18);
    m_height->setRange(600, 3840);
    m_height->setValue(600);
    m_heightText = placed(new QLabel(QStringLiteral("600"), this), "STCusOutH", 292, 56, 64, 22);

    placed(new QLabel(QStringLiteral("Refresh"), this), "LBCusRate", 16, 94, 60, 20);
    m_rate = placed(new QComboBox(this), "CBRate", 80, 92, 120, 24);
    for (int i = 0; i < 6; ++i)
        m_rate->addItem(QStringLiteral("%1 Hz").arg(rateOfIndex(i)));
    m_rate->setCurrentIndex(3);

    auto* apply = placed(new QPushButton(QStringLiteral("Apply"), this), "TntButton1", 96, 140, 84, 28);
    auto* cancel = placed(new QPushButton(QStringLiteral("Cancel"), this), "BtnCusOut", 192, 140, 84, 28);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(m_width, &QScrollBar::valueChanged, this, &CusOutput::onWidthChanged);
    connect(m_width, &ScrollBar::endScroll, this, &CusOutput::onWidthEnd);
    connect(m_height, &QScrollBar::valueChanged, this,
            [this](int position) { m_heightText->setText(QString::number(position)); });
    connect(m_height, &ScrollBar::endScroll, this, &CusOutput::onHeightEnd);
    connect(m_rate, &QComboBox::activated, this, &CusOutput::onRateChosen);

    // Drawn for one font: grown as far as the font in use needs.
    const QSizeF grown = textScale(this);
    scaleChildren(this, grown);
    setFixedSize(scaled(width(), grown.width()), scaled(height(), grown.height()));
}

void CusOutput::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    loadControls();
}

void CusOutput::loadControls()
{
    // The bars clamp a size they cannot show; W and H stay what the box
    // reported until the user really changes one (Cancel keeps them, and
    // the rate checks judge the size the box has).
    m_width->setValue(cusWidth);
    m_height->setValue(cusHeight);
    const int item = rateIndexOrMinus1(cusRate);
    if (item >= 0)
        m_rate->setCurrentIndex(item);
}

void CusOutput::onWidthChanged(int position)
{
    const int rest = position % kWidthStep;
    if (rest) {
        // The bar itself holds only whole steps; this handler runs again with the rounded value.
        m_width->setValue(position - rest);
        return;
    }
    m_widthText->setText(QString::number(position));
}

void CusOutput::onWidthEnd()
{
    const int position = m_width->value();
    if (timingTooFast(uint32_t(position), orDefault(cusHeight, kDefaultHeight), cusRate)) {
        m_width->setValue(cusWidth);
        return;
    }
    cusWidth = uint16_t(position);
    m_session.sendSetting("CMW", cusWidth);
}

void CusOutput::onHeightEnd()
{
    const int position = m_height->value();
    if (timingTooFast(orDefault(cusWidth, kDefaultWidth), uint32_t(position), cusRate)) {
        m_height->setValue(cusHeight);
        return;
    }
    cusHeight = uint16_t(position);
    m_session.sendSetting("CMH", cusHeight);
}

void CusOutput::onRateChosen(int item)
{
    const int rate = rateOfIndex(item);
    if (timingTooFast(cusWidth, cusHeight, uint32_t(rate))) {
        const int previous = rateIndexOrMinus1(cusRate);
        if (previous >= 0)
            m_rate->setCurrentIndex(previous);
        return;
    }
    cusRate = uint8_t(rate);
    m_session.sendSetting("CMR", cusRate);
}

} // namespace mx
