#pragma once
// The window's middle and its layouts: the page control with its pages, the
// K306 panel that takes their place, and the window selector with its input
// and output indicators; which pages and controls a box's kind and model
// show, and the setting tabs. A window chosen by button or key, and a page
// chosen by tab, start the engine's page entry unless a chain runs.
#include "app/WindowParts.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QTabWidget;
class QToolButton;

namespace mx {

class Page;
class PageHost;
class Session;

class Layouts : public QObject {
    Q_OBJECT
public:
    // Builds the window selector, the page control and the K306 panel on
    // the host's window.
    explicit Layouts(PageHost& host);

    // A page as the tab `caption`; pages come in the order of PageHost's indexes.
    void addPage(Page* page, const char* sheetName, const QString& caption, int tag = 0);
    // The state at start: Picture shown, About hidden, windows 2 to 4 selectable.
    void setStartState();

    QTabWidget* pageControl() const { return m_pcMain; }
    Page* page(int index) const;
    Page* activePage() const;
    const QList<Page*>& pages() const { return m_pages; }
    QGroupBox* k306Panel() const { return m_k306; }
    QToolButton* windowButton(int w) const;

    // The K306 layout is shown, and the outer width of the window then.
    bool k306() const { return m_k306Layout; }
    int k306Width() const;

    // As a click on the window button w (0..3): press it and select the window.
    void selectWindowButton(int w);
    // Presses the button of window w without selecting anything.
    void pressWindowButton(int w);
    // A key or click that would change the window while a chain runs.
    void sayWindowBusy();

    // What the engine asks of the layouts (SessionUi).
    void setInputLabels();
    void applyKindLayout(bool k306);
    void applyModelLayout();
    void showSettingTabs();
    void hideSettingTabs();
    void refreshWindowButtons();
    void paintIndicators(uint32_t inputMask, uint32_t outputMask);

signals:
    // The K306 layout was applied or left: the window takes its width.
    void widthChanged();

private:
    void onTabChanged(int index);
    bool chainRunning() const;
    void onWinButtonClicked(int w);
    void setPageShown(int index, bool shown);
    void setControlShown(const char* name, bool shown);

    PageHost& m_host;
    Session& m_session;
    QWidget& m_window;

    QFrame* m_btnFrame = nullptr;
    QButtonGroup* m_winGroup = nullptr;
    std::array<QToolButton*, 4> m_winBtns{};
    std::array<QFrame*, 4> m_pnlIpt{};
    std::array<QFrame*, 4> m_pnlOpt{};
    QGroupBox* m_gbPages = nullptr;
    QTabWidget* m_pcMain = nullptr;
    QGroupBox* m_k306 = nullptr;
    QList<Page*> m_pages;

    int m_tabGuard = 0;  // tab changes made by layout code run no page entry
    bool m_k306Layout = false;
};

} // namespace mx
