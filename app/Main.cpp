// The main window's frame: it creates the parts in the order of start-up,
// wires them, and keeps the memo, the network address fields, the hidden
// controls, its size and closing.
#include "app/Main.h"
#include "app/ExitGuard.h"

#include "app/DiagnosticMenu.h"
#include "app/WindowParts.h"
#include "app/EngineFront.h"
#include "app/KeyMap.h"
#include "app/Layouts.h"
#include "app/LinkPanel.h"
#include "app/SafetyCopies.h"
#include "app/ScreenFit.h"
#include "app/SettingsFiles.h"
#include "app/UndoHistory.h"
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
#include "protocol/BoxScan.h"
#include "protocol/SessionLog.h"
#include "protocol/Tunables.h"
#include "ui/FocusFrames.h"
#include "ui/ProgressForm.h"
#include "ui/StatusLine.h"
#include "ui/TextFit.h"
#include "ui/Tooltips.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <cstring>

namespace mx {

namespace {

// Object names of the overlap edit fields that get the key hint as tooltip; a name with no
// matching widget is skipped.
const char* const kOverlapEdits[] = {"EditOle", "EditOre", "EditOte", "EditObe", "PIPOLE", "PIPORE", "PIPOTE", "PIPOBE"};

// Minimum height in pixels of the status line drawn inside the memo's bottom edge; layoutMemo
// grows it when the font needs more.
constexpr int kStatusLineHeight = 18;

} // namespace

// Builds the window title from the compiler's date text, which always has the fixed "Mmm dd yyyy"
// layout; a null or short text leaves the question-mark pattern in place.
QString versionCaption(const char* dateText)
{
    // "Mmm dd yyyy": month letters 0..2, day 4..5 (blank-padded), year 7..10.
    char d[12] = "??? ?? ????";
    // Only the first eleven characters are copied, so longer input cannot overrun the buffer.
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
    // A blank-padded day such as " 5" becomes "05", so the tail is always two year digits, two
    // month digits and two day digits.
    const char day0 = d[4] == ' ' ? '0' : d[4];
    return QStringLiteral("Morvex Control Tool  V1.") + QStringLiteral("34") + QLatin1Char('.') + QLatin1Char(d[9]) +
           QLatin1Char(d[10]) + QLatin1String(month) + QLatin1Char(day0) + QLatin1Char(d[5]);
}

// Reads the command line left to right; the first bad option stops parsing and returns at once
// with only the error text meaning anything, and earlier options already filled in.
StartOptions parseStartOptions(const QStringList& params)
{
    StartOptions o;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--connect")) {
            // The value must exist and be non-blank; the value is consumed by the ++i below, so it
            // is never re-read as an option.
            if (i + 1 >= params.size() || params[i + 1].trimmed().isEmpty()) {
                o.error = QStringLiteral("--connect needs the address of the box");
                return o;
            }
            o.host = params[++i].trimmed();
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            // With no following argument ok stays false, so a missing value fails the same way as
            // a non-number; "70000" parses but fails the upper bound.
            const uint v = i + 1 < params.size() ? params[i + 1].toUInt(&ok) : 0;
            if (!ok || v == 0 || v > 65535) {
                o.error = QStringLiteral("--port needs a number from 1 to 65535");
                return o;
            }
            o.port = quint16(v);
            o.portGiven = true;
            // Skips the port value only after it has been accepted.
            ++i;
        } else if (a == QLatin1String("--scan-range")) {
            if (i + 1 >= params.size() || params[i + 1].trimmed().isEmpty()) {
                o.error = QStringLiteral("--scan-range needs the addresses to ask, e.g. 127.0.0.2-9");
                return o;
            }
            o.scanRange = params[++i].trimmed();
            // The ranges are parsed only to validate the text; just the text is kept, and the link
            // panel gets it later.
            QList<ScanRange> ranges;
            QString why;
            if (!parseScanRanges(o.scanRange, &ranges, &why)) {
                o.error = QStringLiteral("--scan-range: ") + why;
                return o;
            }
        } else {
            // Anything unrecognised is kept in order as a switch, including values that follow an
            // unknown option.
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
    // The engine front must exist before the session is pointed at it, and the destructor clears
    // that pointer again.
    m_front = std::make_unique<EngineFront>(*this);
    m_session.setUi(m_front.get());
    // Without a program log there is no session log, and every later use checks m_log for null.
    if (LogFile* log = programLog())
        m_log = std::make_unique<SessionLog>(*log, m_session);

    // The fixed parts create m_layouts, which createPages needs to add pages to.
    buildFixedParts();
    createPages();

    // Start-up, in its order.
    setWindowTitle(versionCaption(__DATE__));
    snapSize();
    // applySwitches and createIpFields look controls up by object name, which only finds controls
    // already built, so they follow createPages.
    applySwitches(params);
    createIpFields();
    m_session.resetAllWindows();
    // The carriage return splits the hint into two tooltip lines.
    const QString hint = QStringLiteral("Press up/down  key to adjust value ,enter to apply the setting.") +
                         QLatin1Char('\r') + QStringLiteral("Doblue click to reset value.");
    for (const char* name : kOverlapEdits) {
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setToolTip(hint);
    }
    m_layouts->setStartState();
    // The first page shows the store from the start (offline: no entry chain).
    if (Page* p = m_layouts->activePage())
        p->onShow();

    m_link->start();
    connect(&m_session, &Session::silenceChanged, this, [this](bool silent) {
        appendMemo(silent ? QStringLiteral("box not answering") : QStringLiteral("box answers again"));
    });

    // Keyboard and help: tooltips, no tab stops out of sight, a tab order
    // that follows the window from the top left.
    applyTooltips(this);
    // Controls parked beyond the right edge must not take keyboard focus, or Tab would land where
    // the user cannot see.
    for (QWidget* w : m_tntGroupBox3->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
    // Linking each neighbour pair makes Tab follow this list; the page control is last.
    QList<QWidget*> order = m_link->tabStops();
    order << m_files->saveButton() << m_files->loadButton() << m_layouts->windowButton(0)
          << m_layouts->windowButton(1) << m_layouts->windowButton(2) << m_layouts->windowButton(3)
          << m_layouts->pageControl();
    // i + 1 < size also keeps an empty or one-entry list from touching order[i + 1].
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    installDiagnosticReport(*this, *m_front, [this](bool on) { setPacketTrace(on); });
    if (LogFile* log = programLog()) {
        // Said once, where the user looks; the program goes on without a log.
        connect(log, &LogFile::failed, this, [this](const QString& reason) {
            appendMemo(QStringLiteral("log stopped: ") + reason);
            m_statusLine->say(QStringLiteral("The log is off: ") + reason);
        });
    }
    // The address field exists only after createIpFields called addAddressField, so the key map is
    // created here and not earlier.
    m_keys = std::make_unique<KeyMap>(*this, *m_layouts, m_link->addressField());
    m_safety = std::make_unique<SafetyCopies>(*this, *m_files);
    m_history = std::make_unique<UndoHistory>(*this, *m_layouts, [this](const QString& line) {
        if (m_log)
            m_log->note(line);
    });
    // An action that replaced many settings is undone by loading its safety
    // copy back; the copy of what the box held just before that load is
    // what a redo loads.
    connect(m_safety.get(), &SafetyCopies::taken, this, [this](const QString& label, const QString& path) {
        // Undo fills this string with the copy it took just before loading, and redo reads it. The
        // shared pointer keeps one string alive for both closures after this handler returns. Redo
        // does nothing until an undo has filled it.
        auto after = std::make_shared<QString>();
        m_history->addBulk(
            label, [this, path, after] { return m_safety->loadCopy(path, after.get()); },
            [this, after] { return !after->isEmpty() && m_safety->loadCopy(*after); });
    });

    // The window grows as far as the font in use needs, and scrolls where the
    // screen is smaller than the window; it opens centred on its screen.
    m_textScale = textScale(this);
    // Scaling changes targetWidth and targetHeight, so the size is snapped again after the
    // contents are wrapped for scrolling.
    scaleChildren(this, m_textScale);
    m_contents = scrollContents(this);
    snapSize();
    if (QScreen* s = screen())
        move(placeOnScreen(QSize(targetWidth(), targetHeight()), s->availableGeometry()));
}

MainWindow::~MainWindow()
{
    // Session signals and the UI pointer are cut first, so the session never reaches this window
    // or its front while members are being destroyed.
    disconnect(&m_session, nullptr, this, nullptr);
    m_session.setUi(nullptr);
    // The session log goes before the remaining members, while the session it watches is still
    // alive.
    m_log.reset();
}

void MainWindow::buildFixedParts()
{
    // The link panel comes first; its connectStarting handler uses m_layouts, which is only set a
    // few lines below, but the handler runs only after start-up.
    m_link = std::make_unique<LinkPanel>(*this, m_kept);
    connect(m_link.get(), &LinkPanel::connectStarting, this, [this] { m_layouts->pressWindowButton(0); });
    m_files = std::make_unique<SettingsFiles>(*this, m_kept);
    // Diagnostic texts, shown by the first hidden switch.
    m_front->buildStateTexts();
    m_layouts = std::make_unique<Layouts>(*this);
    connect(m_layouts.get(), &Layouts::widthChanged, this, &MainWindow::snapSize);
    // The front is attached only once both the layouts and the link panel exist.
    m_front->attach(*m_layouts, *m_link);

    auto* memo = placed(new MemoBox(this), "TntMemo1", 8, 466, 776, 96);
    m_memo = memo;
    m_memo->setReadOnly(true);
    m_memo->setEnabled(false);
    // What runs and how it ended, on one line inside the memo's frame.
    memo->reserveBottom(kStatusLineHeight);
    // The status line is positioned over the memo's reserved bottom strip by layoutMemo on each
    // resize.
    m_statusLine = new StatusLine(m_session, this);
    m_front->buildSilentMark();

    m_tntButton4 = placed(new QPushButton(QStringLiteral("TntButton4"), this), "TntButton4", 790, 540, 60, 24);
    m_tntButton4->setEnabled(false);
    m_tntButton4->hide();
    // Hidden and disabled, so the upload it starts is reachable only if something enables and
    // shows it.
    connect(m_tntButton4, &QPushButton::clicked, this, [this] { m_session.startUpload(); });

    // Controls the user does not normally reach live beyond the right edge.
    m_tntGroupBox3 = placed(new QGroupBox(QStringLiteral("TntGroupBox3"), this), "TntGroupBox3", 912, 58, 300, 300);
}

// The pages, one line each: a page's real class replaces its stand-in here.
void MainWindow::createPages()
{
    m_layouts->addPage(new PicturePage(*this), "TabPicture", QStringLiteral("Picture"));
    m_layouts->addPage(new WallPage(*this), "TabVideoWall", QStringLiteral("Video Wall"));
    m_layouts->addPage(new PipPage(*this), "TCPIP", QStringLiteral("PIP Setting"));
    m_layouts->addPage(new SubWinPage(*this), "TabPIP", QStringLiteral("Sub Win Setting"));
    m_layouts->addPage(new OutputPage(*this), "TabOutput", QStringLiteral("Output"));
    m_layouts->addPage(new WarpPage(*this), "TABWarpAdjust", QStringLiteral("Warp Adjust"), 99);
    m_layouts->addPage(new Blend1Page(*this), "TabBlend1", QStringLiteral("Blend 1"));
    m_layouts->addPage(new Blend2Page(*this), "TabBlend2", QStringLiteral("Blend 2"));
    m_layouts->addPage(new EdidPage(*this), "TABEDID", QStringLiteral("EDID"));
    m_layouts->addPage(new SystemPage(*this), "TabSystem", QStringLiteral("System"));
    m_layouts->addPage(new InfoPage(*this), "TBInfo", QStringLiteral("Information"));
    m_layouts->addPage(new FirmwarePage(*this), "TabFirmware", QStringLiteral("Firmware Update"));
    m_layouts->addPage(new AboutPage(*this), "TabAbout", QStringLiteral("About"));
}

void MainWindow::applySwitches(const QStringList& params)
{
    // Only exactly two parameters, compared exactly.
    if (params.size() != 2 || params[0] != tunables().keyword)
        return;
    if (params[1] == tunables().statusCode) {
        m_front->showStateTexts();
    } else if (params[1] == tunables().debugCode) {
        // A missing debug group is skipped without error.
        if (auto* dbg = findChild<QWidget*>(QStringLiteral("GBDebug"))) {
            dbg->setEnabled(true);
            dbg->show();
        }
    }
}

IpAddressEdit* MainWindow::createIpField(QWidget* group, const char* labelName, const char* name, int width,
                                         const QString& text)
{
    // A missing group gives a null field; netField and net2Field then return null for that slot.
    if (!group)
        return nullptr;
    auto* field = new IpAddressEdit(group);
    field->setObjectName(QLatin1String(name));
    // The field sits 4 pixels right of its label and 4 pixels higher. A label at x 10, width 30, y
    // 20 puts the field at 44, 16.
    if (auto* anchor = group->findChild<QWidget*>(QLatin1String(labelName)))
        field->setGeometry(anchor->x() + anchor->width() + 4, anchor->y() - 4, width, 24);
    else
        field->resize(width, 24);
    field->setText(text);
    field->setEnabled(true);
    field->show();
    return field;
}

void MainWindow::createIpFields()
{
    const QString ip = QStringLiteral("192.168.0.100");
    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("192.168.0.1");
    m_link->addAddressField();
    // Each group yields three fields in the order address, mask, gateway, which netField and
    // net2Field index 0 to 2.
    QWidget* net = findChild<QWidget*>(QStringLiteral("GBNet"));
    m_net = {createIpField(net, "LBIP", "IPNet", 180, ip), createIpField(net, "LBMask", "IPMask", 180, mask),
             createIpField(net, "LBGateway", "IPGateway", 180, gateway)};
    QWidget* net2 = findChild<QWidget*>(QStringLiteral("GBNET2"));
    m_net2 = {createIpField(net2, "LBIP2", "IPNet2", 180, ip), createIpField(net2, "LBMask2", "IPMask2", 180, mask),
              createIpField(net2, "LBGateway2", "IPGateway2", 180, gateway)};
}

QTabWidget* MainWindow::pageControl() const
{
    return m_layouts->pageControl();
}

Page* MainWindow::page(int index) const
{
    return m_layouts->page(index);
}

WaitForm* MainWindow::waitForm() const
{
    return m_front->waitForm();
}

IpAddressEdit* MainWindow::netField(int i) const
{
    // Indexes outside 0..2 give null instead of reading past the array.
    return i >= 0 && i < 3 ? m_net[size_t(i)] : nullptr;
}

IpAddressEdit* MainWindow::net2Field(int i) const
{
    return i >= 0 && i < 3 ? m_net2[size_t(i)] : nullptr;
}

QPushButton* MainWindow::linkButton() const
{
    return m_link->linkButton();
}

void MainWindow::appendMemo(const QString& line)
{
    m_memo->appendPlainText(line);
}

void MainWindow::setInputLabels()
{
    m_layouts->setInputLabels();
}

void MainWindow::postIspHint(int param)
{
    m_front->postIspHint(param);
}

void MainWindow::setWaitControlsEnabled(bool enabled)
{
    m_files->loadButton()->setEnabled(enabled);
    // Controls missing by name are left to setControlEnabled.
    for (const char* name : {"BtnSetNet", "BSetNet1", "BtnReboot"})
        setControlEnabled(*this, name, enabled);
    // Disabling the wait controls locks the link panel, so no connect or second disconnect starts
    // meanwhile.
    m_link->setWaitLocked(!enabled);
}

QString MainWindow::firmwareFolder() const
{
    return m_files->firmwareFolder();
}

void MainWindow::rememberFirmwareFolder(const QString& file)
{
    m_files->rememberFirmwareFolder(file);
}

bool MainWindow::beforeBulkChange(const QString& action)
{
    return m_safety->beforeBulkChange(action);
}

void MainWindow::useSettings(QSettings* s)
{
    // Said once where the user looks; the window goes on as it is.
    m_kept.onFailure = [this](const QString& reason) {
        const QString line = QStringLiteral("Settings not saved: %1 (the file keeps what it held).").arg(reason);
        appendMemo(line);
        m_statusLine->say(line);
        if (LogFile* log = programLog())
            log->append(QStringLiteral("settings not saved: ") + reason);
    };
    m_kept.use(s);
    // Without settings the handler stays but nothing remembered is applied.
    if (!s)
        return;
    m_link->showRemembered();
    setPacketTrace(m_kept.values.tracePackets);
    // The remembered place is used only if a screen lies under a point just inside its top-left
    // corner.
    if (m_kept.values.hasPos && QGuiApplication::screenAt(m_kept.values.pos + QPoint(40, 20)))
        move(m_kept.values.pos);
    // The link is chosen after the remembered values are shown, so the choice can see them.
    m_link->chooseRememberedLink();
}

void MainWindow::setPacketTrace(bool on)
{
    if (!m_log)
        return;  // the entry is off without a log; the choice stays as remembered
    m_log->setTrace(on);
    if (auto* action = findChild<QAction*>(QStringLiteral("ActLogPackets"))) {
        // The blocker keeps setChecked from firing the action's own signals and calling back into
        // this method.
        const QSignalBlocker quiet(action);
        action->setChecked(on);
    }
    // The settings are written only when the choice actually changes.
    if (on == m_kept.values.tracePackets)
        return;
    m_kept.values.tracePackets = on;
    m_kept.save();
}

bool MainWindow::packetTrace() const
{
    return m_log && m_log->trace();
}

ChangeReport* MainWindow::changeReport()
{
    return m_history.get();
}

void MainWindow::showStatus(const QString& text)
{
    m_statusLine->say(text);
}

int MainWindow::targetWidth() const
{
    // In the k306 layout the width comes from the layouts and ignores the text scale.
    return m_layouts->k306() ? m_layouts->k306Width() : scaled(kWidth, m_textScale.width());
}

int MainWindow::targetHeight() const
{
    return scaled(kHeight, m_textScale.height());
}

void MainWindow::snapSize()
{
    // The fixed size is the outer size; the frame (if any) comes off the client.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    // A target of 800 by 600 with a 16 by 39 frame gives contents of 784 by 561.
    const QSize full(targetWidth() - frame.width(), targetHeight() - frame.height());
    if (m_contents && m_contents->size() != full)
        m_contents->resize(full);
    // On a screen smaller than the window the window takes what there is and its contents scroll.
    const QScreen* s = screen();
    // sizeOnScreen shrinks the outer size to the available screen area; the contents keep their
    // full size and scroll.
    const QSize client = sizeOnScreen(full + frame, s ? s->availableGeometry() : QRect()) - frame;
    // The fixed size is set only when the limits differ, so a repeat call with the same size does
    // not set it again.
    if (minimumSize() != client || maximumSize() != client)
        setFixedSize(client);
    else if (size() != client)
        resize(client);
}

void MainWindow::layoutMemo()
{
    // The memo reaches down to 8 pixels above its parent's bottom, at least 40 tall. With a parent
    // 600 high and the memo at y 466 it is 126 tall.
    const int h = m_memo->parentWidget()->height() - 8 - m_memo->y();
    m_memo->resize(m_memo->width(), h < 40 ? 40 : h);
    const int f = m_memo->frameWidth();
    // The line is as tall as its font needs, never less than drawn.
    const int line = std::max(kStatusLineHeight, m_statusLine->fontMetrics().height() + 2);
    static_cast<MemoBox*>(m_memo)->reserveBottom(line);
    // The line sits inside the memo's frame, inset 4 pixels on each side, over the strip reserved
    // at its bottom.
    m_statusLine->setGeometry(m_memo->x() + f + 4, m_memo->y() + m_memo->height() - f - line,
                              m_memo->width() - 2 * f - 8, line);
    // Raising keeps the line above the memo, which is its sibling.
    m_statusLine->raise();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The memo's height depends on the parent's new height, so sizing comes before the memo
    // layout.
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
    // Closing asks only while firmware is being transferred, and never waits
    // long for a box.
    if (!m_exitGuard)
        m_exitGuard = new ExitGuard(this, m_session, [this] { return m_link->finder(); }, m_statusLine);
    if (!m_exitGuard->allowClose()) {
        // A refused close leaves the window and session untouched.
        e->ignore();
        return;
    }
    m_session.closeForExit();
    m_front->waitForm()->finish();
    // The position is written only when settings are being kept.
    if (m_kept.keeping()) {
        m_kept.values.pos = pos();
        m_kept.values.hasPos = true;
        m_kept.save();
    }
    e->accept();
}

} // namespace mx
