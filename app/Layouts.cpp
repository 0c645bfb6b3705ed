// The main window's layouts: which pages and controls a model shows, the
// K306 layout in place of the pages, the setting tabs, and the window
// selector with its indicators (a window chosen by button or page tab).
#include "app/Main.h"
#include "app/WindowParts.h"

#include "pages/Page.h"
#include "ui/GreyReason.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

namespace mx {

namespace {

const char* const kOverlapBars[] = {"SBOle", "SBOre", "SBOte", "SBObe",
                                    "SBPIPOverlapL", "SBPIPOverlapR", "SBPIPOverlapT", "SBPIPOverlapB"};

} // namespace

void MainWindow::setInputLabels()
{
    const int w = m_session.store.active();
    for (Page* p : m_pages)
        p->setInputLabels(w);
}

void MainWindow::setControlShown(const char* name, bool shown)
{
    if (auto* w = findChild<QWidget*>(QLatin1String(name))) {
        w->setVisible(shown);
        w->setEnabled(shown);
    }
}

void MainWindow::setControlEnabled(const char* name, bool enabled, const QString& why)
{
    setEnabledWhy(findChild<QWidget*>(QLatin1String(name)), enabled, why);
}

void MainWindow::setPageShown(int index, bool shown)
{
    m_pcMain->setTabVisible(index, shown);
    m_pcMain->setTabEnabled(index, shown);
}

bool MainWindow::chainRunning() const
{
    // Chains run over a link; offline a step left behind is no chain. The
    // last position of a drag let go counts as one until the box has it.
    return m_session.disconnecting() ||
           (m_session.linkUp() && (m_session.dialogueStep != 0 || m_session.handMoving()));
}

void MainWindow::sayWindowBusy()
{
    m_statusLine->say(QStringLiteral("Window not changed: the box is busy; choose it again when it has finished."));
}

void MainWindow::onTabChanged(int index)
{
    if (m_tabGuard)
        return;
    Page* p = page(index);
    if (!p || !p->hasShow())
        return;
    // While a chain runs the page shows the store; its entry would cut the
    // chain short, so the engine runs it once the chain has ended.
    if (chainRunning()) {
        p->refreshFromStore();
        m_session.deferPageEntry();
        return;
    }
    p->onShow();
}

void MainWindow::selectWindowButton(int w)
{
    if (w < 0 || w > 3)
        return;
    m_winBtns[size_t(w)]->setChecked(true);
    onWinButtonClicked(w);
}

void MainWindow::onWinButtonClicked(int w)
{
    // A selection sends at once and would cut a running chain short: the
    // click is dropped, the selector stays, and the user is told why.
    if (chainRunning()) {
        m_winBtns[size_t(m_session.store.active())]->setChecked(true);
        sayWindowBusy();
        return;
    }
    m_session.store.activeWindow = uint32_t(w);
    setInputLabels();
    m_session.selectWindow(w);
}

void MainWindow::applyKindLayout(bool k306)
{
    TabGuard guard(m_tabGuard);
    m_k306Layout = k306;
    QWidget* firmware = findChild<QWidget*>(QStringLiteral("GBFirmware"));
    if (k306) {
        QWidget* net2 = m_k306->findChild<QWidget*>(QStringLiteral("GBNET2"));
        if (firmware && net2) {
            firmware->setParent(m_k306);
            firmware->move(net2->x(), bottomOf(net2) + 2);
            firmware->show();
        }
        m_btnFrame->hide();
        m_gbPages->hide();
        m_k306->move(m_gbPages->pos());
        m_k306->show();
    } else {
        if (firmware && page(FirmwarePageIdx)) {
            firmware->setParent(page(FirmwarePageIdx));
            firmware->move(8, 6);
            firmware->show();
        }
        m_btnFrame->show();
        m_gbPages->show();
        m_k306->hide();
    }
    snapSize();
}

void MainWindow::applyModelLayout()
{
    TabGuard guard(m_tabGuard);
    setInputLabels();
    for (Page* p : m_pages)
        p->applyModelLayout();

    const auto& store = m_session.store;
    const int cls = Session::modelClass(store.modelFlags);
    const bool full = cls == 0x10 || cls == 0x40;   // the models with rotation, profiles 6..10 and PIP colour
    setPageShown(WarpPageIdx, cls != 0x40);
    setPageShown(Blend2PageIdx, cls != 0x40);
    setPageShown(PipPageIdx, cls != 0x80);
    setPageShown(SubWinPageIdx, cls != 0x80);
    if (cls == 0x40) {
        setPageShown(Blend1PageIdx, false);
    } else {
        // A model code with "L" at index 3 has two warp pages and no blend page.
        const bool reduced = store.modelCode[3] == 'L';
        if (reduced)
            m_session.linkFlags |= lf::ReducedBlend;
        setPageShown(Blend1PageIdx, !reduced);
        setControlShown("GBCorner", !reduced);
        setControlShown("GBOffset", !reduced);
        m_pcMain->setTabText(WarpPageIdx, reduced ? QStringLiteral("Warp Adjust 1") : QStringLiteral("Warp Adjust"));
        m_pcMain->setTabText(Blend2PageIdx, reduced ? QStringLiteral("Warp Adjust 2") : QStringLiteral("Blend 2"));
    }
    if (auto* rg = findChild<RadioGroup*>(QStringLiteral("RGPIPOrientation"))) {
        const QString why = QStringLiteral("this box model cannot turn a sub window by 90 or 270");
        setEnabledWhy(rg->button(1), full, why);
        setEnabledWhy(rg->button(2), full, why);
    }
    const QString noProfile = QStringLiteral("this box model keeps profiles 1 to 5 only");
    for (int i = 6; i <= 10; ++i) {
        setControlEnabled(qPrintable(QStringLiteral("BtnLdPF%1").arg(i)), full, noProfile);
        setControlEnabled(qPrintable(QStringLiteral("BtnSvPF%1").arg(i)), full, noProfile);
    }
    for (const char* name : {"GBPIPColor", "BtnPShiftU", "BtnPShiftD", "BtnPShiftL", "BtnPShiftR"})
        setControlShown(name, full);
    const int overlapMax = int(2 * store.overlapCentre);
    for (const char* name : kOverlapBars) {
        if (auto* bar = findChild<QScrollBar*>(QLatin1String(name)))
            bar->setMaximum(overlapMax);
    }
}

void MainWindow::showSettingTabs()
{
    TabGuard guard(m_tabGuard);
    for (int i : {0, 1, 2, 3, 4, 8, 9, 10})
        m_pcMain->setTabVisible(i, true);
}

void MainWindow::hideSettingTabs()
{
    TabGuard guard(m_tabGuard);
    for (int i = 0; i <= 10; ++i)
        m_pcMain->setTabVisible(i, false);
}

void MainWindow::refreshWindowButtons()
{
    const int count = m_session.store.windows();
    const QString why = count == 1 ? QStringLiteral("the box has one window")
                                   : QStringLiteral("the box has %1 windows").arg(count);
    for (int i = 1; i < 4; ++i)
        setEnabledWhy(m_winBtns[size_t(i)], i < count, why);
    const int extra = count == 4 ? 8 : 6;
    m_btnFrame->resize(m_btnFrame->width(), bottomOf(m_winBtns[size_t(count - 1)]) + extra);
    m_winBtns[size_t(m_session.store.active())]->setChecked(true);
}

void MainWindow::paintIndicators(uint32_t inputMask, uint32_t outputMask)
{
    for (int w = 0; w < 4; ++w) {
        paintPanel(m_pnlIpt[size_t(w)], winColor((inputMask >> w) & 1 ? kLime : kSilver));
        paintPanel(m_pnlOpt[size_t(w)], winColor((outputMask >> w) & 1 ? kOrange : kSilver));
    }
}

} // namespace mx
