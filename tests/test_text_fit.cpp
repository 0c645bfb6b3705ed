// Every caption whole under every look a Linux desktop gives the window: the
// desktop's theme through the GTK platform theme (light and dark Adwaita,
// Cantarell 11), a larger font (120 dpi) and the scale factors 1.25 and 1.5.
// A look is chosen before the application starts, so each runs in a child
// process of this program; the GTK looks get a virtual X display of their
// own (the window itself is still drawn offscreen).
#include "app/BoxFinder.h"
#include "app/EngineFront.h"
#include "app/LinkPanel.h"
#include "app/Main.h"
#include "pages/PIPForm.h"
#include "pages/WarpView.h"
#include "protocol/Session.h"
#include "support/GuiHarness.h"
#include "ui/ProgressForm.h"
#include "ui/Contrast.h"
#include "ui/TextFit.h"
#include "ui/Widgets.h"

#include <QAbstractSpinBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

using namespace mx;
using namespace mx::test;

namespace {

const char kChildFlag[] = "--walk-look";
const char kContrastFlag[] = "--measure-states";
const char kWarpFlag[] = "--measure-warp";

// The colour most of an image is.
QColor commonColour(const QImage& img)
{
    QHash<QRgb, int> count;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++count[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The middle of a radio item's circle.
QColor indicatorMiddle(QRadioButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    const QRect r = b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b);
    return QColor::fromRgb(b->grab().toImage().pixel(r.center()));
}

// The colour of the grab under a place in w (widget coordinates).
QColor colourAt(const QImage& grab, const QPointF& at)
{
    return QColor::fromRgb(grab.pixel((at * grab.devicePixelRatio()).toPoint()));
}

// The colour around a place that stands out most from background.
QColor boldestNear(const QImage& grab, const QPointF& at, qreal radius, const QColor& background)
{
    QColor best = background;
    double most = 1;
    const qreal dpr = grab.devicePixelRatio();
    const QRect box =
        QRectF((at - QPointF(radius, radius)) * dpr, QSizeF(2 * radius, 2 * radius) * dpr).toRect() & grab.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = QColor::fromRgb(grab.pixel(x, y));
            if (contrastRatio(c, background) > most) {
                most = contrastRatio(c, background);
                best = c;
            }
        }
    return best;
}

// A checked state against its unchecked neighbour, as drawn: "name ratio" lines.
QStringList measureStates()
{
    GuiHarness h;
    h.showPage(MainWindow::PicturePageIdx);
    GuiHarness::settle();
    QStringList out;
    auto* pressed = h.find<QToolButton>(QStringLiteral("BtnRot0"));
    auto* plain = h.find<QToolButton>(QStringLiteral("BtnRot1"));
    const double speed = contrastRatio(commonColour(pressed->grab().toImage()), commonColour(plain->grab().toImage()));
    out << QStringLiteral("pressed speed button %1").arg(speed, 0, 'f', 2);
    auto* input = h.find<RadioGroup>(QStringLiteral("RGInput"));
    const double radio = contrastRatio(indicatorMiddle(input->button(0)), indicatorMiddle(input->button(1)));
    out << QStringLiteral("checked radio item %1").arg(radio, 0, 'f', 2);
    auto* window = h.find<QToolButton>(QStringLiteral("BtnWin1"));
    auto* other = h.find<QToolButton>(QStringLiteral("BtnWin2"));
    const double win = contrastRatio(commonColour(window->grab().toImage()), commonColour(other->grab().toImage()));
    out << QStringLiteral("pressed window button %1").arg(win, 0, 'f', 2);
    // The red warning under the Output page's timings. Text needs 4.5:1: the
    // row tells its ratio over 1.5, to be held to 3 like the others.
    h.showPage(MainWindow::OutputPageIdx);
    auto* warning = h.find<QLabel>(QStringLiteral("STTimingUnknown"));
    warning->setText(QStringLiteral("Unknown timing"));
    warning->show();
    GuiHarness::settle();
    const QImage text = warning->grab().toImage();
    const QColor paper = commonColour(text);
    const QColor ink = boldestNear(text, QRectF(warning->rect()).center(), warning->width() / 2.0, paper);
    out << QStringLiteral("warning text / 1.5 %1").arg(contrastRatio(ink, paper) / 1.5, 0, 'f', 2);
    return out;
}

// How plainly the keyboard focus shows on w: the contrast between the grab
// without the focus and the grab with it that a frame's worth of pixels
// reaches (as many as half the control's outline, width + height).
double focusContrast(QWidget* w, QWidget* elsewhere)
{
    QImage without, with;
    if (!GuiHarness::grabFocus(w, elsewhere, &without, &with) || with.size() != without.size())
        return 0;
    std::vector<double> ratios;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ratios.push_back(contrastRatio(QColor::fromRgb(with.pixel(x, y)), QColor::fromRgb(without.pixel(x, y))));
    const size_t frame = size_t(with.width() + with.height());
    if (ratios.size() < frame)
        return 1;
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(frame - 1), ratios.end(), std::greater<double>());
    return ratios[frame - 1];
}

