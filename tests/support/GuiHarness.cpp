/*
 * Builds a main window for tests in which every message goes to a recording interceptor instead of
 * a modal box, and questions are answered by the stored yes/no choice. The helpers below work
 * controls only when they are enabled and report false otherwise. The waits rest on two counters
 * that connectLocal hooks to the session once: `connected` zeroes them, each packet sent raises
 * `m_sent`, and each packet that arrives raises `m_answers`. waitAnswered then runs the event loop
 * until the session is idle and the answers have caught up with the packets sent.
 */
#include "support/GuiHarness.h"

#include "app/UsbBoxChoice.h"
#include "link/UsbLock.h"
#include "ui/Widgets.h"
#include "protocol/Tunables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace mx::test {

GuiHarness::GuiHarness(const QStringList& params)
{
    // Parallel test programs must not take each other's USB lock.
    tunables().usbLockName = QStringLiteral("morvex-test-%1").arg(QCoreApplication::applicationPid());
    // The interceptor is installed before the window is built, so messages shown during
    // construction are recorded too. YesNo and OkCancel questions follow `m_yes`; an Ok request,
    // and any other kind, gets Ok.
    Messages::setInterceptor([this](const MessageRequest& r) {
        messages << r;
        switch (r.buttons) {
        case MessageRequest::Buttons::YesNo: return int(m_yes ? QMessageBox::Yes : QMessageBox::No);
        case MessageRequest::Buttons::OkCancel: return int(m_yes ? QMessageBox::Ok : QMessageBox::Cancel);
        case MessageRequest::Buttons::Ok: break;
        }
        return int(QMessageBox::Ok);
    });
    m_main = std::make_unique<MainWindow>(params);
    m_main->show();
    settle();
}

GuiHarness::~GuiHarness()
{
    // The window goes first, so messages it shows while closing still reach this harness's
    // interceptor. Removing the interceptor afterwards leaves no lambda pointing at a destroyed
    // harness.
    m_main.reset();
    Messages::setInterceptor(nullptr);
}

QStringList GuiHarness::texts() const
{
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

bool GuiHarness::click(const QString& name)
{
    auto* b = find<QAbstractButton>(name);
    if (!b || !b->isEnabled())
        return false;
    b->click();
    return true;
}

bool GuiHarness::clickRadioItem(const QString& group, int index)
{
    auto* rg = find<RadioGroup>(group);
    QRadioButton* b = rg ? rg->button(index) : nullptr;
    // A missing group or item gives a null button and false. Both the item and its group must be
    // enabled for the click to happen.
    if (!b || !b->isEnabled() || !rg->isEnabled())
        return false;
    b->click();
    return true;
}

bool GuiHarness::dragScrollBar(const QString& name, int value)
{
    auto* bar = find<ScrollBar>(name);
    if (!bar || !bar->isEnabled())
        return false;
    // Held, moved and let go: the bar sees a user's move, not a refresh.
    bar->setSliderDown(true);
    // setSliderDown(false) emits sliderReleased after the value change. Code that acts on the end
    // of a drag sees it just as it would for a user's drag.
    bar->setValue(value);
    bar->setSliderDown(false);
    return true;
}

void GuiHarness::showPage(int index)
{
    m_main->pageControl()->setCurrentIndex(index);
}

bool GuiHarness::grabFocus(QWidget* w, QWidget* elsewhere, QImage* without, QImage* with)
{
    // Tab is pressed so the window counts the keyboard as used and draws focus marks. Focus is
    // then put back on `elsewhere`, because the Tab moved it away.
    elsewhere->setFocus(Qt::TabFocusReason);
    QTest::keyClick(elsewhere, Qt::Key_Tab);
    elsewhere->setFocus(Qt::TabFocusReason);
    settle();
    *without = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    settle();
    *with = w->grab().toImage();
    return w->hasFocus();
}

void GuiHarness::quickTimings()
{
    // Starts from the defaults so a value changed by an earlier test does not carry over. A status
    // interval of 600000 ms is ten minutes, far longer than a test runs.
    tunables() = Tunables();
    tunables().readoutPaceMs = 0;
    tunables().uploadPaceMs = 0;
    tunables().statusIntervalMs = 600000;
}

bool GuiHarness::connectLocal(quint16 port, int ms)
{
    Session& s = session();
    // The counters are hooked only once. A second connectLocal would otherwise count every packet
    // twice.
    if (!m_counting) {
        m_counting = true;
        QObject::connect(&s, &Session::connected, m_main.get(), [this] { m_sent = m_answers = 0; });
        QObject::connect(&s, &Session::packetSent, m_main.get(), [this] { ++m_sent; });
        QObject::connect(&s, &Session::packetArrived, m_main.get(), [this] { ++m_answers; });
    }
    s.connectTcp(QStringLiteral("127.0.0.1"), port);
    if (!s.waitUntil([&s] { return s.linkUp(); }, ms))
        return false;
    // A link that is up is not enough: the read-out started by connecting must also be answered.
    return waitAnswered(ms);
}

bool GuiHarness::waitAnswered(int ms)
{
    Session& s = session();
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Each pass gets only the time still left. Once the answers catch up, the loop checks idle
        // again, since handling them may start a dialogue that sends more. For example, idle with
        // 5 sent and 3 answered means waiting for 5 answers, then one more idle check.
        const int left = int(ms - t.elapsed());
        if (left <= 0 || !s.waitIdle(left))
            return false;
        // The answers handled at step 0 start nothing new, so once they are
        // all in and handled the exchange is over.
        if (m_answers >= m_sent)
            return true;
        if (!s.waitUntil([this] { return m_answers >= m_sent; }, int(ms - t.elapsed())))
            return false;
    }
}

bool GuiHarness::selectWindow(int w, int ms)
{
    // Buttons are numbered from 1, so w = 2 clicks "BtnWin3". A missing or disabled button returns
    // false without waiting.
    return click(QStringLiteral("BtnWin%1").arg(w + 1)) && waitAnswered(ms);
}

void GuiHarness::settle()
{
    // Events posted by handlers in the first pass are delivered, and a second pass runs whatever
    // they started.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QStringList GuiHarness::fakeUsbBoxes(int count)
{
    QStringList nodes;
    for (int i = 1; i <= count; ++i)
        nodes << QStringLiteral("/nonexistent/hidraw%1%2").arg(QCoreApplication::applicationPid()).arg(i);
    m_main->linkPanel().usbChoice().lister = [nodes] {
        QList<UsbBox> boxes;
        for (const QString& node : nodes) {
            UsbBox b;
            b.path = node;
            b.productId = 0xF002;
            b.product = QStringLiteral("Simulated box");
            b.mayOpen = true;
            // The lister runs on every listing, so `held` shows the lock state at the time of that
            // listing.
            b.held = UsbLock::heldElsewhere(usbBoxLockName(node));
            boxes << b;
        }
        return boxes;
    };
    return nodes;
}

} // namespace mx::test
