#pragma once
// Output timing presets of the three model groups, and the pixel-clock
// checks of custom timings (integer arithmetic as the box computes it).
#include <cstdint>

namespace mx {

struct TimingEntry {
    const char* caption;  // the preset button's caption
    uint8_t code;         // timing code stored and understood by the box
    uint16_t width;
    uint16_t height;
};

// GBOurputUD (class 0x10), GBOurputM8 (classes 0x20 and 0x80), GBOurputG (the others).
enum class TimingGroup { UD, M8, G };

TimingGroup timingGroupFor(uint8_t modelFlags);
// The group's table; *count receives its length (22, 15 or 18).
const TimingEntry* timingTable(TimingGroup group, int* count);
// First index of the model's table whose code equals `code`; 0 when none does.
int timingButtonIndex(uint8_t modelFlags, uint8_t code);
// The same, but -1 when no entry of the model's table has the code.
int timingIndexOf(uint8_t modelFlags, uint8_t code);
// Active size of a timing code in the model's table (first match); false when
// the code is not in the table.
bool timingSize(uint8_t modelFlags, uint8_t code, int* width, int* height);

// Custom output dialog: true when W x H at R Hz exceeds the 600 MHz limit.
// A width or height of 0 counts as too fast.
bool timingTooFast(uint32_t width, uint32_t height, uint32_t rate);
// EDID page: true when the reduced-blanking clock fits 600 MHz. A width or
// height of 0 does not fit.
bool pixelClockFits(uint32_t width, uint32_t height, uint32_t rate);

// EDID and custom-output refresh lists: 24, 30, 50, 60, 100, 120 Hz.
int rateOfIndex(int index);   // 60 above 5
int indexOfRate(int rate);    // 3 when not in the list
int rateIndexOrMinus1(int rate);  // -1 when not in the list

} // namespace mx
