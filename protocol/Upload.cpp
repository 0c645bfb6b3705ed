// Writing the stored settings into the box, the profile/reset apply path,
// the tidy-up before a disconnect, the wall/PIP re-read and the end of a
// factory reset.
#include "protocol/Session.h"

#include "protocol/Tunables.h"

#include <climits>
#include <cstring>

namespace mx {

namespace {
// Block selectors go into byte 10 of each BlockWrite packet, and sendBlock switches on them to
// choose the store record.
constexpr uint8_t kBlockWarp = 0xC0, kBlockWarpExtra = 0xC1, kBlockBlend = 0xC2, kBlockPicture = 0xC3,
                  kBlockWall = 0xC4, kBlockPip = 0xC5, kBlockEdid = 0xC6, kBlockWindow = 0xC7,
                  kBlockGrid = 0xC8;
// Byte 10 of a BlockCommit packet, in place of a block selector.
constexpr uint8_t kCommitMarker = 0xCF;
} // namespace

// Returns true once uploadWindow has passed the last window, and the caller then resets it. With
// pairsSkipped set and a paired store, an odd window is stepped over. Example with windows() = 4:
// 0 becomes 1, which is skipped to 2 (false); 2 becomes 3, which is skipped to 4; 4 > 3 returns
// true.
bool Session::uploadNextWindow(bool pairsSkipped)
{
    uploadWindow += 1;
    if (pairsSkipped && store.paired() && (uploadWindow & 1))
        uploadWindow += 1;
    return uploadWindow > uint32_t(store.windows() - 1);
}

// Builds a BlockWrite with its header in bytes 8..15 and the payload from byte 16. window & 3
// indexes the four-entry store arrays, while byte 8 gets the raw window number. An unknown block
// returns false before anything is sent.
bool Session::sendBlock(uint8_t block, int window, int piece)
{
    buf.clearTx();
    buf.setCode(cmd::BlockWrite);
    const int w = window & 3;
    const uint8_t* payload = nullptr;
    int len = 0;
    uint8_t start = 0, marker = 0;
    bool flagsOdd = false;
    switch (block) {
    case kBlockWarp: {
        // Warp pieces start at point offsets 0, 12, …, 144. Each carries 12 points of 4 bytes (48
        // bytes), and the last carries 9 points (36 bytes), which ends at point 153.
        const int points = piece == 144 ? 9 : 12;
        payload = reinterpret_cast<const uint8_t*>(&store.warpGrid[w][piece]);
        len = points * 4;
        flagsOdd = true;
        break;
    }
    case kBlockWarpExtra:
        start = store.warpGridType[w];
        if (piece == 0) {
            payload = reinterpret_cast<const uint8_t*>(store.warpCorners[w]);
            len = 16;
        } else {
            // The curve goes in pieces 1 and 2 alike.
            payload = reinterpret_cast<const uint8_t*>(store.warpCurve[w]);
            len = 48;
            // Only the curve pieces carry 0x80 in byte 13; the corner piece leaves it at 0.
            marker = 0x80;
        }
        flagsOdd = true;
        break;
    case kBlockGrid:
        payload = reinterpret_cast<const uint8_t*>(&store.gridLevels[w][piece]);
        // Step 2003 sends grid pieces at 0, 12, …, 96. The last piece, 96, is 16 bytes and carries
        // the window's level flag as its marker.
        len = piece == 96 ? 16 : 48;
        start = uint8_t(piece);
        if (piece == 96)
            marker = store.gridLevelFlag[w];
        flagsOdd = true;
        break;
    case kBlockBlend:
        start = uint8_t(piece);
        flagsOdd = true;
        if (piece == 0) {
            // Piece 0 copies two 16-byte records straight into the buffer. payload stays null, so
            // the copy below is skipped for it.
            std::memcpy(buf.cmd() + 16, &store.blendEdges[w], 16);
            std::memcpy(buf.cmd() + 32, &store.blendColour[w], 16);
            len = 32;
        } else if (piece == 1) {
            payload = reinterpret_cast<const uint8_t*>(&store.blendOffset[w]);
            len = 30;
        } else if (piece == 2) {
            payload = reinterpret_cast<const uint8_t*>(store.blendCorners[w]);
            len = 32;
        } else {
            payload = reinterpret_cast<const uint8_t*>(store.edgeMask[w]);
            len = 32;
        }
        break;
    case kBlockPicture:
        payload = reinterpret_cast<const uint8_t*>(&store.picture[w]);
        len = 12;
        break;
    case kBlockWall:
        payload = reinterpret_cast<const uint8_t*>(&store.wall[w]);
        len = 16;
        break;
    case kBlockPip:
        start = uint8_t(piece);
        if (piece == 0) {
            payload = reinterpret_cast<const uint8_t*>(&store.pip[w]);
            len = 54;
        } else {
            payload = reinterpret_cast<const uint8_t*>(&store.subColour[w]);
            len = 24;
        }
        break;
    case kBlockEdid:
        payload = reinterpret_cast<const uint8_t*>(&store.edid[w]);
        len = 40;
        break;
    case kBlockWindow:
        payload = reinterpret_cast<const uint8_t*>(&store.window[w]);
        len = 32;
        break;
    default:
        return false;
    }
    if (payload)
        std::memcpy(buf.cmd() + 16, payload, size_t(len));
    buf.put8(8, uint8_t(window));
    // Byte 9 is the payload length plus 6, for example 12 + 6 = 18 for the picture block. The warp
    // extra block always uses 70.
    buf.put8(9, block == kBlockWarpExtra ? 70 : uint8_t(len + 6));
    buf.put8(10, block);
    buf.put8(11, linkCode());
    // A warp piece writes its point offset as 16 bits over bytes 12..13. The other blocks put
    // their start in byte 12 and their marker in byte 13.
    if (block == kBlockWarp)
        buf.put16(12, uint16_t(piece));
    else {
        buf.put8(12, start);
        buf.put8(13, marker);
    }
    uint16_t length = uint16_t(len);
    // For the warp, warp extra, grid and blend blocks, an odd window of a paired store sets the
    // top bit of the length. Example: blend piece 1 with length 30 (0x001E) becomes 0x801E.
    if (flagsOdd && store.paired() && (window & 1))
        length |= 0x8000;
    buf.put16(14, length);
    return sendPacket();
}

// A commit has no payload: its length byte is fixed at 2, followed by the marker and the link
// code.
bool Session::sendCommit(int window)
{
    buf.clearTx();
    buf.setCode(cmd::BlockCommit);
    buf.put8(8, uint8_t(window));
    buf.put8(9, 2);
    buf.put8(10, kCommitMarker);
    buf.put8(11, linkCode());
    return sendPacket();
}

bool Session::startUpload()
{
    uploadWindow = 0;
    uploadPiece = 0;
    // Waits up to replyBoundMs for any running dialogue to finish. The wait also ends early when
    // the link drops, so the link is tested again below.
    if (!waitUntil([this] { return dialogueStep == 0 || !linkUp(); }, tunables().replyBoundMs)) {
        ui().showMessage(MsgKind::Error,
                         QStringLiteral("The box is still busy and does not answer; the settings were not written."));
        return false;
    }
    if (!linkUp())
        return false;
    // When any of the bits 0xB0 is set, the upload starts with the warp chain at 2001. Otherwise
    // the warp, extra, grid and blend blocks are skipped and the upload starts at the picture
    // block, step 2005.
    if (store.modelFlags & 0xB0) {
        setStep(2001);
        sendBlock(kBlockWarp, 0, 0);
    } else {
        setStep(2005);
        sendBlock(kBlockPicture, 0, 0);
    }
    // The link is checked again after the first send; the wait dialog opens only while the link is
    // up.
    if (!linkUp())
        return false;
    linkFlags |= lf::WaitDialog;
    showWaitDialog(4000);
    return true;
}

// Each handler runs on the box's reply to the previous block and sends the next piece or window.
// When the windows run out, it sends the first piece of the next block and moves to the next step.
// Steps 2001..2010 walk the blocks and commits, and 2011..2013 set the box ID, apply the settings
// and end with Identify and step 990.
void Session::registerUploadSteps()
{
    registerStep(2001, [this] {
        uploadPiece += 12;
        // The piece after 144 is 156, which is above 153, so each window gets 13 warp pieces.
        if (uploadPiece > 153) {
            uploadPiece = 0;
            if (uploadNextWindow(false)) {
                uploadWindow = 0;
                if (sendBlock(kBlockWarpExtra, 0, 0))
                    setStep(2002);
                return;
            }
        }
        sendBlock(kBlockWarp, int(uploadWindow), int(uploadPiece));
        holdThen(tunables().uploadPaceMs, [] {});
    });
    registerStep(2002, [this] {
        uploadPiece += 1;
        // Each window gets pieces 0, 1 and 2: the corners, then the curve twice.
        if (uploadPiece > 2) {
            uploadPiece = 0;
            if (uploadNextWindow(false)) {
                uploadWindow = uploadPiece = 0;
                if (sendBlock(kBlockGrid, 0, 0))
                    setStep(2003);
                return;
            }
        }
        sendBlock(kBlockWarpExtra, int(uploadWindow), int(uploadPiece));
    });
    registerStep(2003, [this] {
        uploadPiece += 12;
        if (uploadPiece > 100) {
            uploadPiece = 0;
            if (uploadNextWindow(false)) {
                uploadWindow = uploadPiece = 0;
                if (sendBlock(kBlockBlend, 0, 0))
                    setStep(2004);
                return;
            }
        }
        sendBlock(kBlockGrid, int(uploadWindow), int(uploadPiece));
    });
    registerStep(2004, [this] {
        uploadPiece += 1;
        // Each window gets blend pieces 0..3.
        if (uploadPiece > 3) {
            uploadPiece = 0;
            if (uploadNextWindow(false)) {
                uploadWindow = 0;
                if (sendBlock(kBlockPicture, 0, 0))
                    setStep(2005);
                return;
            }
        }
        sendBlock(kBlockBlend, int(uploadWindow), int(uploadPiece));
    });
    // One block per window, odd windows of a pair skipped.
    struct Single {
        uint32_t step;
        uint8_t block;
        uint8_t nextBlock;
    };
    // 2005 sends pictures and then the wall, 2006 the walls and then PIP, and 2008 EDIDs and then
    // the window records. Each handler moves to step + 1 when its block changes.
    for (const Single& s : {Single{2005, kBlockPicture, kBlockWall}, Single{2006, kBlockWall, kBlockPip},
                            Single{2008, kBlockEdid, kBlockWindow}}) {
        registerStep(s.step, [this, s] {
            if (uploadNextWindow(true)) {
                uploadWindow = uploadPiece = 0;
                if (sendBlock(s.nextBlock, 0, 0))
                    setStep(s.step + 1);
            } else {
                sendBlock(s.block, int(uploadWindow), 0);
            }
        });
    }
    // Each window gets two PIP pieces. Adding 2 from an even window of a pair skips its odd
    // partner, which is what uploadNextWindow(true) does.
    registerStep(2007, [this] {
        uploadPiece += 1;
        if (uploadPiece > 1) {
            uploadPiece = 0;
            const bool evenOfPair = store.paired() && !(uploadWindow & 1);
            uploadWindow += evenOfPair ? 2 : 1;
            if (uploadWindow > uint32_t(store.windows() - 1)) {
                uploadWindow = 0;
                if (sendBlock(kBlockEdid, 0, 0))
                    setStep(2008);
                return;
            }
        }
        sendBlock(kBlockPip, int(uploadWindow), int(uploadPiece));
    });
    // After the last window record, the commits start at window 0.
    registerStep(2009, [this] {
        if (uploadNextWindow(true)) {
            uploadWindow = 0;
            if (sendCommit(0))
                setStep(2010);
        } else {
            sendBlock(kBlockWindow, int(uploadWindow), 0);
        }
    });
    registerStep(2010, [this] {
        if (uploadNextWindow(true)) {
            // The box sends one more reply of its own when it has taken the last window.
            setStep(2011);
            return;
        }
        const int w = int(uploadWindow);
        // Each further commit is sent after a pause of uploadPaceMs.
        holdThen(tunables().uploadPaceMs, [this, w] { sendCommit(w); });
    });
    registerStep(2011, [this] {
        buf.clearTx();
        // The box ID request is built from window 0's record.
        putSetting(buf, settingText("BID", store.window[0].boxId, true), cmd::Setting, Clear::None);
        sendThenStep(2012);
    });
    registerStep(2012, [this] {
        // Written over the box-ID request; its text stays in bytes 8 and 14..19.
        buf.setCode(cmd::ApplySettings);
        // The transmit buffer is not cleared. put32 writes bytes 9..12, then byte 12 is
        // overwritten with 0x3F and byte 13 with 0.
        buf.put32(9, 2);
        buf.put8(12, 0x3F);
        buf.put8(13, 0);
        sendThenStep(2013);
    });
    registerStep(2013, [this] {
        // Any other reply leaves the step at 2013, so the chain keeps waiting for the box to
        // report that the settings were applied.
        if (buf.replyCode() != reply::Applied)
            return;
        buf.clearTx();
        buf.setCode(cmd::Identify);
        sendThenStep(990);
    });

    // Tidy-up before a disconnect: every window's aids off, then window 0 and blending on.
    registerStep(2026, [this] {
        // Steps 2026..2029 repeat for each window: test pattern 0, then the warp cursor hidden,
        // then blend marker 0, then the next window selected.
        if (sendTestPattern(0))
            setStep(2027);
    });
    registerStep(2027, [this] {
        if (hideWarpCursor())
            setStep(2028);
    });
    registerStep(2028, [this] {
        if (sendBlendMarker(0))
            setStep(2029);
    });
    registerStep(2029, [this] {
        store.activeWindow += 1;
        buf.clearTx();
        buf.setCode(cmd::SelectWindow);
        // The loop starts from the window that was active and counts upward. Past the last window
        // it selects window 0 and refreshes the window buttons.
        if (store.activeWindow < uint32_t(store.windows())) {
            buf.put8(8, uint8_t(store.activeWindow));
            sendThenStep(2026);
        } else {
            buf.put8(8, 0);
            store.activeWindow = 0;
            ui().refreshWindowButtons();
            sendThenStep(2030);
        }
    });
    registerStep(2030, [this] {
        QByteArray text = settingTemplate("EBC", "+002");
        // Page entry sends the same template with '0' at index 9.
        text[9] = '1';
        putSetting(buf, text, cmd::Setting, Clear::FirstFour);
        sendThenStep(2031);
    });
    registerStep(2031, [this] { setStep(0); });

    // Re-read of the wall and PIP records after a reset or a 3D format change.
    registerStep(2033, [this] { sendReadout(cmd::ReadWall, 2034); });
    registerStep(2034, [this] {
        // The reply holds the four wall records, 16 bytes each, starting at byte 8.
        std::memcpy(store.wall, buf.rep() + 8, 64);
        sendReadout(cmd::ReadPip, 2035);
    }, true);
    registerStep(2035, [this] {
        storePip(true);
        setStep(0);
        setBusyCursor(false);
        setMainEnabled(true);
        refreshActivePageAndButtons();
    }, true);
    // The end of a factory reset marks the link as rebooting. Only a TCP link is disconnected
    // here.
    registerStep(2038, [this] {
        setStep(0);
        linkFlags |= lf::Rebooting;
        if (isTcp())
            disconnectLink();
    });
}

} // namespace mx
