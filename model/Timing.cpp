/*
 * Looks up output timing presets and checks custom timings against the 600 MHz pixel-clock limit.
 * The model's flag byte picks one of three preset tables, and the lookups take the first entry
 * with a given code. Both clock checks follow the same steps: round the width down to a multiple
 * of 8, pick a sync width from the aspect ratio, derive the blanking lines from the rate, then
 * compare the clock in 10 kHz units with 60000.
 */
#include "model/Timing.h"

#include <algorithm>

namespace mx {

namespace {

// A code means something only within its group: 35 is "FHD 120" here but "3840x2160@30" in kG, so
// every lookup goes through the model's group.
const TimingEntry kUD[] = {
    {"UHD 60", 30, 3840, 2160},       {"UHD 50", 31, 3840, 2160},       {"UHD 30", 39, 3840, 2160},
    {"4096x2160", 32, 4096, 2160},    {"4096x2160@50", 33, 4096, 2160}, {"FHD60", 3, 1920, 1080},
    {"1920x1200", 17, 1920, 1200},    {"720P60", 2, 1280, 720},         {"XGA60", 0, 1024, 768},
    {"1280x800", 18, 1280, 800},      {"1360x768", 10, 1360, 768},      {"1280x1024", 12, 1280, 1024},
    {"1400x1050", 14, 1400, 1050},    {"1600x1200", 8, 1600, 1200},     {"FHD50", 7, 1920, 1080},
    {"1920x1200@30", 25, 1920, 1200}, {"FHD 24", 21, 1920, 1080},       {"FHD 30", 26, 1920, 1080},
    {"FHD 120", 35, 1920, 1080},      {"UHD 24", 36, 3840, 2160},       {"UHD 25", 37, 3840, 2160},
    {"FHD 240", 38, 1920, 1080},
};

const TimingEntry kM8[] = {
    {"1920x1080@60", 3, 1920, 1080},  {"1920x1200@60", 17, 1920, 1200}, {"1280x720@60", 2, 1280, 720},
    {"1024x768@60", 0, 1024, 768},    {"1280x800@60", 18, 1280, 800},   {"1360x768@60", 10, 1360, 768},
    {"1280x1024@60", 12, 1280, 1024}, {"1920x1080@50", 7, 1920, 1080},  {"1920x1200@30", 25, 1920, 1200},
    {"1920x1080@24", 21, 1920, 1080}, {"1920x1080@30", 26, 1920, 1080}, {"2048x1080@60", 27, 2048, 1080},
    {"1024x768@120", 24, 1024, 768},  {"1280x720@120", 22, 1280, 720},  {"1280x800@120", 29, 1280, 800},
};

const TimingEntry kG[] = {
    {"3840x2160", 30, 3840, 2160},    {"3840x2160@50", 31, 3840, 2160}, {"3840x2160@30", 35, 3840, 2160},
    {"3200x1800", 32, 3200, 1800},    {"2560x1440", 33, 2560, 1440},    {"1920x1080", 3, 1920, 1080},
    {"1920x1200", 17, 1920, 1200},    {"1280x720", 2, 1280, 720},       {"1024x768", 0, 1024, 768},
    {"1280x800", 18, 1280, 800},      {"1360x768", 10, 1360, 768},      {"1280x1024", 12, 1280, 1024},
    {"1400x1050", 14, 1400, 1050},    {"1600x1200", 8, 1600, 1200},     {"1920x1080@50", 7, 1920, 1080},
    {"1920x1200@30", 25, 1920, 1200}, {"3840x1080@60", 34, 3840, 2400}, {"Customize", 36, 1111, 1111},
};

// The order fixes the list indices, and index 3 (60 Hz) is the fallback of both rateOfIndex and
// indexOfRate.
const int kRates[6] = {24, 30, 50, 60, 100, 120};

// Sync width by aspect ratio: 4:3, 16:9, 16:10, 5:4, 15:9, other.
uint64_t syncWidth(uint64_t w8, uint64_t h, const uint32_t widths[6])
{
    // The tests run in this order and the first match wins; h must divide evenly. For example,
    // 1920x1080 (1080 % 9 == 0, 16 * 120 = 1920) picks widths[1], while 1360x768 fails every test
    // and gets widths[5].
    if (h % 3 == 0 && 4 * h / 3 == w8)
        return widths[0];
    if (h % 9 == 0 && 16 * h / 9 == w8)
        return widths[1];
    if (h % 10 == 0 && 16 * h / 10 == w8)
        return widths[2];
    if (h % 4 == 0 && 5 * h / 4 == w8)
        return widths[3];
    if (h % 9 == 0 && 15 * h / 9 == w8)
        return widths[4];
    return widths[5];
}

// Blanking lines as the box computes them: 460 us of blanking at the line
// period, at least `minimum`. 0 when the frame leaves no time for a line
// (no such timing exists). The caller has checked h > 0 and
// 460000 * r < 10^9. With a line period of at least 1 ns, (h + b) * r stays
// below 2 * 10^9, so the clock products below fit 64 bits for any width.
uint64_t blankingLines(uint64_t h, uint64_t r, uint64_t minimum)
{
    // This is the frame time left after the 460 us, per line, in ns: at 1080 lines and 60 Hz it is
    // (10^9 - 27600000) / 60 / 1080 = 15006.
    const uint64_t period = (1000000000ull - 460000ull * r) / r / h;
    if (period == 0)
        return 0;
    // The quotient is rounded down and then one is added, so 460000 / 15006 = 30 gives 31 lines.
    const uint64_t b = 460000ull / period + 1;
    return b < minimum ? minimum : b;
}

} // namespace

TimingGroup timingGroupFor(uint8_t modelFlags)
{
    // Bit 0x10 is tested first, so flags 0x90 give UD, not M8.
    if (modelFlags & 0x10)
        return TimingGroup::UD;
    if (modelFlags & 0xA0)
        return TimingGroup::M8;
    return TimingGroup::G;
}

// count must not be null; any group other than UD or M8 gets kG.
const TimingEntry* timingTable(TimingGroup group, int* count)
{
    switch (group) {
    case TimingGroup::UD:
        *count = int(sizeof kUD / sizeof kUD[0]);
        return kUD;
    case TimingGroup::M8:
        *count = int(sizeof kM8 / sizeof kM8[0]);
        return kM8;
    case TimingGroup::G:
        break;
    }
    *count = int(sizeof kG / sizeof kG[0]);
    return kG;
}

int timingIndexOf(uint8_t modelFlags, uint8_t code)
{
    int n = 0;
    const TimingEntry* t = timingTable(timingGroupFor(modelFlags), &n);
    for (int i = 0; i < n; ++i)
        if (t[i].code == code)
            return i;
    return -1;
}

int timingButtonIndex(uint8_t modelFlags, uint8_t code)
{
    // An unknown code selects the first button rather than none.
    return std::max(0, timingIndexOf(modelFlags, code));
}

// On a miss, width and height keep whatever they held before.
bool timingSize(uint8_t modelFlags, uint8_t code, int* width, int* height)
{
    int n = 0;
    const TimingEntry* t = timingTable(timingGroupFor(modelFlags), &n);
    for (int i = 0; i < n; ++i)
        if (t[i].code == code) {
            *width = t[i].width;
            *height = t[i].height;
            return true;
        }
    return false;
}

bool timingTooFast(uint32_t width, uint32_t height, uint32_t rate)
{
    if (rate == 0)
        rate = 60;
    // A width below 8 rounds to 0 and counts as too fast.
    const uint64_t w8 = width - width % 8;
    // Rates of 2174 Hz and above leave no frame time after the 460 us, and blankingLines relies on
    // this check.
    if (w8 == 0 || height == 0 || 460000ull * rate >= 1000000000ull)
        return true;
    static const uint32_t kSync[6] = {3, 4, 5, 6, 6, 9};
    const uint64_t s = syncWidth(w8, height, kSync);
    const uint64_t b = blankingLines(height, rate, s + 16);
    if (b == 0)
        return true;
    // For example, 1920x1080 at 60 Hz has sync 4, minimum 20 and blanking 31, so 1111 * 2112 * 60
    // / 10000 = 14078, well under 60000.
    const uint64_t clock = (height + b) * (w8 + 192) * rate / 10000;
    return clock > 60000;
}

bool pixelClockFits(uint32_t width, uint32_t height, uint32_t rate)
{
    if (rate == 0)
        rate = 60;
    const uint64_t w8 = width - width % 8;
    if (w8 == 0 || height == 0 || 460000ull * rate >= 1000000000ull)
        return false;
    static const uint32_t kSync[6] = {4, 5, 6, 7, 7, 10};
    const uint64_t s = syncWidth(w8, height, kSync);
    const uint64_t b = blankingLines(height, rate, s + 9);
    if (b == 0)
        return false;
    // For example, 3840x2160 at 60 Hz has sync 5, minimum 14 and blanking 62, so 60 * 4000 * 2222
    // / 10000 = 53328; rounded down to a multiple of 25 it is 53325, which fits.
    uint64_t clock = rate * (w8 + 160) * (height + b) / 10000;
    clock -= clock % 25;
    return clock <= 60000;
}

int rateOfIndex(int index)
{
    return index >= 0 && index <= 5 ? kRates[index] : 60;
}

int rateIndexOrMinus1(int rate)
{
    for (int i = 0; i < 6; ++i)
        if (kRates[i] == rate)
            return i;
    return -1;
}

int indexOfRate(int rate)
{
    const int i = rateIndexOrMinus1(rate);
    return i < 0 ? 3 : i;
}

} // namespace mx
