// Identity check, the read-out after connecting, the change re-read and the
// shared page-entry steps.
#include "protocol/Session.h"

#include "protocol/BlendChains.h"

#include <cstring>

namespace mx {

namespace {
// Both limits are compared with the number that storeIdentity builds from reply bytes 12..14.
constexpr uint32_t kMinFirmware = 230814;       // older boxes only get the firmware page
constexpr uint32_t kSubColourFirmware = 210628; // first firmware that reports sub-window colours
// Only when this value stands at reply offset 136 do bytes 140..267 hold the second window-status
// block.
constexpr uint32_t kStatus2Marker = 0x12345678;
} // namespace

void Session::registerCoreSteps()
{
    // The read-out steps are registered first, then upload, blend and warp steps.
    registerReadOutSteps();
    registerUploadSteps();
    registerBlendChains(*this);
    registerWarpSteps();
}

void Session::sendReadout(uint32_t code, uint32_t next)
{
    // Only the first 512 bytes are cleared, then the code is set. sendThenStep sends and sets the
    // step that the reply will run.
    buf.clearTx512();
    buf.setCode(code);
    sendThenStep(next);
}

void Session::sendWarpHalf(int window, int firstPoint, uint32_t next)
{
    // Written over the previous request: only the fields change.
    buf.setCode(cmd::ReadWarpHalf);
    // Both fields are 16-bit: the window at offset 8 and the first point at offset 10.
    buf.put16(8, uint16_t(window));
    buf.put16(10, uint16_t(firstPoint));
    sendThenStep(next);
}

void Session::sendGridLevels(int window, uint32_t next)
{
    buf.setCode(cmd::ReadGridLevels);
    // The window goes in as 32 bits at offset 8. The packet is not cleared, so other bytes stay
    // from the previous request.
    buf.put32(8, uint32_t(window));
    sendThenStep(next);
}

void Session::storeIdentity(bool full)
{
    const uint8_t* r = buf.rep();
    std::memcpy(store.modelCode, r + 16, 32);
    std::memcpy(store.window, r + 48, 128);
    std::memcpy(store.networkSettings, r + 184, 16);
    // The change re-read passes false. It refreshes only the model code, window and network
    // blocks, and keeps the version, flags and active window.
    if (!full)
        return;
    std::memcpy(store.boxWindowSettings, r + 48, 128);
    std::memcpy(store.identityExtra, r + 176, 8);
    store.activeWindow = r[10];
    store.setModelFlags(r[11]);
    // The version is big-endian over three bytes, so the byte at 12 is the most significant.
    store.firmwareVersion = (uint32_t(r[12]) << 16) | (uint32_t(r[13]) << 8) | r[14];
}

void Session::storeWindowStatus()
{
    std::memcpy(store.windowStatus, buf.rep() + 8, 128);
    // Without the marker, windowStatus2 keeps whatever it held before.
    if (buf.r32(136) == kStatus2Marker)
        std::memcpy(store.windowStatus2, buf.rep() + 140, 128);
}

void Session::storePip(bool versionGate)
{
    std::memcpy(store.pip, buf.rep() + 8, 216);
    // The change re-read passes false and always copies the sub-window colours. The full read-out
    // copies them only from kSubColourFirmware on.
    if (!versionGate || store.firmwareVersion >= kSubColourFirmware)
        std::memcpy(store.subColour, buf.rep() + 224, 96);
    // With model flag 0x20, every entry received is overwritten with fixed values. The 96 bytes
    // copied above do not survive.
    if (store.modelFlags & 0x20) {
        for (auto& rec : store.subColour)
            for (SubWindowColourEntry& e : rec.entry) {
                e.brightness = 50;
                e.contrast = 75;
                e.red = e.green = e.blue = 255;
            }
    }
}

void Session::refreshActivePageAndButtons()
{
    runPageShow();
    ui().refreshWindowButtons();
}

// early is true when no blend data was read. The status display then runs before the dialog
// closes. A full read-out instead shows the page once more after the dialog is hidden.
void Session::endReadOut(bool early)
{
    refreshActivePageAndButtons();
    setStep(0);
    if (early)
        statusDisplay();
    if (linkFlags & lf::WaitDialog)
        hideWaitDialog();
    if (!early)
        runPageShow();
}

void Session::registerReadOutSteps()
{
    // Identity check (also re-entered after the box applied loaded settings).
    registerStep(990, [this] {
        if (buf.r8(8) != 1) {
            // A refused identity ends like a box that does not answer.
            setStep(0);
            hideWaitDialog();
            ui().showMessage(MsgKind::Error, QStringLiteral("The box refused the connection."));
            return;
        }
        // Bytes 20 and 21 mark a K306. With deviceKind 3, the identity answer is handled by the
        // K306 handler instead of step 1000 here.
        const bool k306 = buf.r8(20) == kK306Marker0 && buf.r8(21) == kK306Marker1;
        if (k306) {
            deviceKind = 3;
            // A K306 on USB is not polled.
            if (!isTcp())
                m_statusTimer.stop();
        }
        // Called for both kinds, with the K306 result, so the layout always matches the box just
        // identified.
        ui().applyKindLayout(k306);
        sendReadout(cmd::ReadIdentity, 1000);
    });

    registerStep(1000, [this] {
        storeIdentity(true);
        const QString code = store.modelCodeText();
        ui().showVersionTexts(code, QStringLiteral("%1M%2").arg(code.left(3)).arg(store.firmwareVersion));
        ui().showNetworkSettings();
        // An older box sees only its firmware page; its read-out stops after the identity.
        if (store.firmwareVersion >= kMinFirmware) {
            ui().showSettingTabs();
            applyModelLayout();
            // The low four bits of the model flags give the window count: flags 0x34 give 4
            // windows.
            store.windowCount = store.modelFlags & 0x0F;
            sendReadout(cmd::ReadStatus, 1001);
        } else {
            ui().hideSettingTabs();
            setStep(0);
            hideWaitDialog();
            ui().showMessage(MsgKind::Error, QStringLiteral("Firmware version is too old!!"));
        }
    }, true);
    registerStep(1001, [this] {
        storeWindowStatus();
        sendReadout(cmd::ReadPicture, 1002);
    }, true);
    registerStep(1002, [this] {
        std::memcpy(store.picture, buf.rep() + 8, 48);
        sendReadout(cmd::ReadWall, 1003);
    }, true);
    registerStep(1003, [this] {
        std::memcpy(store.wall, buf.rep() + 8, 64);
        sendReadout(cmd::ReadPip, 1004);
    }, true);
    registerStep(1004, [this] {
        storePip(true);
        sendReadout(cmd::ReadEdid, 1005);
    }, true);
    registerStep(1005, [this] {
        std::memcpy(store.edid, buf.rep() + 8, 160);
        // If any of bits 4, 5 or 7 is set, the blend and warp read-out follows. Otherwise the
        // read-out ends after the EDID.
        if (store.modelFlags & 0xB0)
            sendReadout(cmd::ReadBlendEdges, 1006);
        else
            endReadOut(true);
    }, true);
    registerStep(1006, [this] {
        std::memcpy(store.blendEdges, buf.rep() + 8, 64);
        sendReadout(cmd::ReadBlendColour, 1007);
    }, true);
    registerStep(1007, [this] {
        std::memcpy(store.blendColour, buf.rep() + 8, 64);
        sendReadout(cmd::ReadBlendOffset, 1008);
    }, true);
    registerStep(1008, [this] {
        std::memcpy(store.blendOffset, buf.rep() + 8, 120);
        sendReadout(cmd::ReadBlendCorners, 1009);
    }, true);
    registerStep(1009, [this] {
        std::memcpy(store.blendCorners, buf.rep() + 8, 128);
        sendReadout(cmd::ReadEdgeMask, 1010);
    }, true);
    registerStep(1010, [this] {
        std::memcpy(store.edgeMask, buf.rep() + 8, 128);
        sendWarpHalf(0, 0, 1011);
    }, true);
    // Eight half grids: window 0 points 0..84, 85..169, window 1 ..., window 3.
    for (uint32_t s = 1011; s <= 1018; ++s) {
        registerStep(s, [this, s] {
            // Step 1013 gives k = 2, so window 1 and first point 0. It then asks for k = 3: window
            // 1, points 85 onward, with the next step 1014. Each half is 340 bytes from reply
            // offset 12.
            const int k = int(s - 1011);
            const int window = k / 2;
            const int first = (k % 2) * 85;
            std::memcpy(&store.warpGrid[window][first], buf.rep() + 12, 340);
            if (s < 1018) {
                sendWarpHalf((k + 1) / 2, ((k + 1) % 2) * 85, s + 1);
            } else {
                // The types request is written over the last half-grid request, without clearing.
                buf.setCode(cmd::ReadWarpTypes);
                sendThenStep(1019);
            }
        }, true);
    }
    registerStep(1019, [this] {
        std::memcpy(store.warpGridType, buf.rep() + 8, 4);
        // The corner mode of every tool window is reset whenever the warp data is re-read.
        for (ToolWindowState& t : store.tool)
            t.cornerMode = 0;
        std::memcpy(store.warpCorners, buf.rep() + 12, 64);
        std::memcpy(store.warpCurve, buf.rep() + 76, 192);
        sendGridLevels(0, 1020);
    }, true);
    for (uint32_t s = 1020; s <= 1023; ++s) {
        registerStep(s, [this, s] {
            // Steps 1020..1023 cover windows 0..3. Byte 8 is the flag, and 400 bytes from offset
            // 12 are the levels. Only step 1023 ends the full read-out.
            const int n = int(s - 1020);
            store.gridLevelFlag[n] = buf.r8(8);
            std::memcpy(store.gridLevels[n], buf.rep() + 12, 400);
            if (s < 1023)
                sendGridLevels(n + 1, s + 1);
            else
                endReadOut(false);
        }, true);
    }

    // The box changed behind the tool's back: re-read what may have changed.
    registerStep(2039, [this] {
        // The change re-read reads wall, status, PiP and picture, in that order, without EDID,
        // blend or warp data.
        storeIdentity(false);
        sendReadout(cmd::ReadWall, 2040);
    }, true);
    registerStep(2040, [this] {
        std::memcpy(store.wall, buf.rep() + 8, 64);
        sendReadout(cmd::ReadStatus, 2041);
    }, true);
    registerStep(2041, [this] {
        storeWindowStatus();
        sendReadout(cmd::ReadPip, 2042);
    }, true);
    registerStep(2042, [this] {
        storePip(false);
        sendReadout(cmd::ReadPicture, 2043);
    }, true);
    registerStep(2043, [this] {
        std::memcpy(store.picture, buf.rep() + 8, 48);
        setStep(0);
        // ReShow is set only while runPageShow runs, so the page can tell this re-show from a
        // normal entry.
        linkFlags |= lf::ReShow;
        runPageShow();
        linkFlags &= ~lf::ReShow;
        if (linkFlags & lf::WaitDialog)
            hideWaitDialog();
    }, true);

    // Page entry: test pattern off (sent by the page), then the cursor and the marker.
    registerStep(2021, [this] {
        // If hideWarpCursor returns false, the step stays at 2021 and the next reply tries again.
        if (hideWarpCursor())
            setStep(2022);
    });
    registerStep(2022, [this] {
        // Marker 0 is sent, then the chain ends with step 0.
        sendBlendMarker(0);
        setStep(0);
    });
    registerStep(2025, [this] {
        // The page's own entry sets the next step; a page without one ends the chain.
        setStep(0);
        runPageShow();
    });
}

} // namespace mx
