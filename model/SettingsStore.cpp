/*
 * Resets a SettingsStore's windows to default values and exposes its per-window arrays as raw byte
 * blocks. kBlocks gives each Block's name and size in enum order, and block() returns the matching
 * array. The file image and the byte-level comparisons walk the blocks through these two.
 * windows() and modelCodeText() read small header fields.
 */
#include "model/SettingsStore.h"

#include <cstring>

namespace mx {

int SettingsStore::windows() const
{
    // Uses the low four bits of windowCount, clamped to 1..4: 0 gives 1, 0x23 gives 3, and 6 gives
    // 4.
    const int n = int(windowCount & 0x0F);
    return n < 1 ? 1 : (n > 4 ? 4 : n);
}

QString SettingsStore::modelCodeText() const
{
    int n = 0;
    // Stops at the first zero byte or at the array's end, so a code that fills the whole array
    // without a terminator is still read.
    while (n < int(sizeof modelCode) && modelCode[n])
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char*>(modelCode), n);
}

// Writes defaults into window w's records. Only w's low two bits are used, so 5 resets window 1.
// activeWindow points at w during the reset and is restored at the end. Fields not assigned below,
// such as volume and audio, keep their values.
void SettingsStore::resetWindow(int w)
{
    w &= 3;
    const uint32_t saved = activeWindow;
    activeWindow = uint32_t(w);
    // Every overlap below starts at overlapCentre, cut to 16 bits.
    const uint16_t centre = uint16_t(overlapCentre);

    tool[w].warpStep = 8;
    tool[w].patternSel = 0;

    // The box ID lives in window 0's record, whichever window is reset.
    window[0].boxId = 0;
    WindowSettingsRec& ws = window[w];
    ws.input = 0;
    ws.outputTiming = 30;
    ws.hdcpOutput = 0;
    ws.deepColour = 0;
    ws.customRate = 32;
    ws.subWindow = 0;
    ws.input3d = 0;
    ws.output3d = 0;

    PictureSettingsRec& p = picture[w];
    p.brightness = 50;
    p.contrast = 75;
    p.sharpness = 5;
    p.hue = 50;
    p.saturation = 50;
    p.colourMode = 3;
    p.gain[0] = p.gain[1] = p.gain[2] = 255;
    p.rotation = 0;
    p.scaling = 0;

    // The odd window of a pair shares the even window's EDID element.
    const int e = oddOfPair(w) ? w - 1 : w;
    for (EdidEntry& en : edid[e].entry) {
        en.preset = 0;
        en.width = 1920;
        en.height = 1080;
    }

    PipSettingsRec& pp = pip[w];
    pp.mode = 0;
    pp.size = 50;
    pp.x = 0;
    pp.y = 0;
    for (SubWindowRec& s : pp.sub) {
        s.input = 0;
        s.rotation = 0;
        s.ratio = 0;
        for (uint16_t& o : s.overlap)
            o = centre;
    }
    for (SubWindowColourEntry& c : subColour[w].entry) {
        c.brightness = 50;
        c.contrast = 75;
        c.red = c.green = c.blue = 255;
    }

    WallSettingsRec& wl = wall[w];
    wl.hZoom = wl.vZoom = wl.hPan = wl.vPan = 0;
    for (uint16_t& o : wl.overlap)
        o = centre;

    for (Point16& pt : warpGrid[w])
        pt = {600, 600};
    for (Point16& pt : warpCorners[w])
        pt = {600, 600};
    for (Point16& pt : warpCurve[w])
        pt = {1200, 1200};

    BlendEdgesRec& be = blendEdges[w];
    for (int i = 0; i < 4; ++i) {
        be.width[i] = 0;
        be.shift[i] = 300;
    }
    BlendColourRec& bc = blendColour[w];
    bc.transition[0] = bc.transition[1] = bc.transition[2] = 220;
    bc.gammaGain[0] = bc.gammaGain[1] = bc.gammaGain[2] = 50;
    bc.bias = 220;
    for (int i = 0; i < 3; ++i) {
        bc.colourGain[i] = 50;
        bc.colourOffset[i] = 50;
    }

    // Clears the three colour bytes of every zone.
    for (auto& zone : blendOffset[w].zone)
        zone[0] = zone[1] = zone[2] = 0;
    blendOffset[w].spare[2] = 0;  // byte 29

    for (Point16& pt : blendCorners[w])
        pt = {1200, 900};
    for (Point16& pt : edgeMask[w])
        pt = {900, 900};

    tool[w].gridCursorX = tool[w].gridCursorY = 0;
    tool[w].warpColumn = tool[w].warpRow = 0;
    gridLevelFlag[w] = 0;

    activeWindow = saved;
}

