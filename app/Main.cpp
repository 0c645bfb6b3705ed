#include "app/Main.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

#include "ui/ConnectField.h"
#include "ui/StatusLine.h"
#include "ui/Tooltips.h"
#include "model/SettingsFile.h"

#include "app/DiagnosticMenu.h"
#include "ui/Messages.h"
#include "ui/ProgressForm.h"
#include "ui/Widgets.h"
#include "kinds/K306Panel.h"
#include "link/HidMonitor.h"
#include "link/UsbLink.h"
#include "link/UsbLock.h"
#include "maintenance/FirmwarePage.h"
#include "maintenance/SystemPage.h"
#include "pages/AboutPage.h"
#include "pages/Blend1Page.h"
#include "pages/Blend2Page.h"
#include "pages/EdidPage.h"
#include "pages/InfoPage.h"
#include "pages/OutputPage.h"
#include "pages/Page.h"
#include "pages/PicturePage.h"
#include "pages/PipPage.h"
#include "pages/SubWinPage.h"
#include "pages/WallPage.h"
#include "pages/WarpPage.h"
#include "protocol/Tunables.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QToolTip>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cstring>

namespace mx {

namespace {

const uint32_t kLime = 0x00FF00;
const uint32_t kOrange = 0x058AF8;
const uint32_t kSilver = 0xC0C0C0;

const char* const kOverlapEdits[] = {"EditOle", "EditOre", "EditOte", "EditObe", "PIPOLE", "PIPORE", "PIPOTE", "PIPOBE"};
const char* const kOverlapBars[] = {"SBOle", "SBOre", "SBOte", "SBObe",
                                    "SBPIPOverlapL", "SBPIPOverlapR", "SBPIPOverlapT", "SBPIPOverlapB"};

// Tab changes made by layout code must not start a page entry.
struct TabGuard {
    explicit TabGuard(int& n) : n(n) { ++n; }
    ~TabGuard() { --n; }
    int& n;
};

class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* o = nullptr, const QWidget* w = nullptr) const override
    {
        return m == PM_TabBarTabHSpace ? 8 : QProxyStyle::pixelMetric(m, o, w);
    }
};

constexpr int kStatusLineHeight = 18;

int bottomOf(const QWidget* w)
{
    return w->y() + w->height();
}

} // namespace

QString versionCaption(const char* dateText)
{
    // "Mmm dd yyyy": month letters 0..2, day 4..5 (blank-padded), year 7..10.
    char d[12] = "??? ?? ????";
    if (dateText && std::strlen(dateText) >= 11)
        std::memcpy(d, dateText, 11);
    const char* month;
    switch (d[2]) {
    case 'n': month = d[1] == 'a' ? "01" : "06"; break;
    case 'b': month = "02"; break;
    case 'r': month = d[0] == 'M' ? "03" : "04"; break;
    case 'y': month = "05"; break;
    case 'l': month = "07"; break;
    case 'g': month = "08"; break;
    case 'p': month = "09"; break;
    case 't': month = "10"; break;
    case 'v': month = "11"; break;
    default: month = "12"; break;
    }
    const char day0 = d[4] == ' ' ? '0' : d[4];
    return QStringLiteral("Morvex Control Tool  V1.") + QStringLiteral("34") + QLatin1Char('.') + QLatin1Char(d[9]) +
           QLatin1Char(d[10]) + QLatin1String(month) + QLatin1Char(day0) + QLatin1Char(d[5]);
}

StartOptions parseStartOptions(const QStringList& params)
{
    StartOptions o;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--connect")) {
            if (i + 1 >= params.size() || params[i + 1].trimmed().isEmpty()) {
                o.error = QStringLiteral("--connect needs the address of the box");
                return o;
            }
            o.host = params[++i].trimmed();
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            const uint v = i + 1 < params.size() ? params[i + 1].toUInt(&ok) : 0;
            if (!ok || v == 0 || v > 65535) {
                o.error = QStringLiteral("--port needs a number from 1 to 65535");
                return o;
            }
            o.port = quint16(v);
            ++i;
        } else {
            o.switches << a;
        }
    }
    return o;
}

// ---------------------------------------------------------------- creation

