#pragma once
// The engine's front end: everything the session asks of the window
// (SessionUi) in one place. Messages, the wait dialog, the busy cursor, the
// link-state and "box not answering" texts, version and network texts, the
// page show and the ISP hint are its own; layouts go to the layouts part and
// a link that went down to the link panel.
#include "protocol/SessionUi.h"

#include <QEvent>
#include <QObject>

#include <memory>

class QLabel;

namespace mx {

class Layouts;
class LinkPanel;
class PageHost;
class Session;
class WaitForm;

class EngineFront : public QObject, public SessionUi {
    Q_OBJECT
public:
    // The ISP hint: a posted event whose parameter 17 asks for the hint.
    static constexpr QEvent::Type kIspHintEvent = QEvent::Type(QEvent::User + 123);
    class IspHintEvent : public QEvent {
    public:
        explicit IspHintEvent(int param) : QEvent(kIspHintEvent), param(param) {}
        int param;
    };

    explicit EngineFront(PageHost& host);
    ~EngineFront() override;
    // The parts the layouts and a lost link are passed to; given before the
    // engine first asks for them.
    void attach(Layouts& layouts, LinkPanel& link);

    // The link-state texts (hidden until asked for) and the "box not
    // answering" mark, on the host's window.
    void buildStateTexts();
    void buildSilentMark();
    // Shows the link-state texts (a hidden switch or the wait dialog's unlock).
    void showStateTexts();

    WaitForm* waitForm() const { return m_waitForm.get(); }
    // Posts the ISP hint (coalesced: one box at a time).
    void postIspHint(int param = 17);

    // ---- SessionUi
    void showMessage(MsgKind kind, const QString& text) override;
    void applyKindLayout(bool k306) override;
    void applyModelLayout() override;
    void showSettingTabs() override;
    void hideSettingTabs() override;
    void showVersionTexts(const QString& mainVersion, const QString& mcuVersion) override;
    void showNetworkSettings() override;
    bool activePageHasShow() override;
    void runActivePageShow() override;
    void refreshWindowButtons() override;
    void warpChanged() override;
    void rawGridChanged() override;
    void paintIndicators(uint32_t inputMask, uint32_t outputMask) override;
    void waitDialogShow() override;
    void waitDialogHide() override;
    void waitDialogAdvance() override;
    void setBusyCursor(bool busy) override;
    void setMainEnabled(bool enabled) override;
    void showHold(int ms) override;
    void showLinkState(uint32_t linkFlags, uint32_t dialogueStep) override;
    void showBoxSilent(bool silent) override;
    bool messageOpen() override;
    void linkReset() override;
    FirmwareUi* firmwareUi() override;

protected:
    bool event(QEvent* e) override;

private:
    void showIspHint();

    PageHost& m_host;
    Session& m_session;
    QWidget& m_window;
    Layouts* m_layouts = nullptr;
    LinkPanel* m_link = nullptr;
    std::unique_ptr<WaitForm> m_waitForm;
    QLabel* m_stStatus = nullptr;
    QLabel* m_stFlag = nullptr;
    QLabel* m_stSilent = nullptr;
    bool m_busyCursor = false;
    bool m_ispShowing = false;
    bool m_ispPosted = false;
};

} // namespace mx
