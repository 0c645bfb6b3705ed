// Every control a user can meet says what it sets on the box: the window is
// shaped for each model class and for the K306, and every button, bar,
// field, list, tab row and check box found there must carry a tooltip,
// whether the current state shows it or not (a state that shows it is one
// click away). Every name in the tooltip table must still name a control.
// Every kind of control shows when it has the keyboard focus, and a greyed
// control's tip says why it is grey until it is enabled again.
#include "support/GuiHarness.h"

#include "ui/Tooltips.h"
#include "ui/Widgets.h"
#include "pages/PIPForm.h"
#include "pages/Page.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QtTest>

using namespace mx;
using mx::test::GuiHarness;

namespace {

// What no user ever sees, with the reason; the test checks that each one
// really is out of sight.
struct NotShown {
    const char* name;  // the control or a group holding it; '#' for a number
    const char* why;
};
const NotShown kNotShown[] = {
    {"TntGroupBox3", "the form's group beyond the window's right edge (the PIP mode list)"},
    {"RBRotation", "the second set of rotation choices, hidden on every model"},
    {"CBCEC#", "the K306 CEC boxes, hidden and disabled on every box"},
    {"TntButton4", "the upload's own button, hidden and disabled (the loader runs it)"},
};

QRegularExpression namePattern(const QString& name)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(name).replace(QLatin1String("\\#"), QLatin1String("\\d+"))));
}

const NotShown* notShown(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        for (const NotShown& n : kNotShown)
            if (namePattern(QLatin1String(n.name)).match(w->objectName()).hasMatch())
                return &n;
    return nullptr;
}

bool interactive(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w);
}

// Parts Qt builds inside its own controls (a tab bar's scroll arrows, a spin
// box's text field, a tab widget's own tab row, a text area's scroll bars)
// are not controls of ours.
bool partOfQtControl(const QWidget* w, const QWidget* root)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p) || p->objectName().startsWith(QLatin1String("qt_scrollarea")))
            return true;
    return false;
}

// The items of a radio group show the group's tip (a help event climbs to
// the parent while a child has none).
bool coveredByGroup(const QWidget* w)
{
    auto* group = qobject_cast<const RadioGroup*>(w->parentWidget());
    return group && !group->toolTip().isEmpty();
}

QString describe(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    auto* b = qobject_cast<const QAbstractButton*>(w);
    return QStringLiteral("(unnamed %1 \"%2\")").arg(QLatin1String(w->metaObject()->className()), b ? b->text() : QString());
}

} // namespace

class TestTooltips : public QObject {
    Q_OBJECT
private:
    QSet<QString> m_names;                 // every objectName in any layout
    QMap<QString, QStringList> m_missing;  // controls without a tooltip, and where

    void walk(QWidget* root, const QString& where)
    {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            m_names << w->objectName();
            if (!interactive(w) || partOfQtControl(w, root) || notShown(w))
                continue;
            if (w->toolTip().isEmpty() && !coveredByGroup(w) && !m_missing[describe(w)].contains(where))
                m_missing[describe(w)] << where;
        }
    }

