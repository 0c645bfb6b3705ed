#pragma once
// The tool's mirror of the box's settings: four of each record, the box's
// identity and model bits, and the status blocks.
#include "model/Records.h"

#include <QByteArray>
#include <QString>

namespace mx {

// Values kept only by the tool, per window (never sent, never saved).
struct ToolWindowState {
    int32_t warpStep = 0;
    int32_t patternSel = 0;
    int16_t warpColumn = 0;
    int16_t warpRow = 0;
    uint8_t cornerMode = 0;
    uint8_t gridCursorX = 0;
    uint8_t gridCursorY = 0;
    uint8_t blendMarker = 0;
    uint8_t offsetZoneSel = 0;
    uint8_t cornerSel = 0;
    uint8_t maskSel = 0;
};

// One per-window record array of the setting file, in file order.
enum class Block {
    WarpGridType, WarpGrid, WarpCorners, WarpCurve, BlendEdges, BlendColour, BlendOffset,
    BlendCorners, EdgeMask, Picture, Wall, Pip, SubColour, Edid, Window, GridLevelFlag, GridLevels,
    Count
};

struct SettingsStore {
    // Per-window records, each an array of four laid out back to back.
    uint8_t warpGridType[kWindows] = {};
    Point16 warpGrid[kWindows][170] = {};
    Point16 warpCorners[kWindows][4] = {};
    Point16 warpCurve[kWindows][12] = {};
    BlendEdgesRec blendEdges[kWindows] = {};
    BlendColourRec blendColour[kWindows] = {};
    BlendOffsetRec blendOffset[kWindows] = {};
    Point16 blendCorners[kWindows][8] = {};
    Point16 edgeMask[kWindows][8] = {};
    PictureSettingsRec picture[kWindows] = {};
    WallSettingsRec wall[kWindows] = {};
    PipSettingsRec pip[kWindows] = {};
    SubWindowColourRec subColour[kWindows] = {};
    EdidSettingsRec edid[kWindows] = {};
    WindowSettingsRec window[kWindows] = {};
    uint8_t gridLevelFlag[kWindows] = {};
    GridLevelEntry gridLevels[kWindows][120] = {};

    ToolWindowState tool[kWindows];

    // Globals. Raw values as the box or a file gave them; use the clamped
    // accessors wherever one indexes a table or a record.
    uint32_t activeWindow = 0;
    uint8_t modelFlags = 0;
    uint32_t windowCount = 0;
    uint8_t modelCode[32] = {};
    uint32_t overlapCentre = 0;
    uint8_t windowStatus[128] = {};
    uint8_t windowStatus2[128] = {};

    // Copies kept by the status poll and the read-out.
    uint8_t inputStatus[128] = {};
    uint8_t boxWindowSettings[128] = {};
    uint32_t firmwareVersion = 0;
    uint8_t networkSettings[16] = {};
    uint8_t identityExtra[8] = {};   // the 8 bytes at 176 of the identity reply

    // --- operations
    void resetWindow(int w);
    // Defaults of all four windows and ActiveWindow 0 (the status part of the
    // start-up reset belongs to the status poll).
    void resetAllWindows();

    // Model helpers.
    int active() const { return activeWindow < 4 ? int(activeWindow) : 3; }
    int windows() const;            // WindowCount clamped to 1..4
    void setModelFlags(uint8_t f) { modelFlags = f; windowCount = f & 0x0F; }
    bool paired() const { return modelFlags & 0x80; }
    bool oddOfPair(int w) const { return paired() && (w & 1); }
    QString modelCodeText() const;  // up to the first zero byte, at most 32 bytes

    // Raw access to one record array (all four windows) in file order.
    static constexpr int kBlockCount = int(Block::Count);
    uint8_t* block(Block b);
    const uint8_t* block(Block b) const;
    static int blockSize(Block b);     // all four windows
    static const char* blockName(Block b);

    uint8_t* windowStatusBlock(int w, int blockIdx) { return windowStatus + 32 * (w & 3) + 8 * (blockIdx & 3); }
    uint8_t* windowStatus2Block(int w, int blockIdx) { return windowStatus2 + 32 * (w & 3) + 8 * (blockIdx & 3); }
};

// Little-endian helpers for byte blocks.
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline void wr16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void wr32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }

} // namespace mx
