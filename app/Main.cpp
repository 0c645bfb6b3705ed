// The main window's frame: its construction (the fixed parts, the pages,
// the address fields beside their groups), the controls other parts reach,
// its size, the memo and closing. The other parts of the window live in
// Layouts, EngineFront, LinkPanel, SettingsFiles and KeyMap (app/).
#include "app/Main.h"
#include "app/WindowParts.h"

#include "app/DiagnosticMenu.h"
#include "app/ScreenFit.h"
#include "kinds/K306Panel.h"
#include "link/HidMonitor.h"
#include "link/UsbLock.h"
#include "maintenance/FirmwarePage.h"
#include "maintenance/SystemPage.h"
#include "model/LogFile.h"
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
#include "protocol/SessionLog.h"
#include "protocol/Tunables.h"
#include "ui/ConnectField.h"
#include "ui/FocusFrames.h"
#include "ui/ProgressForm.h"
#include "ui/StatusLine.h"
#include "ui/StatusSquare.h"
#include "ui/TextFit.h"
#include "ui/Tooltips.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace mx {

namespace {

const char* const kOverlapEdits[] = {"EditOle", "EditOre", "EditOte", "EditObe", "PIPOLE", "PIPORE", "PIPOTE", "PIPOBE"};

class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* o = nullptr, const QWidget* w = nullptr) const override
    {
        return m == PM_TabBarTabHSpace ? 8 : QProxyStyle::pixelMetric(m, o, w);
    }
};

constexpr int kStatusLineHeight = 18;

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
            o.portGiven = true;
            ++i;
        } else if (a == QLatin1String("--scan-range")) {
            if (i + 1 >= params.size() || params[i + 1].trimmed().isEmpty()) {
                o.error = QStringLiteral("--scan-range needs the addresses to ask, e.g. 127.0.0.2-9");
                return o;
            }
            o.scanRange = params[++i].trimmed();
        } else {
            o.switches << a;
        }
    }
    return o;
}

MainWindow::MainWindow(const QStringList& params, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TMainForm"));
    installFocusFrames();
    // A fixed frame: system menu and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_session.setUi(this);
    if (LogFile* log = programLog())
        m_log = std::make_unique<SessionLog>(*log, m_session);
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
    if (LogFile* log = programLog()) {
        // Said once, where the user looks; the program goes on without a log.
        connect(log, &LogFile::failed, this, [this](const QString& reason) {
            appendMemo(QStringLiteral("log stopped: ") + reason);
            m_statusLine->say(QStringLiteral("The log is off: ") + reason);
        });
    }
    qApp->installEventFilter(this);

    // The window grows as far as the font in use needs, and scrolls where the
    // screen is smaller than the window; it opens centred on its screen.
    m_textScale = textScale(this);
    scaleChildren(this, m_textScale);
    m_contents = scrollContents(this);
    snapSize();
    if (QScreen* s = screen())
        move(placeOnScreen(QSize(targetWidth(), targetHeight()), s->availableGeometry()));
}

MainWindow::~MainWindow()
{
    if (qApp)
        qApp->removeEventFilter(this);
    disconnect(&m_session, nullptr, this, nullptr);
    m_session.setUi(nullptr);
    m_log.reset();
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
            auto* p = new StatusSquare(m_btnFrame);
            p->setObjectName(QLatin1String(prefix) + QString::number(i + 1));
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
    m_connectIp = createIpField(m_grop1, "RBTCP", "IPAddress", 140, ip, false);
    connect(static_cast<ConnectField*>(m_connectIp), &ConnectField::entered, this, &MainWindow::onAddressEntered);
    buildFinderParts();
    QWidget* net = findChild<QWidget*>(QStringLiteral("GBNet"));
    m_net = {createIpField(net, "LBIP", "IPNet", 180, ip, true), createIpField(net, "LBMask", "IPMask", 180, mask, true),
             createIpField(net, "LBGateway", "IPGateway", 180, gateway, true)};
    QWidget* net2 = findChild<QWidget*>(QStringLiteral("GBNET2"));
    m_net2 = {createIpField(net2, "LBIP2", "IPNet2", 180, ip, true),
              createIpField(net2, "LBMask2", "IPMask2", 180, mask, true),
              createIpField(net2, "LBGateway2", "IPGateway2", 180, gateway, true)};
}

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

void MainWindow::setPacketTrace(bool on)
{
    if (!m_log)
        return;  // the entry is off without a log; the choice stays as remembered
    m_log->setTrace(on);
    if (auto* action = findChild<QAction*>(QStringLiteral("ActLogPackets"))) {
        const QSignalBlocker quiet(action);
        action->setChecked(on);
    }
    if (on == m_remembered.tracePackets)
        return;
    m_remembered.tracePackets = on;
    remember();
}

bool MainWindow::packetTrace() const
{
    return m_log && m_log->trace();
}

void MainWindow::appendMemo(const QString& line)
{
    m_memo->appendPlainText(line);
}

void MainWindow::showStatus(const QString& text)
{
    m_statusLine->say(text);
}

int MainWindow::targetWidth() const
{
    return m_k306Layout ? m_btnFrame->x() + 2 : scaled(kWidth, m_textScale.width());
}

int MainWindow::targetHeight() const
{
    return scaled(kHeight, m_textScale.height());
}

void MainWindow::snapSize()
{
    // The fixed size is the outer size; the frame (if any) comes off the client.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    const QSize full(targetWidth() - frame.width(), targetHeight() - frame.height());
    if (m_contents && m_contents->size() != full)
        m_contents->resize(full);
    // On a screen smaller than the window the window takes what there is and its contents scroll.
    const QScreen* s = screen();
    const QSize client = sizeOnScreen(full + frame, s ? s->availableGeometry() : QRect()) - frame;
    if (minimumSize() != client || maximumSize() != client)
        setFixedSize(client);
    else if (size() != client)
        resize(client);
}

void MainWindow::layoutMemo()
{
    const int h = m_memo->parentWidget()->height() - 8 - m_memo->y();
    m_memo->resize(m_memo->width(), h < 40 ? 40 : h);
    const int f = m_memo->frameWidth();
    // The line is as tall as its font needs, never less than drawn.
    const int line = std::max(kStatusLineHeight, m_statusLine->fontMetrics().height() + 2);
    static_cast<MemoBox*>(m_memo)->reserveBottom(line);
    m_statusLine->setGeometry(m_memo->x() + f + 4, m_memo->y() + m_memo->height() - f - line,
                              m_memo->width() - 2 * f - 8, line);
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
    // A remembered place, or a screen smaller than the window, never leaves it partly off screen.
    const QScreen* s = QGuiApplication::screenAt(pos() + QPoint(40, 20));
    if (!s)
        s = screen();
    if (s && !isMaximized()) {
        const QPoint at = placeOnScreen(frameGeometry().size(), s->availableGeometry(), pos());
        if (at != pos())
            move(at);
    }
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

} // namespace mx