// Resets each window in turn, then leaves window 0 active whatever was active before.
void SettingsStore::resetAllWindows()
{
    for (int w = 0; w < kWindows; ++w)
        resetWindow(w);
    activeWindow = 0;
}

namespace {
struct BlockInfo {
    const char* name;
    int size;
};
// Entries are looked up by int(Block), so their order must follow the Block enum; the assert
// checks only the count. The sizes cover all windows of a block and add up to 6120 bytes.
constexpr BlockInfo kBlocks[] = {
    {"WarpGridType", 4},  {"WarpGrid", 2720},    {"WarpCorners", 64},   {"WarpCurve", 192},
    {"BlendEdges", 64},   {"BlendColour", 64},   {"BlendOffset", 120},  {"BlendCorners", 128},
    {"EdgeMask", 128},    {"PictureSettings", 48}, {"WallSettings", 64}, {"PipSettings", 216},
    {"SubWindowColour", 96}, {"EdidSettings", 160}, {"WindowSettings", 128}, {"GridLevelFlag", 4},
    {"GridLevels", 1920},
};
static_assert(sizeof kBlocks / sizeof kBlocks[0] == int(Block::Count));
} // namespace

uint8_t* SettingsStore::block(Block b)
{
    // Delegates to the const overload, so both overloads return the same array.
    return const_cast<uint8_t*>(static_cast<const SettingsStore*>(this)->block(b));
}

const uint8_t* SettingsStore::block(Block b) const
{
    switch (b) {
    case Block::WarpGridType: return warpGridType;
    case Block::WarpGrid: return reinterpret_cast<const uint8_t*>(warpGrid);
    case Block::WarpCorners: return reinterpret_cast<const uint8_t*>(warpCorners);
    case Block::WarpCurve: return reinterpret_cast<const uint8_t*>(warpCurve);
    case Block::BlendEdges: return reinterpret_cast<const uint8_t*>(blendEdges);
    case Block::BlendColour: return reinterpret_cast<const uint8_t*>(blendColour);
    case Block::BlendOffset: return reinterpret_cast<const uint8_t*>(blendOffset);
    case Block::BlendCorners: return reinterpret_cast<const uint8_t*>(blendCorners);
    case Block::EdgeMask: return reinterpret_cast<const uint8_t*>(edgeMask);
    case Block::Picture: return reinterpret_cast<const uint8_t*>(picture);
    case Block::Wall: return reinterpret_cast<const uint8_t*>(wall);
    case Block::Pip: return reinterpret_cast<const uint8_t*>(pip);
    case Block::SubColour: return reinterpret_cast<const uint8_t*>(subColour);
    case Block::Edid: return reinterpret_cast<const uint8_t*>(edid);
    case Block::Window: return reinterpret_cast<const uint8_t*>(window);
    case Block::GridLevelFlag: return gridLevelFlag;
    case Block::GridLevels: return reinterpret_cast<const uint8_t*>(gridLevels);
    case Block::Count: break;
    }
    // Block::Count has no array and gives null.
    return nullptr;
}

// b must be below Block::Count, as kBlocks has an entry only for each real block.
int SettingsStore::blockSize(Block b) { return kBlocks[int(b)].size; }
const char* SettingsStore::blockName(Block b) { return kBlocks[int(b)].name; }

// These asserts tie the store's array sizes to the sizes in kBlocks, so a layout change that
// alters a size fails to compile.
static_assert(sizeof(SettingsStore::warpGrid) == 2720);
static_assert(sizeof(SettingsStore::warpCurve) == 192);
static_assert(sizeof(SettingsStore::blendOffset) == 120);
static_assert(sizeof(SettingsStore::pip) == 216);
static_assert(sizeof(SettingsStore::subColour) == 96);
static_assert(sizeof(SettingsStore::edid) == 160);
static_assert(sizeof(SettingsStore::window) == 128);
static_assert(sizeof(SettingsStore::gridLevels) == 1920);

} // namespace mx
