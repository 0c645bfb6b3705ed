#pragma once
// Edge blending in the box's language: the setting commands of the blend
// bars, the point commands of the black-level zones, blend corners and
// edge mask, the reset chains that re-send a group one command per reply,
// and the entry chain of the blend page. No widgets: the pages call these.
#include <cstdint>

namespace mx {

class Session;
struct SettingsStore;

// One value of the blend records of the active window, by family.
enum class BlendItem {
    Width,         // LEB, REB, TEB, BEB: index = edge (left, right, top, bottom)
    Shift,         // EFL, EFR, EFT, EFB: stored shift - 300
    Transition,    // EBR, EBG, EBB: index = channel (red, green, blue)
    GammaGain,     // GGR, GGG, GGB
    Bias,          // EBL (index 0)
    ColourGain,    // EGR, EGG, EGB
    ColourOffset,  // EOR, EOG, EOB
};

// A reset button's group; each stores its defaults and re-sends the group.
enum class BlendReset { Edges, Shifts, Transition, GammaGain, Bias, ColourGain, ColourOffset };

namespace blend {
constexpr int kShiftNeutral = 300;  // raw shift that means "no shift"
constexpr int kMinWidth = 50;       // narrower blend zones are off (0)
constexpr int kTransitionDefault = 220;
constexpr int kBiasDefault = 220;
constexpr int kGainDefault = 50;

// The nine black-level zones by Tag (a 3 x 3 grid, row by row): where the
// zone is kept in the record and the code the box knows it by. The codes are
// warp grid points (row x 17 + column); the centre is 78.
constexpr uint8_t kZoneStored[9] = {5, 3, 6, 1, 0, 2, 7, 4, 8};
constexpr uint8_t kZoneCode[9] = {0, 8, 16, 68, 78, 84, 136, 144, 152};
// Corner and edge-mask points by Tag, around the border.
constexpr uint8_t kPointCode[8] = {0, 8, 16, 68, 84, 136, 144, 152};

// Raw centres of the point bars (shown as raw - centre).
constexpr int kCornerCentreX = 1200;
constexpr int kCornerCentreY = 900;
constexpr int kMaskCentre = 900;
} // namespace blend

// The active size of window w's output timing in the model's timing table
// (the first entry with its code). False for a code the table lacks.
bool blendOutputSize(const SettingsStore& st, int w, int* width, int* height);

// The stored raw value of an item of window w (the shift as stored, 200..800).
int blendRaw(const SettingsStore& st, int w, BlendItem item, int index);
void setBlendRaw(SettingsStore& st, int w, BlendItem item, int index, int raw);

// The three-letter mnemonic of an item ("LEB", "EFT", "GGB", ...).
void blendMnemonic(BlendItem item, int index, char out[3]);
// The value the item's command carries, from the active window's records.
int32_t blendValue(const SettingsStore& st, BlendItem item, int index);
// Sends the item's command with its stored value. False when nothing went out.
bool sendBlendSetting(Session& s, BlendItem item, int index);

// Stores the defaults of a reset group into window w's records.
void resetBlendDefaults(SettingsStore& st, int w, BlendReset group);
// Sends the group's first command and, for the groups of several values,
// starts the chain that sends the others one per reply.
bool startBlendReset(Session& s, BlendReset group);

// The black-level (0x6210), blend-corner (0x6211) and edge-mask (0x6212)
// commands: code of the zone or point, channel or axis, value.
bool sendBlendPoint(Session& s, uint32_t command, uint8_t pointCode, uint8_t channel, uint16_t value);

// "EBC": edge blending on (1) or off (0); written over the previous packet
// beyond its header, as the box expects.
bool sendEdgeBlending(Session& s, bool on);

// The Blend 1 page's entry: test pattern off, then cursor off, blending on
// and the window's marker, one per reply. Only while connected.
void startBlend1Entry(Session& s);

// Registers the reset chains and the Blend 1 entry with the engine.
void registerBlendChains(Session& s);

} // namespace mx