MainWindow::MainWindow(const QStringList& params, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TMainForm"));
    // A fixed frame: system menu and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_session.setUi(this);
    m_waitForm = std::make_unique<WaitForm>();
    connect(m_waitForm.get(), &WaitForm::diagnosticsUnlocked, this, [this] {
        m_stStatus->show();
        m_stFlag->show();
    });

    buildFixedParts();
    createPages();

    // Start-up, in its order.
    setWindowTitle(versionCaption(__DATE__));
    snapSize();
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    applySwitches(params);
    createIpFields();
    m_session.resetAllWindows();
    {
        TabGuard guard(m_tabGuard);
        m_pcMain->setTabEnabled(AboutPageIdx, false);
        m_pcMain->setTabVisible(AboutPageIdx, false);
        const QString hint = QStringLiteral("Press up/down  key to adjust value ,enter to apply the setting.") +
                             QLatin1Char('\r') + QStringLiteral("Doblue click to reset value.");
        for (const char* name : kOverlapEdits) {
            if (auto* w = findChild<QWidget*>(QLatin1String(name)))
                w->setToolTip(hint);
        }
        m_pcMain->setCurrentIndex(PicturePageIdx);
    }
    for (int i = 1; i < 4; ++i)
        m_winBtns[size_t(i)]->setEnabled(true);
    m_btnFrame->resize(m_btnFrame->width(), bottomOf(m_winBtns[3]) + 8);
    if (auto* rg = findChild<RadioGroup*>(QStringLiteral("RGPIPOrientation"))) {
        rg->setItemEnabled(1, false);
        rg->setItemEnabled(2, false);
    }
    connect(m_pcMain, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    // The first page shows the store from the start (offline: no entry chain).
    if (Page* p = activePage())
        p->onShow();

    // The link side.
    connect(&m_session, &Session::connected, this, &MainWindow::onConnected);
    connect(&m_session, &Session::connectFailed, this, &MainWindow::onConnectFailed);
    connect(&m_session, &Session::linkClosed, this, &MainWindow::updateLinkButton);
    connect(&m_session, &Session::silenceChanged, this, [this](bool silent) {
        appendMemo(silent ? QStringLiteral("box not answering") : QStringLiteral("box answers again"));
    });
    m_hidMonitor = new HidMonitor(this);
    connect(m_hidMonitor, &HidMonitor::added, this, [this](const QString&) { hidEnumerate(); });
    connect(m_hidMonitor, &HidMonitor::removed, this, &MainWindow::onHidRemoved);
    // USB is the choice at start: take the lock and look for a box once the window runs.
    QTimer::singleShot(0, this, [this] {
        if (m_rbUsb->isChecked() && m_rbUsb->isEnabled() && !m_session.linkUp())
            onRbUsbClicked();
    });

    // Keyboard and help: tooltips, no tab stops out of sight, a tab order
    // that follows the window from the top left.
    applyTooltips(this);
    for (QWidget* w : m_tntGroupBox3->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {m_rbTcp, m_connectIp, m_rbUsb, m_linkBtn, m_btnSave, m_btnLoad,
                        m_winBtns[0], m_winBtns[1], m_winBtns[2], m_winBtns[3], m_pcMain};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    installDiagnosticReport(*this);
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    if (qApp)
        qApp->removeEventFilter(this);
    disconnect(&m_session, nullptr, this, nullptr);
    m_session.setUi(nullptr);
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

void MainWindow::buildFixedParts()
{
    // Connection group.
    m_grop1 = placed(new QGroupBox(QStringLiteral("Connect To"), this), "Grop1", 8, 2, 470, 54);
    m_rbTcp = placed(new QRadioButton(QStringLiteral("IP Address"), m_grop1), "RBTCP", 10, 24, 84, 20);
    m_rbUsb = placed(new QRadioButton(QStringLiteral("USB"), m_grop1), "RBUSB", 330, 24, 50, 20);
    m_rbUsb->setChecked(true);
    m_linkBtn = placed(new QPushButton(QStringLiteral("Connect"), m_grop1), "LinkBtn", 384, 18, 78, 28);
    m_linkBtn->setEnabled(false);
    connect(m_rbUsb, &QRadioButton::clicked, this, &MainWindow::onRbUsbClicked);
    connect(m_rbTcp, &QRadioButton::clicked, this, &MainWindow::onRbTcpClicked);
    connect(m_linkBtn, &QPushButton::clicked, this, &MainWindow::onLinkBtnClicked);

    // Setting files.
    m_slGroup = placed(new QGroupBox(this), "SLGroup", 486, 2, 232, 54);
    m_btnSave = placed(new QPushButton(QStringLiteral("Save Setting"), m_slGroup), "BtnSaveSetting", 10, 16, 102, 28);
    m_btnLoad = placed(new QPushButton(QStringLiteral("Load Setting"), m_slGroup), "BtnLoadSetting", 120, 16, 102, 28);
    connect(m_btnSave, &QPushButton::clicked, this, &MainWindow::saveSettings);
    connect(m_btnLoad, &QPushButton::clicked, this, &MainWindow::loadSettings);

    // Diagnostic texts, shown by the first hidden switch.
    m_stStatus = placed(new QLabel(QStringLiteral("0000"), this), "STStatus", 728, 10, 60, 18);
    m_stStatus->hide();
    m_stFlag = placed(new QLabel(QStringLiteral("0"), this), "STFlag", 728, 32, 60, 18);
    m_stFlag->hide();

    // Window selector with its input and output indicators.
    m_btnFrame = placed(new QFrame(this), "BtnFrame", 790, 62, 60, 184);
    m_btnFrame->setFrameShape(QFrame::StyledPanel);
    m_btnFrame->setFrameShadow(QFrame::Raised);
    m_winGroup = new QButtonGroup(this);
    m_winGroup->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        const int y = 8 + 44 * i;
        auto* b = makeSpeedButton(QStringLiteral("BtnWin%1").arg(i + 1), QString::number(i + 1), m_btnFrame, m_winGroup, i);
        b->setGeometry(6, y, 30, 36);
        m_winBtns[size_t(i)] = b;
        auto indicator = [&](const char* prefix, int top) {
            auto* p = new QFrame(m_btnFrame);
            p->setObjectName(QLatin1String(prefix) + QString::number(i + 1));
            p->setFrameShape(QFrame::Box);
            p->setGeometry(40, top, 14, 14);
            paintPanel(p, winColor(kSilver));
            return p;
        };
        m_pnlIpt[size_t(i)] = indicator("PnlIpt", y + 2);
        m_pnlOpt[size_t(i)] = indicator("PnlOpt", y + 20);
    }
    m_winBtns[0]->setChecked(true);
    connect(m_winGroup, &QButtonGroup::idClicked, this, &MainWindow::onWinButtonClicked);

    // The page control.
    m_gbPages = placed(new QGroupBox(this), "GBPages", 8, 58, 776, 404);
    m_pcMain = placed(new QTabWidget(m_gbPages), "PCMain", 4, 4, 768, 396);
    // Twelve captions share one row: narrow tab margins and a slightly
    // smaller face keep them all in view.
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(m_pcMain->tabBar());
    m_pcMain->tabBar()->setStyle(tabStyle);
    QFont tabFont = m_pcMain->tabBar()->font();
    tabFont.setPointSizeF(8);
    m_pcMain->tabBar()->setFont(tabFont);

    // The K306 panel waits beyond the right edge until its layout is applied.
    m_k306 = new K306Panel(*this, this);
    m_k306->setGeometry(856, 58, 776, 404);
    m_k306->hide();

    auto* memo = placed(new MemoBox(this), "TntMemo1", 8, 466, 776, 96);
    m_memo = memo;
    m_memo->setReadOnly(true);
    m_memo->setEnabled(false);
    // What runs and how it ended, on one line inside the memo's frame.
    memo->reserveBottom(kStatusLineHeight);
    m_statusLine = new StatusLine(m_session, this);
    // Says so while the box is silent, in the memo's corner, in either layout.
    m_stSilent = placed(new QLabel(QStringLiteral("box not answering"), this), "STSilent", 640, 468, 142, 18);
    m_stSilent->setAlignment(Qt::AlignCenter);
    m_stSilent->setStyleSheet(QStringLiteral("QLabel { background: #c0392b; color: white; font-weight: bold; }"));
    m_stSilent->hide();

    m_tntButton4 = placed(new QPushButton(QStringLiteral("TntButton4"), this), "TntButton4", 790, 540, 60, 24);
    m_tntButton4->setEnabled(false);
    m_tntButton4->hide();
    connect(m_tntButton4, &QPushButton::clicked, this, [this] { m_session.startUpload(); });

    // Controls the user does not normally reach live beyond the right edge.
    m_tntGroupBox3 = placed(new QGroupBox(QStringLiteral("TntGroupBox3"), this), "TntGroupBox3", 912, 58, 300, 300);
}

// The pages, one line each: a page's real class replaces its stand-in here.
void MainWindow::createPages()
{
    addPage(new PicturePage(*this), "TabPicture", QStringLiteral("Picture"));
    addPage(new WallPage(*this), "TabVideoWall", QStringLiteral("Video Wall"));
    addPage(new PipPage(*this), "TCPIP", QStringLiteral("PIP Setting"));
    addPage(new SubWinPage(*this), "TabPIP", QStringLiteral("Sub Win Setting"));
    addPage(new OutputPage(*this), "TabOutput", QStringLiteral("Output"));
    addPage(new WarpPage(*this), "TABWarpAdjust", QStringLiteral("Warp Adjust"), 99);
    addPage(new Blend1Page(*this), "TabBlend1", QStringLiteral("Blend 1"));
    addPage(new Blend2Page(*this), "TabBlend2", QStringLiteral("Blend 2"));
    addPage(new EdidPage(*this), "TABEDID", QStringLiteral("EDID"));
    addPage(new SystemPage(*this), "TabSystem", QStringLiteral("System"));
    addPage(new InfoPage(*this), "TBInfo", QStringLiteral("Information"));
    addPage(new FirmwarePage(*this), "TabFirmware", QStringLiteral("Firmware Update"));
    addPage(new AboutPage(*this), "TabAbout", QStringLiteral("About"));
}

void MainWindow::addPage(Page* page, const char* sheetName, const QString& caption, int tag)
{
    page->setObjectName(QLatin1String(sheetName));
    page->setProperty("tag", tag);
    TabGuard guard(m_tabGuard);
    m_pcMain->addTab(page, caption);
    m_pages << page;
}

void MainWindow::applySwitches(const QStringList& params)
{
    // Only exactly two parameters, compared exactly.
    if (params.size() != 2 || params[0] != tunables().keyword)
        return;
    if (params[1] == tunables().statusCode) {
        m_stStatus->show();
        m_stFlag->show();
    } else if (params[1] == tunables().debugCode) {
        if (auto* dbg = findChild<QWidget*>(QStringLiteral("GBDebug"))) {
            dbg->setEnabled(true);
            dbg->show();
        }
    }
}

IpAddressEdit* MainWindow::createIpField(QWidget* group, const char* labelName, const char* name, int width,
                                         const QString& text, bool enabled)
{
    if (!group)
        return nullptr;
    // The connection field also takes host names and a port.
    IpAddressEdit* field = group == m_grop1 ? new ConnectField(group) : new IpAddressEdit(group);
    field->setObjectName(QLatin1String(name));
    if (auto* anchor = group->findChild<QWidget*>(QLatin1String(labelName)))
        field->setGeometry(anchor->x() + anchor->width() + 4, anchor->y() - 4, width, 24);
    else
        field->resize(width, 24);
    field->setText(text);
    field->setEnabled(enabled);
    field->show();
    return field;
}

void MainWindow::createIpFields()
{
    const QString ip = QStringLiteral("192.168.0.100");
    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("192.168.0.1");
    m_connectIp = createIpField(m_grop1, "RBTCP", "IPAddress", 220, ip, false);
    connect(static_cast<ConnectField*>(m_connectIp), &ConnectField::entered, this, &MainWindow::onAddressEntered);
    QWidget* net = findChild<QWidget*>(QStringLiteral("GBNet"));
    m_net = {createIpField(net, "LBIP", "IPNet", 180, ip, true), createIpField(net, "LBMask", "IPMask", 180, mask, true),
             createIpField(net, "LBGateway", "IPGateway", 180, gateway, true)};
    QWidget* net2 = findChild<QWidget*>(QStringLiteral("GBNET2"));
    m_net2 = {createIpField(net2, "LBIP2", "IPNet2", 180, ip, true),
              createIpField(net2, "LBMask2", "IPMask2", 180, mask, true),
              createIpField(net2, "LBGateway2", "IPGateway2", 180, gateway, true)};
}

// ---------------------------------------------------------------- access

Page* MainWindow::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

Page* MainWindow::activePage() const
{
    return qobject_cast<Page*>(m_pcMain->currentWidget());
}

IpAddressEdit* MainWindow::netField(int i) const
{
    return i >= 0 && i < 3 ? m_net[size_t(i)] : nullptr;
}

IpAddressEdit* MainWindow::net2Field(int i) const
{
    return i >= 0 && i < 3 ? m_net2[size_t(i)] : nullptr;
}

QToolButton* MainWindow::windowButton(int w) const
{
    return w >= 0 && w < 4 ? m_winBtns[size_t(w)] : nullptr;
}

void MainWindow::appendMemo(const QString& line)
{
    m_memo->appendPlainText(line);
}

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

void MainWindow::setControlEnabled(const char* name, bool enabled)
{
    if (auto* w = findChild<QWidget*>(QLatin1String(name)))
        w->setEnabled(enabled);
}

void MainWindow::setPageShown(int index, bool shown)
{
    m_pcMain->setTabVisible(index, shown);
    m_pcMain->setTabEnabled(index, shown);
}

// ---------------------------------------------------------------- size

int MainWindow::targetWidth() const
{
    return m_k306Layout ? m_btnFrame->x() + 2 : kWidth;
}

void MainWindow::snapSize()
{
    // The fixed size is the outer size; the frame (if any) comes off the client.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    const QSize client(targetWidth() - frame.width(), kHeight - frame.height());
    if (minimumSize() != client || maximumSize() != client)
        setFixedSize(client);
    else if (size() != client)
        resize(client);
}

void MainWindow::layoutMemo()
{
    const int h = height() - 8 - m_memo->y();
    m_memo->resize(m_memo->width(), h < 40 ? 40 : h);
    const int f = m_memo->frameWidth();
    m_statusLine->setGeometry(m_memo->x() + f + 4, m_memo->y() + m_memo->height() - f - kStatusLineHeight,
                              m_memo->width() - 2 * f - 8, kStatusLineHeight);
    m_statusLine->raise();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    snapSize();
    layoutMemo();
}

void MainWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    snapSize();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // Closing never asks anything and never waits long for a box.
    m_session.closeForExit();
    m_waitForm->finish();
    if (m_settings) {
        m_remembered.pos = pos();
        m_remembered.hasPos = true;
        remember();
    }
    e->accept();
}

// ---------------------------------------------------------------- events and keys

bool MainWindow::event(QEvent* e)
{
    if (e->type() == kIspHintEvent) {
        if (static_cast<IspHintEvent*>(e)->param == 17)
            showIspHint();
        return true;
    }
    return QWidget::event(e);
}

void MainWindow::postIspHint(int param)
{
    if (param == 17) {
        if (m_ispPosted || m_ispShowing)
            return;
        m_ispPosted = true;
    }
    QCoreApplication::postEvent(this, new IspHintEvent(param));
}

void MainWindow::showIspHint()
{
    m_ispPosted = false;
    if (m_ispShowing)
        return;
    m_ispShowing = true;
    // A burst of bad packets asks many times; one box answers them all.
    QCoreApplication::removePostedEvents(this, kIspHintEvent);
    Messages::info(QStringLiteral("Please use ISP mode (hold reset key and turn on power ) to update firmware first !"));
    m_ispShowing = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A page's "- - - -" (no signal) says what it means.
        auto* label = qobject_cast<QLabel*>(watched);
        static const QRegularExpression dashes(QStringLiteral("^(- )+-$"));
        if (label && label->window() == this && label->toolTip().isEmpty() &&
            dashes.match(label->text().trimmed()).hasMatch()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), noSignalTip(), label);
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return false;
    return handleShortcut(static_cast<QKeyEvent*>(event));
}