// The focus of every kind of control the keyboard reaches: "focus kind ratio" lines.
QStringList measureFocus()
{
    GuiHarness h;
    MainWindow& w = h.main();
    QStringList out;
    auto line = [&out](const char* kind, QWidget* control, QWidget* elsewhere) {
        const double ratio = control && elsewhere ? focusContrast(control, elsewhere) : 0;
        out << QStringLiteral("focus %1 %2").arg(QLatin1String(kind)).arg(ratio, 0, 'f', 2);
    };
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        return {QStringLiteral("the window never became active")};
    h.click(QStringLiteral("RBTCP"));  // frees the address field
    h.showPage(MainWindow::PicturePageIdx);
    GuiHarness::settle();
    QWidget* link = h.find(QStringLiteral("LinkBtn"));
    line("push button", h.find(QStringLiteral("BtnSaveSetting")), link);
    line("speed button", h.find(QStringLiteral("BtnRot1")), link);
    line("scroll bar", h.find(QStringLiteral("SBCon")), link);
    line("radio item", h.find<RadioGroup>(QStringLiteral("RGInput"))->button(1), link);
    line("list", h.find(QStringLiteral("CBColor")), link);
    line("address field", h.find(QStringLiteral("IPAddress")), link);
    h.showPage(MainWindow::WarpPageIdx);
    GuiHarness::settle();
    line("slider", h.find(QStringLiteral("TBAdjustStep2")), link);
    h.showPage(MainWindow::Blend1PageIdx);
    GuiHarness::settle();
    line("check box", h.find(QStringLiteral("BlendMarkerEn")), link);
    w.linkPanel().setScanRange(QStringLiteral("127.0.0.254"));
    if (BoxFinder* finder = w.linkPanel().openFinder()) {
        finder->activateWindow();
        if (!QTest::qWaitForWindowActive(finder))
            return out << QStringLiteral("the finder never became active");
        auto* scan = finder->findChild<QWidget*>(QStringLiteral("BtnScan"));
        line("number field", finder->findChild<QAbstractSpinBox*>(QStringLiteral("ScanPort")), scan);
        line("text field", finder->findChild<QLineEdit*>(QStringLiteral("ScanRange")), scan);
        finder->close();
    } else {
        line("number field", nullptr, nullptr);
    }
    return out;
}

// The marks of the warp picture against what is around them: "name ratio" lines.
QStringList measureWarp()
{
    GuiHarness h;
    h.showPage(MainWindow::WarpPageIdx);
    GuiHarness::settle();
    auto* view = h.find<WarpView>(QStringLiteral("WarpView"));
    QStringList out;
    // The four corners, the top-left one selected; nothing is drawn in the middle.
    QImage grab = view->grab().toImage();
    const QColor background = colourAt(grab, view->pointPosition(8, 4));
    const QColor selected = colourAt(grab, view->selectedPosition());
    const QColor other = colourAt(grab, view->pointPosition(16, 8));
    out << QStringLiteral("selected warp point against the others %1").arg(contrastRatio(selected, other), 0, 'f', 2);
    out << QStringLiteral("selected warp point against the background %1")
               .arg(contrastRatio(selected, background), 0, 'f', 2);
    // The raw-grid cursor on a crossing with nothing else near it.
    SettingsStore& st = h.session().store;
    st.tool[st.active()].gridCursorX = 20;
    st.tool[st.active()].gridCursorY = 12;
    view->setRawGridMode(true);
    GuiHarness::settle();
    grab = view->grab().toImage();
    const QColor cursor = boldestNear(grab, view->crossingPosition(20, 12), 8, background);
    out << QStringLiteral("raw-grid cursor against the background %1").arg(contrastRatio(cursor, background), 0, 'f', 2);
    // The warp (here the four corners' outline) it crosses: the middle of
    // the bottom edge, away from the cursor's own lines.
    const QColor line = boldestNear(grab, view->pointPosition(8, 8), 2, background);
    out << QStringLiteral("raw-grid cursor against the warp lines %1").arg(contrastRatio(cursor, line), 0, 'f', 2);
    return out;
}

