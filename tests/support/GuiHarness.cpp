#include "support/GuiHarness.h"

#include "app/Widgets.h"
#include "protocol/Tunables.h"

#include <QCoreApplication>
#include <QRadioButton>
#include <QTabWidget>

namespace mx::test {

GuiHarness::GuiHarness(const QStringList& params)
{
    // Parallel test programs must not take each other's USB lock.
    tunables().usbLockName = QStringLiteral("morvex-test-%1").arg(QCoreApplication::applicationPid());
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
    bar->setValue(value);
    bar->emitEndScroll();
    return true;
}

void GuiHarness::showPage(int index)
{
    m_main->pageControl()->setCurrentIndex(index);
}

void GuiHarness::settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace mx::test