bool MainWindow::handleShortcut(QKeyEvent* e)
{
    // A running dialogue takes no keys at all.
    if (m_session.dialogueStep != 0)
        return true;
    // The K306 panel has no window selector and no warp page: its keys are its own.
    if (m_k306Layout)
        return false;
    const auto mods = e->modifiers();
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page that is shown.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier) &&
        !(mods & Qt::AltModifier)) {
        const bool back = e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        const int n = m_pcMain->count();
        for (int k = 1; k < n; ++k) {
            const int i = (m_pcMain->currentIndex() + (back ? n - k : k)) % n;
            if (m_pcMain->isTabVisible(i) && m_pcMain->isTabEnabled(i)) {
                m_pcMain->setCurrentIndex(i);
                break;
            }
        }
        return true;
    }
    const bool ctrlAlt = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier) && !(mods & Qt::ShiftModifier);
    if (ctrlAlt && e->key() >= Qt::Key_1 && e->key() <= Qt::Key_4) {
        const int n = e->key() - Qt::Key_0;
        if (n <= m_session.store.windows())
            selectWindowButton(n - 1);
        return true;
    }
    Page* p = activePage();
    // Letters typed into the address field are part of a host name, not the
    // warp page's letter keys.
    if (QApplication::focusWidget() == m_connectIp && !(mods & Qt::ControlModifier) && !e->text().isEmpty() &&
        e->text().at(0).isLetterOrNumber())
        return false;
    if (p && p->tag() == 99)
        return p->warpKey(e);
    return false;
}