// What a user sees: every page, the K306 layout, the dialogs and the finder.
QStringList walkWindow()
{
    QStringList cuts;
    auto note = [&cuts](const QString& where, QWidget* root) {
        for (const TextCut& c : cutTexts(root)) {
            const QString line = where + QStringLiteral(": ") + describeCut(c);
            if (!cuts.contains(line))
                cuts << line;
        }
    };
    GuiHarness h;
    MainWindow& w = h.main();
    // Parts scrolled out of view on a small screen are not cut: the whole is walked.
    QWidget* whole = w.findChild<QWidget*>(QStringLiteral("WindowContents"));
    if (!whole)
        whole = &w;
    auto* tabs = h.find<QTabWidget>(QStringLiteral("PCMain"));
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        h.showPage(i);
        GuiHarness::settle();
        note(QStringLiteral("page ") + tabs->tabText(i), whole);
    }
    if (auto* dialog = w.findChild<CusOutput*>()) {
        dialog->show();
        GuiHarness::settle();
        note(QStringLiteral("custom output dialog"), dialog);
        dialog->hide();
    }
    WaitForm* wait = w.waitForm();
    wait->show();
    GuiHarness::settle();
    note(QStringLiteral("wait dialog"), wait);
    wait->hide();
    w.linkPanel().setScanRange(QStringLiteral("127.0.0.254"));
    if (BoxFinder* finder = w.linkPanel().openFinder()) {
        GuiHarness::settle();
        note(QStringLiteral("finder"), finder);
        finder->close();
    }
    w.front().applyKindLayout(true);
    GuiHarness::settle();
    note(QStringLiteral("K306 layout"), whole);
    return cuts;
}

// The "name ratio" lines whose ratio is under 3:1, joined.
QString belowThree(const QStringList& lines)
{
    QStringList low;
    for (const QString& line : lines) {
        if (line.section(QLatin1Char(' '), -1).toDouble() < 3.0)
            low << line;
    }
    return low.join(QStringLiteral("; "));
}

struct Look {
    const char* name;
    bool gtk;
    bool dark;
    const char* variable;  // one more variable=value, or nullptr
    bool x11;              // drawn on the X display (a font dpi is an X setting)
};

const Look kLooks[] = {
    {"reference", false, false, nullptr, false},
    {"gtk3 Adwaita", true, false, nullptr, false},
    {"gtk3 Adwaita dark", true, true, nullptr, false},
    {"font dpi 120", false, false, "QT_FONT_DPI=120", true},
    {"scale 1.25", false, false, "QT_SCALE_FACTOR=1.25", false},
    {"scale 1.5", false, false, "QT_SCALE_FACTOR=1.5", false},
};

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTextWhole_data();
    void everyTextWhole();
    void darkStatesStandOut();
    void warpMarksStandOut_data();
    void warpMarksStandOut();

private:
    // Runs this program as a child under a look; its lines on standard output.
    QStringList runLook(const Look& look, const char* mode, bool* ok);
    QProcess m_xvfb;
    QString m_display;
    QTemporaryDir m_config;
};

void TestTextFit::initTestCase()
{
    // The GTK platform theme asks GTK, and GTK needs an X display.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is missing: scripts/setup installs it");
    m_xvfb.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1366x768x24")});
    QVERIFY(m_xvfb.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (!m_xvfb.canReadLine() && t.elapsed() < 10000 && m_xvfb.state() == QProcess::Running)
        m_xvfb.waitForReadyRead(200);
    QVERIFY2(m_xvfb.canReadLine(), "Xvfb did not tell its display");
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine()).trimmed();
    QVERIFY(m_config.isValid());
}

