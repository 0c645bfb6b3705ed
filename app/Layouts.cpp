/*
 * Builds the window's middle part: a four-button window selector with an input and an output
 * square per window, the tab control holding the pages, and the K306 panel, which is kept off to
 * the right. The session drives it through applyKindLayout, applyModelLayout, the setting-tab
 * calls and refreshWindowButtons. A tab or window button changed by the user starts the page's
 * onShow or the session's selectWindow. While a chain runs, a new tab only refreshes from the
 * store and defers its entry, and a window click is undone. m_tabGuard, raised by TabGuard in
 * layout code, makes onTabChanged ignore tab changes the code itself causes.
 */
#include "app/Layouts.h"

#include "kinds/K306Panel.h"
#include "pages/ChangeReport.h"
#include "pages/Page.h"
#include "pages/PageHost.h"
#include "protocol/Session.h"
#include "ui/GreyReason.h"
#include "ui/StatusLine.h"
#include "ui/StatusSquare.h"
#include "ui/Widgets.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace mx {

namespace {

// Object names of the overlap scroll bars whose maximum applyModelLayout sets from the store's
// overlap centre.
const char* const kOverlapBars[] = {"SBOle", "SBOre", "SBOte", "SBObe",
                                    "SBPIPOverlapL", "SBPIPOverlapR", "SBPIPOverlapT", "SBPIPOverlapB"};

class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* o = nullptr, const QWidget* w = nullptr) const override
    {
        // Only the horizontal tab margin is changed, to 8 pixels; every other metric comes from
        // the base style.
        return m == PM_TabBarTabHSpace ? 8 : QProxyStyle::pixelMetric(m, o, w);
    }
};

} // namespace

Layouts::Layouts(PageHost& host) : m_host(host), m_session(host.session()), m_window(host.widget())
{
    // Window selector with its input and output indicators.
    m_btnFrame = placed(new QFrame(&m_window), "BtnFrame", 790, 62, 60, 184);
    m_btnFrame->setFrameShape(QFrame::StyledPanel);
    m_btnFrame->setFrameShadow(QFrame::Raised);
    m_winGroup = new QButtonGroup(this);
    m_winGroup->setExclusive(true);
    // Buttons are 44 px apart, starting at y 8. For example, window 3 (i 2) has its button at y
    // 96, its input square at 98 and its output square at 116.
    for (int i = 0; i < 4; ++i) {
        const int y = 8 + 44 * i;
        auto* b = makeSpeedButton(QStringLiteral("BtnWin%1").arg(i + 1), QString::number(i + 1), m_btnFrame, m_winGroup, i);
        b->setGeometry(6, y, 30, 36);
        m_winBtns[size_t(i)] = b;
        // The lambda captures i by reference, so each square takes the number of the current pass.
        auto indicator = [&](const char* prefix, int top) {
            auto* p = new StatusSquare(m_btnFrame);
            p->setObjectName(QLatin1String(prefix) + QString::number(i + 1));
            p->setGeometry(40, top, 14, 14);
            paintPanel(p, winColor(kSilver));
            return p;
        };
        m_pnlIpt[size_t(i)] = indicator("PnlIpt", y + 2);
        m_pnlOpt[size_t(i)] = indicator("PnlOpt", y + 20);
    }
    // Window 1 starts checked; the exclusive group keeps only one button checked.
    m_winBtns[0]->setChecked(true);
    connect(m_winGroup, &QButtonGroup::idClicked, this, &Layouts::onWinButtonClicked);

    // The page control.
    m_gbPages = placed(new QGroupBox(&m_window), "GBPages", 8, 58, 776, 404);
    m_pcMain = placed(new QTabWidget(m_gbPages), "PCMain", 4, 4, 768, 396);
    // Twelve captions share one row: narrow tab margins and a slightly
    // smaller face keep them all in view. The face follows the desktop's
    // font (8 pt beside the usual 9 pt), so a larger font enlarges the tabs too.
    auto* tabStyle = new CompactTabStyle;
    // setStyle does not take ownership of the style, so parenting it to the tab bar deletes it
    // together with the bar.
    tabStyle->setParent(m_pcMain->tabBar());
    m_pcMain->tabBar()->setStyle(tabStyle);
    QFont tabFont = m_pcMain->tabBar()->font();
    // pointSizeF is not positive for a font sized in pixels, and then the size is left alone.
    // Otherwise 9 pt becomes 8 pt and 12 pt becomes about 10.7 pt.
    if (tabFont.pointSizeF() > 0)
        tabFont.setPointSizeF(tabFont.pointSizeF() * 8 / 9);
    m_pcMain->tabBar()->setFont(tabFont);
    connect(m_pcMain, &QTabWidget::currentChanged, this, &Layouts::onTabChanged);

    // The K306 panel waits beyond the right edge until its layout is applied.
    m_k306 = new K306Panel(host, &m_window);
    m_k306->setGeometry(856, 58, 776, 404);
    m_k306->hide();
}

