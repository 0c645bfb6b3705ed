#pragma once
// What the dialogue engine needs from a front end. The window implements all
// of it; the command-line tool and tests implement what they care about.
#include <QString>
#include <cstdint>

namespace mx {

// Plain: a message box without an icon.
enum class MsgKind { Info, Error, Warning, Plain };

class FirmwareUi;

class SessionUi {
public:
    virtual ~SessionUi() = default;

    // Every message box of the engine goes through here.
    virtual void showMessage(MsgKind kind, const QString& text) = 0;

    // Layouts.
    virtual void applyKindLayout(bool k306) {}
    // The widget part of ApplyModelLayout (the engine has already set the
    // model values in the store, e.g. OverlapCentre).
    virtual void applyModelLayout() {}
    virtual void showSettingTabs() {}   // firmware new enough: pages 0..4 and 8..10 visible
    virtual void hideSettingTabs() {}   // firmware too old: only the firmware and about pages remain
    virtual void showVersionTexts(const QString& mainVersion, const QString& mcuVersion) {}
    virtual void showNetworkSettings() {}

    // Pages.
    virtual bool activePageHasShow() { return false; }
    virtual void runActivePageShow() {}
    // Window selector: enable buttons by WindowCount, press the ActiveWindow button.
    virtual void refreshWindowButtons() {}

    // The warp page: the store's warp values or the raw-grid levels changed
    // (an echo, a read-back, a new selection).
    virtual void warpChanged() {}
    virtual void rawGridChanged() {}

    // Status display.
    virtual void paintIndicators(uint32_t inputMask, uint32_t outputMask) {}

    // Wait dialog, cursor, main window.
    virtual void waitDialogShow() {}
    virtual void waitDialogHide() {}
    virtual void waitDialogAdvance() {}
    virtual void setBusyCursor(bool busy) {}
    virtual void setMainEnabled(bool enabled) {}
    // The window is held for ms while the box takes a change (0: the hold is over).
    virtual void showHold(int ms) {}
    virtual void showLinkState(uint32_t linkFlags, uint32_t dialogueStep) {}

    // The box stopped answering (true) or answers again (false): a quiet,
    // non-modal indication.
    virtual void showBoxSilent(bool silent) {}
    // True while one of the front end's message boxes is open.
    virtual bool messageOpen() { return false; }

    // The link went down (ResetLinkUi's widgets: captions, radio buttons, panels).
    virtual void linkReset() {}

    // The firmware transfer's display; none when the front end has none.
    virtual FirmwareUi* firmwareUi() { return nullptr; }
};

} // namespace mx