// ---------------------------------------------------------------- pages and window selector

bool MainWindow::readOutRunning() const
{
    const uint32_t s = m_session.dialogueStep;
    return (s >= 990 && s <= 1023) || (s >= 2039 && s <= 2043);
}

void MainWindow::onTabChanged(int index)
{
    if (m_tabGuard)
        return;
    Page* p = page(index);
    if (!p || !p->hasShow())
        return;
    // During the read-out, the re-read and the tidy-up before a disconnect
    // the page shows the store, but its entry chain would cut the running
    // one short (the read-out runs the entry itself when it ends).
    const uint32_t s = m_session.dialogueStep;
    if (readOutRunning() || (s >= 2026 && s <= 2031) || m_session.disconnecting()) {
        p->refreshFromStore();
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
    // The read-out takes the window from the box's report and the tidy-up
    // before a disconnect walks the windows itself: a selection meanwhile
    // would cut either short. The click is dropped, like a shortcut key.
    const uint32_t s = m_session.dialogueStep;
    if (readOutRunning() || (s >= 2026 && s <= 2031) || m_session.disconnecting()) {
        m_winBtns[size_t(m_session.store.active())]->setChecked(true);
        return;
    }
    m_session.store.activeWindow = uint32_t(w);
    setInputLabels();
    m_session.selectWindow(w);
}

// ---------------------------------------------------------------- SessionUi

void MainWindow::showMessage(MsgKind kind, const QString& text)
{
    // The engine's news never opens on top of another box (a question the
    // user is still reading, say): it follows once that box is closed.
    Messages::whenNoneOpen(this, [kind, text] { Messages::show(kind, text); });
}

void MainWindow::showBoxSilent(bool silent)
{
    m_stSilent->setVisible(silent);
    if (silent)
        m_stSilent->raise();
}

bool MainWindow::messageOpen()
{
    return Messages::openCount() > 0;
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
        rg->setItemEnabled(1, full);
        rg->setItemEnabled(2, full);
    }
    for (int i = 6; i <= 10; ++i) {
        setControlEnabled(qPrintable(QStringLiteral("BtnLdPF%1").arg(i)), full);
        setControlEnabled(qPrintable(QStringLiteral("BtnSvPF%1").arg(i)), full);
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

void MainWindow::showVersionTexts(const QString& mainVersion, const QString& mcuVersion)
{
    if (auto* l = findChild<QLabel*>(QStringLiteral("STMainVer")))
        l->setText(mainVersion);
    if (auto* l = findChild<QLabel*>(QStringLiteral("STMCUVer")))
        l->setText(mcuVersion);
}

void MainWindow::showNetworkSettings()
{
    const uint8_t* n = m_session.store.networkSettings;
    const bool dhcp = rd32(n) != 0;
    if (auto* rb = findChild<QRadioButton*>(QLatin1String(dhcp ? "RBDHCP" : "RBSTATICIP")))
        rb->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        IpAddressEdit* f = m_net[size_t(i)];
        if (!f)
            continue;
        const uint8_t* o = n + 4 + 4 * i;
        f->setText(QString::asprintf("%d.%d.%d.%d.", o[0], o[1], o[2], o[3]));
        f->setEnabled(!dhcp);
    }
}

bool MainWindow::activePageHasShow()
{
    Page* p = activePage();
    return p && p->hasShow();
}

void MainWindow::runActivePageShow()
{
    if (Page* p = activePage())
        p->onShow();
}

void MainWindow::warpChanged()
{
    if (auto* p = qobject_cast<WarpPage*>(page(WarpPageIdx)))
        p->warpChanged();
}

void MainWindow::rawGridChanged()
{
    if (auto* p = qobject_cast<WarpPage*>(page(WarpPageIdx)))
        p->rawGridChanged();
}

void MainWindow::refreshWindowButtons()
{
    const int count = m_session.store.windows();
    for (int i = 1; i < 4; ++i)
        m_winBtns[size_t(i)]->setEnabled(i < count);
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

void MainWindow::waitDialogShow()
{
    m_waitForm->open(this);
}

void MainWindow::waitDialogHide()
{
    m_waitForm->finish();
    if (isVisible())
        activateWindow();
}

void MainWindow::waitDialogAdvance()
{
    m_waitForm->advance();
}

void MainWindow::setBusyCursor(bool busy)
{
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::setMainEnabled(bool enabled)
{
    setEnabled(enabled);
}

void MainWindow::showHold(int ms)
{
    m_statusLine->showHold(ms);
}

void MainWindow::showLinkState(uint32_t linkFlags, uint32_t dialogueStep)
{
    m_stStatus->setText(QString::asprintf("%04X", linkFlags));
    m_stFlag->setText(QString::number(dialogueStep));
}

void MainWindow::linkReset()
{
    m_connecting = false;
    m_openUsbPath.clear();
    m_rbUsb->setEnabled(true);
    m_rbTcp->setEnabled(true);
    if (auto* prog = findChild<QPushButton*>(QStringLiteral("ProgBtn"))) {
        prog->setEnabled(false);
        prog->setText(QStringLiteral("Start"));
    }
    m_linkBtn->setText(QStringLiteral("Connect"));
    updateLinkButton();
    paintIndicators(0, 0);
    if (auto* rb = findChild<QRadioButton*>(QStringLiteral("RBPoint")))
        rb->setChecked(true);
    // A firmware transfer that ended with the link must not leave the pages locked.
    m_pcMain->setEnabled(true);
    m_winBtns[size_t(m_session.store.active())]->setChecked(true);
}

FirmwareUi* MainWindow::firmwareUi()
{
    return qobject_cast<FirmwarePage*>(page(FirmwarePageIdx));
}

// ---------------------------------------------------------------- link side

void MainWindow::onRbUsbClicked()
{
    if (!m_usbLock)
        m_usbLock = std::make_unique<UsbLock>();
    if (!m_usbLock->held() && !m_usbLock->tryAcquire(tunables().usbLockName)) {
        Messages::plain(QStringLiteral("USB mode already used by another programe!! "));
        m_rbTcp->setChecked(true);
        onRbTcpClicked();
        m_rbTcp->setFocus();
        return;
    }
    m_linkBtn->setEnabled(false);
    hidEnumerate();
    m_connectIp->setEnabled(false);
}

void MainWindow::onRbTcpClicked()
{
    if (!m_rbTcp->isChecked())
        return;
    m_connectIp->setEnabled(true);
    m_usbPath.clear();
    updateLinkButton();
    if (m_usbLock)
        m_usbLock->release();
}

void MainWindow::hidEnumerate()
{
    // The first box of ours; other products of the vendor are passed over.
    // DeviceKind follows the device actually opened, not what is seen here.
    m_usbPath.clear();
    m_usbPid = 0;
    const QList<HidDeviceInfo> devices = UsbLink::enumerate();
    for (const HidDeviceInfo& d : devices) {
        if (d.vendorId != kUsbVendor || deviceKindForProduct(d.productId) < 0)
            continue;
        if (m_rbUsb->isChecked()) {
            m_usbPath = d.path;
            m_usbPid = d.productId;
        }
        break;
    }
    updateLinkButton();
}

void MainWindow::onHidRemoved(const QString& devnode)
{
    // Only the loss of the device our link has open takes the link down.
    if (m_session.linkUp() && !m_session.isTcp() && !m_openUsbPath.isEmpty() && devnode == m_openUsbPath)
        m_session.disconnectLink();
    hidEnumerate();
}

void MainWindow::updateLinkButton()
{
    bool enabled;
    if (m_connecting || m_waitLocked || m_session.disconnecting())
        enabled = false;
    else if (m_session.linkUp())
        enabled = true;
    else if (m_rbTcp->isChecked())
        enabled = true;
    else
        enabled = !m_usbPath.isEmpty();
    m_linkBtn->setEnabled(enabled);
}

void MainWindow::setWaitControlsEnabled(bool enabled)
{
    m_waitLocked = !enabled;
    m_btnLoad->setEnabled(enabled);
    for (const char* name : {"BtnSetNet", "BSetNet1", "BtnReboot"})
        setControlEnabled(name, enabled);
    updateLinkButton();
}

void MainWindow::onLinkBtnClicked()
{
    if (m_connecting || m_waitLocked || m_session.disconnecting())
        return;
    if (m_session.linkUp()) {
        // The clean-up before closing waits for replies; nothing may start a second one meanwhile.
        setWaitControlsEnabled(false);
        m_session.disconnectLink();
        setWaitControlsEnabled(true);
        return;
    }
    m_winBtns[0]->setChecked(true);
    if (m_rbTcp->isChecked()) {
        const ConnectTarget t = parseConnectTarget(m_connectIp->text(), m_tcpPort);
        if (!t.ok()) {
            Messages::error(t.error);
            return;
        }
        startTcp(t.host, t.port);
        return;
    }
    if (m_usbPath.isEmpty())
        hidEnumerate();
    if (m_usbPath.isEmpty()) {
        Messages::error(QStringLiteral("No box was found on USB."));
        return;
    }
    QString error;
    const QString path = m_usbPath;
    m_openUsbPath = path;
    m_statusLine->say(QStringLiteral("Connecting over USB…"));
    if (!m_session.connectUsb(path, m_usbPid, &error)) {
        m_openUsbPath.clear();
        Messages::error(error.isEmpty() ? QStringLiteral("Can't open the USB device %1.").arg(path) : error);
        updateLinkButton();
    }
}

void MainWindow::startTcp(const QString& host, quint16 port)
{
    m_connectPort = port;
    m_statusLine->say(QStringLiteral("Connecting to %1, port %2…").arg(host).arg(port));
    m_connecting = true;
    m_linkBtn->setText(QStringLiteral("Connecting"));
    m_rbUsb->setEnabled(false);
    m_rbTcp->setEnabled(false);
    updateLinkButton();
    m_session.connectTcp(host, port);
}

void MainWindow::onAddressEntered()
{
    // Enter connects; it never takes a working link down.
    if (m_rbTcp->isChecked() && m_connectIp->isEnabled() && !m_session.linkUp())
        onLinkBtnClicked();
}

void MainWindow::onConnected()
{
    m_connecting = false;
    m_linkBtn->setText(QStringLiteral("Disconnect"));
    setControlEnabled("ProgBtn", true);
    if (m_session.isTcp()) {
        m_rbUsb->setEnabled(false);
        m_rbTcp->setEnabled(true);
    } else {
        m_rbTcp->setEnabled(false);
    }
    updateLinkButton();
    // Boxes that are not read out after connecting end here.
    m_statusLine->say(m_session.isTcp() ? QStringLiteral("Connected to %1, port %2.")
                                              .arg(parseConnectTarget(m_connectIp->text(), m_tcpPort).host)
                                              .arg(m_connectPort)
                                        : QStringLiteral("Connected over USB."));
    m_remembered.tcp = m_session.isTcp();
    if (m_remembered.tcp) {
        const ConnectTarget t = parseConnectTarget(m_connectIp->text(), m_tcpPort);
        if (t.ok()) {
            m_remembered.host = t.host;
            m_remembered.port = t.port;
        }
    }
    remember();
}

void MainWindow::onConnectFailed(const QString& host, const QString& reason)
{
    m_connecting = false;
    m_linkBtn->setText(QStringLiteral("Connect"));
    m_rbUsb->setEnabled(true);
    m_rbTcp->setEnabled(true);
    updateLinkButton();
    QString why = reason.trimmed();
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    if (why.isEmpty())
        why = QStringLiteral("no reason given");
    const QString text = QStringLiteral("Can't link to %1, port %2: %3.").arg(host).arg(m_connectPort).arg(why);
    m_statusLine->say(text);
    Messages::error(text);
}

void MainWindow::connectTo(const QString& host, quint16 port)
{
    m_tcpPort = port;
    if (!m_rbTcp->isChecked()) {
        m_rbTcp->setChecked(true);
        onRbTcpClicked();
    }
    m_connectIp->setText(host);
    if (m_session.linkUp() || m_connecting || m_waitLocked || m_session.disconnecting())
        return;
    m_winBtns[0]->setChecked(true);
    const ConnectTarget t = parseConnectTarget(host, port);
    if (!t.ok()) {
        Messages::error(t.error);
        return;
    }
    startTcp(t.host, t.port);
}

void MainWindow::useSettings(QSettings* s)
{
    m_settings = s;
    if (!s)
        return;
    m_remembered = Remembered::read(*s);
    if (!m_remembered.host.isEmpty())
        m_connectIp->setText(connectText(m_remembered.host, m_remembered.port, m_tcpPort));
    if (m_remembered.hasPos && QGuiApplication::screenAt(m_remembered.pos + QPoint(40, 20)))
        move(m_remembered.pos);
    if (m_session.linkUp() || m_connecting)
        return;
    // The remembered link; USB only while a box is there to connect to.
    if (!m_remembered.tcp && m_rbUsb->isChecked()) {
        onRbUsbClicked();
        if (!m_usbPath.isEmpty())
            return;
    }
    if (!m_rbTcp->isChecked())
        m_rbTcp->setChecked(true);
    onRbTcpClicked();
}

void MainWindow::remember()
{
    if (m_settings)
        m_remembered.write(*m_settings);
}

void MainWindow::rememberFolder(const QString& file)
{
    m_remembered.settingsFolder = QFileInfo(file).absolutePath();
    remember();
}

void MainWindow::rememberFirmwareFolder(const QString& file)
{
    m_remembered.firmwareFolder = QFileInfo(file).absolutePath();
    remember();
}

// ---------------------------------------------------------------- setting files

QString MainWindow::askFileName(bool save)
{
    if (chooseFile)
        return chooseFile(save);
    const QString filter = QStringLiteral("Box setting file (*.BSF *.bsf)");
    const QString folder = m_remembered.settingsFolder;
    if (!save)
        return QFileDialog::getOpenFileName(this, QString(), folder, filter);
    QFileDialog dlg(this, QString(), folder, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("BSF"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

void MainWindow::saveSettings()
{
    // The store is only whole between chains: a click during one saves
    // nothing, and says so rather than looking like a save.
    const QString busy = QStringLiteral("Not saved: the box is busy; save again when it has finished.");
    if (m_session.dialogueStep != 0) {
        m_statusLine->say(busy);
        return;
    }
    const QString path = askFileName(true);
    if (path.isEmpty())
        return;
    rememberFolder(path);
    QString error;
    bool written = false;
    if (!m_session.saveSettingsFile(path, &error, &written)) {
        m_statusLine->say(QStringLiteral("Not saved: %1").arg(error));
        Messages::show(MsgKind::Error, error);
    } else if (written) {
        m_statusLine->say(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path)));
    } else if (m_session.dialogueStep != 0) {
        m_statusLine->say(busy);  // a chain began while the file was being chosen
    } else {
        m_statusLine->say(QStringLiteral("Not saved: %1 is not a settings file (.BSF).")
                              .arg(QDir::toNativeSeparators(path)));
    }
}

bool MainWindow::confirmWindowCount(const QString& path)
{
    // A file of this model class made for another number of windows: the
    // upload writes the box's windows only, so say what happens first.
    if (!m_session.linkUp() || m_session.deviceKind == 3)
        return true;
    QByteArray data;
    QString error;
    SettingsFileHeader header;
    if (readSettingsFile(path, &data, &error) != SettingsFileRead::Ok || !parseSettingsFile(data, &header, &error))
        return true;   // the loader reports what is wrong with it
    const auto& store = m_session.store;
    if ((store.modelFlags & 0xB0) != (header.modelFlags & 0xB0))
        return true;   // not for this model: the loader refuses it
    const int fileWindows = qBound(1, header.modelFlags & 0x0F, kWindows);
    const int boxWindows = store.windows();
    if (fileWindows == boxWindows)
        return true;
    const QString name = QFileInfo(path).fileName();
    auto range = [](int from, int to) {
        return from == to ? QStringLiteral("window %1").arg(from) : QStringLiteral("windows %1 to %2").arg(from).arg(to);
    };
    const QString what = fileWindows > boxWindows
                             ? QStringLiteral("The settings of %1 are left out.").arg(range(boxWindows + 1, fileWindows))
                             : QStringLiteral("The box's %1 will get default settings.").arg(range(fileWindows + 1, boxWindows));
    return Messages::askYesNo(QStringLiteral("%1 was made for a box with %2 windows; this box has %3.\n%4\n\nLoad it anyway?")
                                  .arg(name)
                                  .arg(fileWindows)
                                  .arg(boxWindows)
                                  .arg(what),
                              QStringLiteral("Load Setting"));
}

void MainWindow::loadSettings()
{
    if (m_session.dialogueStep != 0)
        return;
    const QString path = askFileName(false);
    if (path.isEmpty())
        return;
    rememberFolder(path);
    const QString name = QFileInfo(path).fileName();
    const bool connectedBefore = m_session.linkUp();
    if (!confirmWindowCount(path)) {
        m_statusLine->say(QStringLiteral("%1 not loaded; nothing changed.").arg(name));
        return;
    }
    // The question let the box go on: a re-read it started ends first, and
    // a link lost meanwhile loads nothing (the answer was for that box).
    if (connectedBefore && m_session.dialogueStep != 0)
        m_session.waitIdle(tunables().replyBoundMs);
    const bool connectedNow = m_session.linkUp();
    if (connectedBefore && !connectedNow) {
        m_statusLine->say(QStringLiteral("%1 not loaded: the link closed.").arg(name));
        return;
    }
    m_statusLine->uploadStarting(connectedNow ? path : QString());
    if (!m_session.loadSettingsFile(path)) {
        m_statusLine->uploadStarting(QString());
        m_statusLine->say(QStringLiteral("%1 not loaded.").arg(name));
    } else if (!connectedNow) {
        m_statusLine->say(QStringLiteral("%1 read: %2 windows (not connected: nothing was sent to a box).")
                              .arg(name)
                              .arg(m_session.store.windows()));
    }
}

} // namespace mx
