#pragma once
// What a firmware transfer shows: the firmware group of the window, or the
// command-line tool's progress bar. Reached through SessionUi::firmwareUi().
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace mx {

class FirmwareUi {
public:
    virtual ~FirmwareUi() = default;

    // ProgressBar1 and PLabel.
    virtual void showProgress(int minimum, int maximum, int position, const QString& text) {}
    // The bar's colour, a colour value 0x00BBGGRR.
    virtual void setBarColour(uint32_t bgr) {}
    // ProgBtn.
    virtual void setStartButton(bool enabled) {}
    virtual void setStartCaption(const QString& caption) {}
    // The page control (PCMain).
    virtual void setPagesEnabled(bool enabled) {}
    // DateLabel, SizeLabel and CksLabel; an invalid date clears date and size.
    virtual void showFileInfo(const QDateTime& modified, qint64 size, uint32_t sum) {}
    // The diagnostic group: shown and enabled, "Check Only" ticked, the four channel texts.
    virtual bool diagnostics() { return false; }
    virtual bool checkOnly() { return false; }
    virtual void showChannels(const QStringList& texts) {}
    // A diagnostic line (the main window's memo).
    virtual void log(const QString& line) {}
};

} // namespace mx