void Layouts::addPage(Page* page, const char* sheetName, const QString& caption, int tag)
{
    page->setObjectName(QLatin1String(sheetName));
    page->setProperty("tag", tag);
    // Adding the first tab can make it current and emit currentChanged; with the guard raised,
    // that runs no page entry.
    TabGuard guard(m_tabGuard);
    m_pcMain->addTab(page, caption);
    // What the user changes on the page goes to the window's history.
    reportUserChanges(*page, int(m_pages.size()));
    // The index passed to reportUserChanges above is the page's position before it is appended,
    // which is its tab index because pages are added in order.
    m_pages << page;
}

void Layouts::setStartState()
{
    {
        // The guard covers only the tab changes; the window buttons below are not tab changes.
        TabGuard guard(m_tabGuard);
        m_pcMain->setTabEnabled(PageHost::AboutPageIdx, false);
        m_pcMain->setTabVisible(PageHost::AboutPageIdx, false);
        m_pcMain->setCurrentIndex(PageHost::PicturePageIdx);
    }
    for (int i = 1; i < 4; ++i)
        m_winBtns[size_t(i)]->setEnabled(true);
    // The selector frame is sized to reach 8 px below the fourth button.
    m_btnFrame->resize(m_btnFrame->width(), bottomOf(m_winBtns[3]) + 8);
    if (auto* rg = m_window.findChild<RadioGroup*>(QStringLiteral("RGPIPOrientation"))) {
        // Sub-window orientations 1 and 2 start greyed; applyModelLayout enables them for models
        // that allow them.
        rg->setItemEnabled(1, false);
        rg->setItemEnabled(2, false);
    }
}

