/*
 * Stands in for the session's front end in engine tests: each call is stored in public fields that
 * a test reads afterwards, and nothing is drawn.
 */
#pragma once
// A front end for engine tests: records what the engine asks of it.
#include "protocol/SessionUi.h"

#include <QStringList>

namespace mx {

class RecordingUi : public SessionUi {
public:
    void showMessage(MsgKind, const QString& text) override { messages << text; }
    // Calls are kept in order, so a test can check the sequence of layout choices as well as the
    // last one.
    void applyKindLayout(bool k306) override { layouts << (k306 ? QStringLiteral("k306") : QStringLiteral("standard")); }
    void applyModelLayout() override { ++modelLayouts; }
    void showSettingTabs() override { tabsShown = true; }
    void hideSettingTabs() override { tabsShown = false; }
    void showVersionTexts(const QString& main, const QString& mcu) override
    {
        mainVersion = main;
        mcuVersion = mcu;
    }
    // The test presets `pageHasShow` to decide what the engine is told.
    bool activePageHasShow() override { return pageHasShow; }
    void runActivePageShow() override
    {
        ++pageShows;
        // `onPageShow`, if set, lets a test act at the moment the engine runs the page show.
        if (onPageShow)
            onPageShow();
    }
    void paintIndicators(uint32_t in, uint32_t out) override
    {
        inputPanels = in;
        outputPanels = out;
    }
    void waitDialogShow() override { waitShown = true; }
    void waitDialogHide() override { waitShown = false; }
    void waitDialogAdvance() override { ++waitAdvances; }
    void setMainEnabled(bool e) override { mainEnabled = e; }
    void setBusyCursor(bool b) override { busy = b; }

    QStringList messages;
    QStringList layouts;
    int modelLayouts = 0;
    bool tabsShown = false;
    QString mainVersion, mcuVersion;
    bool pageHasShow = false;
    int pageShows = 0;
    std::function<void()> onPageShow;
    uint32_t inputPanels = 0, outputPanels = 0;
    bool waitShown = false;
    int waitAdvances = 0;
    // Starts enabled and not busy, so the fields hold the last state the engine asked for.
    bool mainEnabled = true;
    bool busy = false;
};

} // namespace mx
