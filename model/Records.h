#pragma once
// Byte-exact records of the box's settings. The same bytes travel in the
// box's read-out replies, in BlockWrite uploads and in .BSF files, so every
// size and offset below is a wire and file format.
#include <cstddef>
#include <cstdint>
#include <QtGlobal>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "records are little-endian images of the box's blocks");

namespace mx {

constexpr int kWindows = 4;

#pragma pack(push, 1)

struct Point16 {
    uint16_t x;
    uint16_t y;
};

struct WindowSettingsRec {
    uint8_t boxId;          // 0: box ID, meaningful in window 0's record only
    uint8_t unused1;        // 1
    uint8_t unused2;        // 2
    uint8_t input;          // 3: input source code
    uint8_t outputEnable;   // 4: bit 0 this window, bit 1 odd window of a pair
    uint8_t outputTiming;   // 5
    uint8_t hdcpOutput;     // 6
    uint8_t deepColour;     // 7
    uint16_t customWidth;   // 8
    uint16_t customHeight;  // 10
    uint8_t customRate;     // 12: also the warp page's grid spacing
    uint8_t subWindow;      // 13
    uint8_t input3d;        // 14
    uint8_t output3d;       // 15
    uint8_t audioMuted;     // 16
    uint8_t audioSource;    // 17
    uint8_t hdcpActive;     // 18
    uint8_t active3d;       // 19
    uint8_t outputDepth;    // 20
    uint8_t outputSynced;   // 21
    uint8_t volume;         // 22
    uint8_t rest[9];        // 23..31
};

struct PictureSettingsRec {
    uint8_t brightness;  // 0
    uint8_t contrast;    // 1
    uint8_t sharpness;   // 2
    uint8_t hue;         // 3
    uint8_t saturation;  // 4
    uint8_t colourMode;  // 5
    uint8_t gain[3];     // 6..8 red, green, blue
    uint8_t rotation;    // 9
    uint8_t scaling;     // 10
    uint8_t unused;      // 11
};

struct WallSettingsRec {
    uint8_t hZoom;         // 0
    uint8_t vZoom;         // 1
    uint8_t hPan;          // 2
    uint8_t vPan;          // 3
    uint16_t overlap[4];   // 4, 6, 8, 10: left, right, top, bottom (centred on OverlapCentre)
    uint16_t sourceWidth;  // 12: supplied by the box, sent back unchanged
    uint16_t sourceHeight; // 14
};

struct SubWindowRec {
    uint8_t input;        // 0
    uint8_t rotation;     // 1
    uint8_t ratio;        // 2
    uint8_t unused;       // 3
    uint16_t overlap[4];  // 4, 6, 8, 10
};

struct PipSettingsRec {
    uint8_t mode;        // 0
    uint8_t size;        // 1
    uint16_t x;          // 2
    uint16_t y;          // 4
    SubWindowRec sub[3]; // 6, 18, 30
    uint8_t rest[12];    // 42..53
};

struct SubWindowColourEntry {
    uint8_t brightness;
    uint8_t contrast;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t extra[3];  // not reset; folding of paired windows uses them
};

struct SubWindowColourRec {
    SubWindowColourEntry entry[3];
};

struct EdidEntry {
    uint8_t reserved;   // 0
    uint8_t preset;     // 1
    uint16_t width;     // 2
    uint16_t height;    // 4
    uint16_t refresh;   // 6
};

struct EdidSettingsRec {
    EdidEntry entry[5];
};

struct BlendEdgesRec {
    uint16_t width[4];  // left, right, top, bottom
    uint16_t shift[4];
};

struct BlendColourRec {
    uint16_t transition[3];  // 0: red, green, blue
    uint8_t gammaGain[3];    // 6
    uint8_t bias;            // 9
    uint8_t colourGain[3];   // 10
    uint8_t colourOffset[3]; // 13
};

struct BlendOffsetRec {
    uint8_t zone[9][3];
    uint8_t spare[3];
};

struct GridLevelEntry {
    uint8_t column;
    uint8_t row;
    uint8_t xLevel;
    uint8_t yLevel;
};

#pragma pack(pop)

static_assert(sizeof(Point16) == 4);
static_assert(sizeof(WindowSettingsRec) == 32);
static_assert(offsetof(WindowSettingsRec, input) == 3);
static_assert(offsetof(WindowSettingsRec, outputTiming) == 5);
static_assert(offsetof(WindowSettingsRec, customWidth) == 8);
static_assert(offsetof(WindowSettingsRec, customHeight) == 10);
static_assert(offsetof(WindowSettingsRec, customRate) == 12);
static_assert(offsetof(WindowSettingsRec, subWindow) == 13);
static_assert(offsetof(WindowSettingsRec, audioMuted) == 16);
static_assert(offsetof(WindowSettingsRec, hdcpActive) == 18);
static_assert(offsetof(WindowSettingsRec, volume) == 22);
static_assert(sizeof(PictureSettingsRec) == 12);
static_assert(offsetof(PictureSettingsRec, gain) == 6);
static_assert(offsetof(PictureSettingsRec, rotation) == 9);
static_assert(offsetof(PictureSettingsRec, scaling) == 10);
static_assert(sizeof(WallSettingsRec) == 16);
static_assert(offsetof(WallSettingsRec, overlap) == 4);
static_assert(offsetof(WallSettingsRec, sourceWidth) == 12);
static_assert(sizeof(SubWindowRec) == 12);
static_assert(sizeof(PipSettingsRec) == 54);
static_assert(offsetof(PipSettingsRec, sub) == 6);
static_assert(offsetof(PipSettingsRec, rest) == 42);
static_assert(sizeof(SubWindowColourRec) == 24);
static_assert(sizeof(EdidEntry) == 8);
static_assert(offsetof(EdidEntry, refresh) == 6);
static_assert(sizeof(EdidSettingsRec) == 40);
static_assert(sizeof(BlendEdgesRec) == 16);
static_assert(sizeof(BlendColourRec) == 16);
static_assert(offsetof(BlendColourRec, gammaGain) == 6);
static_assert(offsetof(BlendColourRec, bias) == 9);
static_assert(offsetof(BlendColourRec, colourOffset) == 13);
static_assert(sizeof(BlendOffsetRec) == 30);
static_assert(sizeof(GridLevelEntry) == 4);

} // namespace mx