Page* Layouts::page(int index) const
{
    // An index outside the list gives null, which onTabChanged treats as a page with nothing to
    // show.
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

Page* Layouts::activePage() const
{
    // Null when no tab is current or the current widget is not a Page.
    return qobject_cast<Page*>(m_pcMain->currentWidget());
}

QToolButton* Layouts::windowButton(int w) const
{
    return w >= 0 && w < 4 ? m_winBtns[size_t(w)] : nullptr;
}

int Layouts::k306Width() const
{
    return m_btnFrame->x() + 2;
}

void Layouts::pressWindowButton(int w)
{
    // setChecked emits no idClicked, so no window is selected and no session call is made.
    m_winBtns[size_t(w)]->setChecked(true);
}

void Layouts::setInputLabels()
{
    // Every page gets the active window's labels, not only the page that is shown.
    const int w = m_session.store.active();
    for (Page* p : m_pages)
        p->setInputLabels(w);
}

void Layouts::setControlShown(const char* name, bool shown)
{
    // An unknown object name changes nothing. A control that is hidden is also disabled, so keys
    // cannot reach it.
    if (auto* w = m_window.findChild<QWidget*>(QLatin1String(name))) {
        w->setVisible(shown);
        w->setEnabled(shown);
    }
}

void Layouts::setPageShown(int index, bool shown)
{
    m_pcMain->setTabVisible(index, shown);
    m_pcMain->setTabEnabled(index, shown);
}

// Disconnecting counts as a running chain even when the link is already down.
bool Layouts::chainRunning() const
{
    // Chains run over a link; offline a step left behind is no chain. The
    // last position of a drag let go counts as one until the box has it.
    return m_session.disconnecting() ||
           (m_session.linkUp() && (m_session.dialogueStep != 0 || m_session.handMoving()));
}

void Layouts::sayWindowBusy()
{
    m_host.statusLine()->say(QStringLiteral("Window not changed: the box is busy; choose it again when it has finished."));
}

void Layouts::onTabChanged(int index)
{
    // Tab changes caused by layout code under TabGuard end here.
    if (m_tabGuard)
        return;
    Page* p = page(index);
    if (!p || !p->hasShow())
        return;
    // While a chain runs the page shows the store; its entry would cut the
    // chain short, so the engine runs it once the chain has ended.
    if (chainRunning()) {
        // The page is shown from the store now, and the session runs its entry after the chain
        // ends.
        p->refreshFromStore();
        m_session.deferPageEntry();
        return;
    }
    p->onShow();
}

void Layouts::selectWindowButton(int w)
{
    // Out-of-range numbers are ignored; KeyMap passes 0..3 for Ctrl+Alt+1..4, and only for windows
    // the box has.
    if (w < 0 || w > 3)
        return;
    // setChecked emits no idClicked, so the click handler is called directly.
    m_winBtns[size_t(w)]->setChecked(true);
    onWinButtonClicked(w);
}

void Layouts::onWinButtonClicked(int w)
{
    // A selection sends at once and would cut a running chain short: the
    // click is dropped, the selector stays, and the user is told why.
    if (chainRunning()) {
        // Re-checks the button of the window that is still active, undoing the check the click
        // made.
        m_winBtns[size_t(m_session.store.active())]->setChecked(true);
        sayWindowBusy();
        return;
    }
    // The store's active window is set first so that setInputLabels and selectWindow both read the
    // new value.
    m_session.store.activeWindow = uint32_t(w);
    setInputLabels();
    m_session.selectWindow(w);
}

void Layouts::applyKindLayout(bool k306)
{
    TabGuard guard(m_tabGuard);
    m_k306Layout = k306;
    // The firmware group box moves between the K306 panel and the firmware page, depending on the
    // layout.
    QWidget* firmware = m_window.findChild<QWidget*>(QStringLiteral("GBFirmware"));
    if (k306) {
        QWidget* net2 = m_k306->findChild<QWidget*>(QStringLiteral("GBNET2"));
        if (firmware && net2) {
            firmware->setParent(m_k306);
            // On the K306 panel it goes 2 px below the GBNET2 group, at the same x.
            firmware->move(net2->x(), bottomOf(net2) + 2);
            firmware->show();
        }
        m_btnFrame->hide();
        m_gbPages->hide();
        // The K306 panel takes the page group's position, so it appears where the pages were.
        m_k306->move(m_gbPages->pos());
        m_k306->show();
    } else {
        if (firmware && page(PageHost::FirmwarePageIdx)) {
            firmware->setParent(page(PageHost::FirmwarePageIdx));
            firmware->move(8, 6);
            firmware->show();
        }
        m_btnFrame->show();
        m_gbPages->show();
        m_k306->hide();
    }
    // Emitted for both layouts, so the window can resize to either width.
    emit widthChanged();
}

void Layouts::applyModelLayout()
{
    TabGuard guard(m_tabGuard);
    setInputLabels();
    for (Page* p : m_pages)
        p->applyModelLayout();

    const auto& store = m_session.store;
    // The class decides which pages are shown in the four calls that follow.
    const int cls = Session::modelClass(store.modelFlags);
    const bool full = cls == 0x10 || cls == 0x40;   // the models with rotation, profiles 6..10 and PIP colour
    setPageShown(PageHost::WarpPageIdx, cls != 0x40);
    setPageShown(PageHost::Blend2PageIdx, cls != 0x40);
    setPageShown(PageHost::PipPageIdx, cls != 0x80);
    setPageShown(PageHost::SubWinPageIdx, cls != 0x80);
    if (cls == 0x40) {
        setPageShown(PageHost::Blend1PageIdx, false);
    } else {
        // A model code with "L" at index 3 has two warp pages and no blend page.
        const bool reduced = store.modelCode[3] == 'L';
        // The reduced-blend link flag is only ever set here, never cleared.
        if (reduced)
            m_session.linkFlags |= lf::ReducedBlend;
        setPageShown(PageHost::Blend1PageIdx, !reduced);
        setControlShown("GBCorner", !reduced);
        setControlShown("GBOffset", !reduced);
        // The reduced models show both warp pages under numbered captions; the others keep the
        // usual captions.
        m_pcMain->setTabText(PageHost::WarpPageIdx, reduced ? QStringLiteral("Warp Adjust 1") : QStringLiteral("Warp Adjust"));
        m_pcMain->setTabText(PageHost::Blend2PageIdx, reduced ? QStringLiteral("Warp Adjust 2") : QStringLiteral("Blend 2"));
    }
    if (auto* rg = m_window.findChild<RadioGroup*>(QStringLiteral("RGPIPOrientation"))) {
        const QString why = QStringLiteral("this box model cannot turn a sub window by 90 or 270");
        setEnabledWhy(rg->button(1), full, why);
        setEnabledWhy(rg->button(2), full, why);
    }
    const QString noProfile = QStringLiteral("this box model keeps profiles 1 to 5 only");
    // The load and save buttons for profiles 6 to 10 are greyed with a reason; the qPrintable
    // result lives until each call returns.
    for (int i = 6; i <= 10; ++i) {
        setControlEnabled(m_window, qPrintable(QStringLiteral("BtnLdPF%1").arg(i)), full, noProfile);
        setControlEnabled(m_window, qPrintable(QStringLiteral("BtnSvPF%1").arg(i)), full, noProfile);
    }
    for (const char* name : {"GBPIPColor", "BtnPShiftU", "BtnPShiftD", "BtnPShiftL", "BtnPShiftR"})
        setControlShown(name, full);
    // The overlap bars range up to twice the centre: for example, a centre of 64 gives a maximum
    // of 128.
    const int overlapMax = int(2 * store.overlapCentre);
    for (const char* name : kOverlapBars) {
        if (auto* bar = m_window.findChild<QScrollBar*>(QLatin1String(name)))
            bar->setMaximum(overlapMax);
    }
}

void Layouts::showSettingTabs()
{
    TabGuard guard(m_tabGuard);
    // Tabs 5, 6 and 7 are left as they are.
    for (int i : {0, 1, 2, 3, 4, 8, 9, 10})
        m_pcMain->setTabVisible(i, true);
}

void Layouts::hideSettingTabs()
{
    TabGuard guard(m_tabGuard);
    for (int i = 0; i <= 10; ++i)
        m_pcMain->setTabVisible(i, false);
}

void Layouts::refreshWindowButtons()
{
    // count - 1 indexes the buttons below, so count must be between 1 and 4.
    const int count = m_session.store.windows();
    const QString why = count == 1 ? QStringLiteral("the box has one window")
                                   : QStringLiteral("the box has %1 windows").arg(count);
    for (int i = 1; i < 4; ++i)
        setEnabledWhy(m_winBtns[size_t(i)], i < count, why);
    // The frame ends 8 px below the last enabled button when all four are in use, and 6 px below
    // it otherwise.
    const int extra = count == 4 ? 8 : 6;
    m_btnFrame->resize(m_btnFrame->width(), bottomOf(m_winBtns[size_t(count - 1)]) + extra);
    m_winBtns[size_t(m_session.store.active())]->setChecked(true);
}

void Layouts::paintIndicators(uint32_t inputMask, uint32_t outputMask)
{
    for (int w = 0; w < 4; ++w) {
        // Bit w of each mask lights window w+1: an inputMask of 0b0101 paints the input squares of
        // windows 1 and 3 lime and the others silver.
        paintPanel(m_pnlIpt[size_t(w)], winColor((inputMask >> w) & 1 ? kLime : kSilver));
        paintPanel(m_pnlOpt[size_t(w)], winColor((outputMask >> w) & 1 ? kOrange : kSilver));
    }
}

} // namespace mx
