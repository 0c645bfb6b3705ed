#pragma once
// A main window under test: messages are recorded and questions answered
// without modal boxes; controls are found by name and worked as a user would.
#include "app/EngineFront.h"
#include "app/Layouts.h"
#include "app/LinkPanel.h"
#include "app/Main.h"
#include "app/SettingsFiles.h"
#include "ui/Messages.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QStringList>

#include <memory>

namespace mx::test {

class GuiHarness {
public:
    // params: the command-line parameters the window sees.
    explicit GuiHarness(const QStringList& params = {});
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    MainWindow& main() { return *m_main; }
    Session& session() { return m_main->session(); }

    // Every message and question shown so far.
    QList<MessageRequest> messages;
    QStringList texts() const;
    // How the next questions are answered: Yes/OK (true, the default) or No/Cancel.
    void setAnswer(bool yes) { m_yes = yes; }

    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return m_main->findChild<T*>(name);
    }
    // Clicks a button (push, speed, radio, check) if it is enabled.
    bool click(const QString& name);
    // Clicks item `index` of a RadioGroup.
    bool clickRadioItem(const QString& group, int index);
    // Moves a scroll bar as a drag would: the change, then the end of the scroll.
    bool dragScrollBar(const QString& name, int value);
    // Makes page `index` the active page as the user's tab click would.
    void showPage(int index);
    // Lets queued events and zero-time timers run.
    static void settle();
    // w drawn without and with the keyboard focus, once the keyboard has
    // been used in its window (focus marks show); elsewhere, a control of
    // the same window, holds the focus first. False when w takes no focus.
    static bool grabFocus(QWidget* w, QWidget* elsewhere, QImage* without, QImage* with);
    // Test timings: the defaults, no read-out or upload pacing, and no
    // status polls unless a test starts one.
    static void quickTimings();
    // Connects over TCP to a box on 127.0.0.1 and waits until the read-out
    // after connecting is over and answered. False when that did not
    // happen within ms.
    bool connectLocal(quint16 port, int ms = 10000);
    // Waits until no dialogue runs and the box has answered every packet
    // sent since connectLocal (a chain's last command is not waited for by
    // the engine; a late answer would otherwise meet the test's next step).
    bool waitAnswered(int ms = 10000);
    // Clicks the window button of window w (0..3) and waits until the page
    // entry for that window is over and answered.
    bool selectWindow(int w, int ms = 10000);
    // From now on the window sees these boxes on USB (nodes that need not
    // exist; each box's lock is real) instead of the system's. Returns the
    // nodes, unique to this test program.
    QStringList fakeUsbBoxes(int count);

private:
    std::unique_ptr<MainWindow> m_main;
    bool m_counting = false;
    int m_sent = 0;     // packets sent on the current link
    int m_answers = 0;  // replies that came back on it
    bool m_yes = true;
};

} // namespace mx::test