void TestTextFit::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(3000))
            m_xvfb.kill();
        m_xvfb.waitForFinished(1000);
    }
}

QStringList TestTextFit::runLook(const Look& look, const char* mode, bool* ok)
{
    *ok = false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* v : {"QT_QPA_PLATFORMTHEME", "QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_STYLE_OVERRIDE", "GTK_THEME",
                          "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(v));
    if (look.gtk) {
        const QString dir = m_config.filePath(QString::fromLatin1(look.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        QDir().mkpath(dir + QStringLiteral("/gtk-3.0"));
        QFile ini(dir + QStringLiteral("/gtk-3.0/settings.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return {};
        ini.write(QByteArray("[Settings]\ngtk-font-name=Cantarell 11\ngtk-theme-name=") +
                  (look.dark ? "Adwaita-dark\ngtk-application-prefer-dark-theme=1\n" : "Adwaita\n"));
        ini.close();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
        if (look.dark)
            env.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    }
    if (look.x11) {
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    if (look.variable) {
        const QString v = QString::fromLatin1(look.variable);
        env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(2000);
        return {QStringLiteral("the child did not finish within 60 s")};
    }
    *ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!*ok)
        lines << QString::fromUtf8(child.readAllStandardError()).right(2000);
    return lines;
}

void TestTextFit::everyTextWhole_data()
{
    QTest::addColumn<int>("look");
    for (int i = 0; i < int(std::size(kLooks)); ++i)
        QTest::newRow(kLooks[i].name) << i;
}

void TestTextFit::everyTextWhole()
{
    QFETCH(int, look);
    bool ok = false;
    const QStringList cuts = runLook(kLooks[look], kChildFlag, &ok);
    QVERIFY2(ok, qPrintable(QStringLiteral("the walk failed: ") + cuts.join(QLatin1Char('\n'))));
    for (const QString& cut : cuts)
        qWarning("%s", qPrintable(cut));
    QVERIFY2(cuts.isEmpty(), qPrintable(QStringLiteral("%1 texts cut (listed above)").arg(cuts.size())));
}

void TestTextFit::darkStatesStandOut()
{
    bool ok = false;
    const QStringList lines = runLook(kLooks[2], kContrastFlag, &ok);
    QVERIFY2(ok, qPrintable(lines.join(QLatin1Char('\n'))));
    // Three states and a warning, then the keyboard focus of ten kinds of control.
    QCOMPARE(lines.size(), 14);
    const QString low = belowThree(lines);
    QVERIFY2(low.isEmpty(), qPrintable(QStringLiteral("below 3:1: ") + low));
}

void TestTextFit::warpMarksStandOut_data()
{
    // The picture is drawn in its own colours: the same in a light and a dark theme.
    QTest::addColumn<int>("look");
    QTest::newRow("reference") << 0;
    QTest::newRow("gtk3 Adwaita dark") << 2;
}

void TestTextFit::warpMarksStandOut()
{
    QFETCH(int, look);
    bool ok = false;
    const QStringList lines = runLook(kLooks[look], kWarpFlag, &ok);
    QVERIFY2(ok, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.size(), 4);
    const QString low = belowThree(lines);
    QVERIFY2(low.isEmpty(), qPrintable(QStringLiteral("below 3:1: ") + low));
}

int main(int argc, char** argv)
{
    // A child under a look: what it found, a line each.
    using Child = QStringList (*)();
    const std::pair<const char*, Child> children[] = {
        {kChildFlag, walkWindow},
        {kContrastFlag, [] { return measureStates() + measureFocus(); }},
        {kWarpFlag, measureWarp},
    };
    for (const auto& [flag, run] : children) {
        if (argc == 2 && std::strcmp(argv[1], flag) == 0) {
            Application app(argc, argv);
            GuiHarness::quickTimings();
            for (const QString& line : run())
                std::printf("%s\n", qPrintable(line));
            return 0;
        }
    }
    Application app(argc, argv);
    TestTextFit t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_text_fit.moc"