private slots:
    void everyControlHasATooltip()
    {
        GuiHarness h;
        MainWindow& main = h.main();
        QTabWidget* pc = main.pageControl();
        // The model classes the setting-table sweep works through.
        for (uint8_t flags : {uint8_t(0x14), uint8_t(0x22), uint8_t(0x41), uint8_t(0x84)}) {
            h.session().store.setModelFlags(flags);
            main.front().applyModelLayout();
            GuiHarness::settle();
            const QString layout = QStringLiteral("0x%1").arg(flags, 2, 16, QLatin1Char('0'));
            for (int i = 0; i < pc->count(); ++i)
                if (pc->isTabVisible(i))
                    walk(pc->widget(i), layout + QLatin1Char('/') + pc->tabText(i));
            // The parts around the pages, and the custom output dialog.
            walk(&main, layout);
        }
        main.front().applyKindLayout(true);
        GuiHarness::settle();
        walk(main.layouts().k306Panel(), QStringLiteral("K306"));

        // The exclusions hold: out of sight in every layout walked.
        for (QWidget* w : main.findChildren<QWidget*>()) {
            const NotShown* n = w->objectName().isEmpty() ? nullptr : notShown(w);
            if (!n || notShown(w->parentWidget()))
                continue;
            const bool beyondEdge = !QRect(QPoint(), main.size()).intersects(QRect(w->mapTo(&main, QPoint()), w->size()));
            QVERIFY2(w->isHidden() || beyondEdge, qPrintable(w->objectName() + QStringLiteral(" is shown")));
        }
        main.front().applyKindLayout(false);

        for (auto it = m_missing.cbegin(); it != m_missing.cend(); ++it)
            qInfo().noquote() << "no tooltip:" << it.key() << "in" << it.value().join(QLatin1String(", "));
        QVERIFY2(m_missing.isEmpty(),
                 qPrintable(QStringLiteral("%1 controls without a tooltip (listed above)").arg(m_missing.size())));

        // A name in the table that no layout has is a tip nobody sees.
        QStringList stale;
        for (const QString& name : tooltipNames()) {
            const QRegularExpression re = namePattern(name);
            bool found = false;
            for (const QString& n : std::as_const(m_names))
                found = found || re.match(n).hasMatch();
            if (!found)
                stale << name;
        }
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("tooltip names that match no control: ") +
                                             stale.join(QLatin1String(", "))));
    }

    // What the user sees when the mouse rests: an item of a radio group
    // shows the group's tip, a bar its tip with the range it has now.
    void tipsShownOnHover()
    {
        GuiHarness h;
        h.session().store.setModelFlags(0x14);
        h.session().store.pip[0].mode = 1;  // a sub window: its controls are enabled
        h.main().front().applyModelLayout();
        h.showPage(MainWindow::SubWinPageIdx);
        GuiHarness::settle();
        auto hover = [](QWidget* w) {
            QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(w, &e);
            return QToolTip::text();
        };
        auto* ratio = h.find<RadioGroup>(QStringLiteral("RGPIPRatio"));
        QVERIFY(ratio && ratio->button(1));
        QCOMPARE(hover(ratio->button(1)), ratio->toolTip());
        auto* bar = h.find<ScrollBar>(QStringLiteral("SBPIPBri"));
        const QString tip = hover(bar);
        QVERIFY2(tip.startsWith(bar->toolTip()) &&
                     tip.contains(QStringLiteral("Range %1 to %2").arg(bar->minimum()).arg(bar->maximum())),
                 qPrintable(tip));
    }

    // Grey for a reason the control cannot show: the box's model, a mode set
    // on another page, the signal, no link. The tip says it; once the
    // control is enabled again its tip is the normal one.
    void greyTellsWhy_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("item");  // of a radio group; -1: the control itself
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("cure");  // what enables it again ("": nothing offline)
        const int subWin = MainWindow::SubWinPageIdx;
        QTest::newRow("profile 6, 0x84 box") << 0x84 << int(MainWindow::SystemPageIdx) << "BtnSvPF6" << -1
                                             << "Grey: this box model keeps profiles 1 to 5 only." << "model 0x14";
        QTest::newRow("90 turn, 0x22 box") << 0x22 << subWin << "RGPIPOrientation" << 1
                                           << "Grey: this box model cannot turn a sub window by 90 or 270." << "";
        QTest::newRow("sub window input, Disable") << 0x14 << subWin << "RGPIPSrc" << 0
                                                   << "Grey: the PIP mode is \"Disable\", so there is no sub window"
                                                   << "mode 1";
        QTest::newRow("sub window overlap bar, Disable") << 0x14 << subWin << "SBPIPOverlapL" << -1
                                                         << "Grey: the PIP mode is \"Disable\"" << "mode 1";
        QTest::newRow("sub window colour, Disable") << 0x14 << subWin << "SBPIPCon" << -1
                                                    << "Grey: the PIP mode is \"Disable\"" << "mode 1";
        QTest::newRow("hue, no signal") << 0x14 << int(MainWindow::PicturePageIdx) << "SBHUE" << -1
                                        << "Grey: the input carries no colour information" << "signal";
        QTest::newRow("firmware start, offline") << 0x14 << int(MainWindow::FirmwarePageIdx) << "ProgBtn" << -1
                                                 << "Grey: not connected: connect to a box first." << "";
    }

    void greyTellsWhy()
    {
        QFETCH(int, flags);
        QFETCH(int, page);
        QFETCH(QString, name);
        QFETCH(int, item);
        QFETCH(QString, why);
        QFETCH(QString, cure);
        GuiHarness h;
        SettingsStore& st = h.session().store;
        st.setModelFlags(uint8_t(flags));
        h.main().front().applyModelLayout();
        h.showPage(page);
        GuiHarness::settle();
        QWidget* w = h.find(name);
        if (auto* group = qobject_cast<RadioGroup*>(w))
            w = group->button(item);
        QVERIFY(w);
        QVERIFY(!w->isEnabled());
        auto hover = [w] {
            QToolTip::hideText();
            QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(w, &e);
            return QToolTip::text();
        };
        const QString grey = hover();
        QVERIFY2(grey.contains(why), qPrintable(grey));
        QVERIFY2(!grey.startsWith(QLatin1String("Grey")), qPrintable(grey));  // the normal tip comes first
        if (cure.isEmpty())
            return;
        if (cure == QLatin1String("model 0x14")) {
            st.setModelFlags(0x14);
            h.main().front().applyModelLayout();
        } else if (cure == QLatin1String("mode 1")) {
            st.pip[st.active()].mode = 1;
        } else if (cure == QLatin1String("signal")) {
            st.windowStatusBlock(st.active(), 0)[1] = 1;
        }
        h.main().layouts().activePage()->refreshFromStore();
        GuiHarness::settle();
        QVERIFY(w->isEnabled());
        const QString normal = hover();
        QVERIFY2(!normal.isEmpty() && !normal.contains(QLatin1String("Grey:")), qPrintable(normal));
    }

    // A control reached with Tab looks different from the same control
    // without the focus.
    void focusIsVisible_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::newRow("scroll bar") << "SBBri" << int(MainWindow::PicturePageIdx);
        QTest::newRow("sub window bar") << "SBPIPSize" << int(MainWindow::PipPageIdx);
        QTest::newRow("window button") << "BtnWin2" << int(MainWindow::PicturePageIdx);
        QTest::newRow("rotation button") << "BtnRot1" << int(MainWindow::PicturePageIdx);
        QTest::newRow("push button") << "BtnSaveSetting" << int(MainWindow::PicturePageIdx);
        QTest::newRow("radio button") << "RBTCP" << int(MainWindow::PicturePageIdx);
        QTest::newRow("radio group item") << "RGInput" << int(MainWindow::PicturePageIdx);
        QTest::newRow("list") << "CBColor" << int(MainWindow::PicturePageIdx);
        QTest::newRow("check box") << "BlendMarkerEn" << int(MainWindow::Blend1PageIdx);
        QTest::newRow("address field") << "IPAddress" << int(MainWindow::PicturePageIdx);
    }

    void focusIsVisible()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        GuiHarness h;
        h.session().store.setModelFlags(0x14);
        h.main().front().applyModelLayout();
        QVERIFY(h.click(QStringLiteral("RBTCP")));  // frees the address field
        h.showPage(page);
        h.main().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.main()));
        QWidget* w = h.find(name);
        if (auto* group = qobject_cast<RadioGroup*>(w))
            w = group->button(0);
        QVERIFY(w && w->isVisible() && w->isEnabled() && w->focusPolicy() & Qt::TabFocus);
        QWidget* elsewhere = h.find(QStringLiteral("LinkBtn"));
        QVERIFY(elsewhere != w);
        QImage without, with;
        QVERIFY(GuiHarness::grabFocus(w, elsewhere, &without, &with));
        QVERIFY2(with != without, qPrintable(name + QStringLiteral(" paints the same with the focus")));
    }
};

QTEST_MAIN(TestTooltips)
#include "test_tooltips.moc"
