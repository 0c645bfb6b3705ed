#pragma once
// Every timer, bound and access code in one place. Defaults are the box's
// and the product's values; tests shorten the times.
#include "link/LinkTimes.h"

#include <QString>

namespace mx {

// connectTimeoutMs and streamPauseMs come from the links' part.
struct Tunables : LinkTimes {
    int statusIntervalMs = 3000;     // status poll period
    int replyBoundMs = 10000;        // no reply to a setting dialogue or a status request
    int applyBoundMs = 60000;        // step 2013: the box applies loaded settings
    int firmwareBoundMs = 120000;    // firmware steps that check or program the whole image (end, verify)
    int firmwareReplyBoundMs = 120000; // the other firmware replies (begin, chunks, probe)
    int readoutPaceMs = 300;         // per reply below step 2001 while the wait dialog shows
    int uploadPaceMs = 20;           // upload pauses
    int holdShortMs = 3000;          // window blocked after 3D input
    int holdLongMs = 5000;           // window blocked after 3D output and wall reset
    int pipModeWaitMs = 12000;       // wait dialog after a PIP mode button: the box rebuilds its layout
    int subInputWaitMs = 4000;       // wait dialog after a sub window's input choice
    int waitTimerMs = 300;           // wait dialog's own progress timer
    int disconnectWaitMs = 1500;     // each wait of the tidy-up before the user's disconnect
    int closeWaitMs = 500;           // each wait of the tidy-up when the program closes
    int exitBoundMs = 1500;          // the whole tidy-up when the program closes
    int probeRetryMs = 300;          // pause before the firmware probe is sent again
    // Diagnostic switches and the USB lock: settings whose defaults are the product's values.
    QString keyword = QStringLiteral("TLX");
    QString statusCode = QStringLiteral("40318254");
    QString debugCode = QStringLiteral("502813467");
    QString usbLockName = QStringLiteral("UWM-40318254");
    QString waitDialogKeys = QStringLiteral("31415926");  // eight keypad digits
};

Tunables& tunables();

// The access codes, the USB lock name and the wait dialog's key sequence
// from the product's settings (what is not set keeps the product's value).
// The window and the command-line tool both read them, so they share one
// USB lock. A settings file that is not a regular file (a FIFO or device
// would hold the program up for ever) is not read: the reason is returned,
// in one sentence, and the defaults stay; empty when all went well.
QString readProductSettings();
// That reason, without reading anything; empty when the settings files may
// be read and written.
QString productSettingsRefusal();

} // namespace mx
