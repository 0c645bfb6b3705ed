/*
 * Holds the caption lists, and maps between a 0..100 bar position and a 0..255 gain, rounding each
 * result to the nearest whole number.
 */
#include "model/ValueNames.h"

namespace mx::names {

const char* const kRotation[6] = {"Normal", "90", "270", "H Mirror", "V Mirror", "HV Mirror"};
const char* const kScaling[3] = {"Full Screen", "Original AR", "1 To 1"};
const char* const kColourMode[4] = {"Reddish", "Nature", "Blueish", "Custom"};
const char* const kPipMode[11] = {"Disable", "PIP",  "SBS",    "Top/Bottom", "SBS 2/1", "POP3",
                                  "POP4",    "3X SBS", "3X T/B", "4X Split",   "4X T/B"};
const char* const k3dInput[5] = {"Automatic", "Side by Side", "Top-bottom", "Line Alternative", "Sequential"};
const char* const kAudio[3] = {"MAIN", "PIP/POP", "MUTE On"};

} // namespace mx::names

namespace mx {

int positionToGain(int p)
{
    p = p < 0 ? 0 : (p > 100 ? 100 : p);
    if (p == 50)
        return 128;
    if (p < 50)
        return (128 * p + 25) / 50;
    // For example, 25 gives 3225 / 50 = 64, 75 gives 128 + 3200 / 50 = 192, and 100 gives 255.
    return 128 + (127 * (p - 50) + 25) / 50;
}

int gainToPosition(int v)
{
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    // Going back, 128 maps to 50 and 192 to 75.
    return (100 * v + 127) / 255;
}

} // namespace mx
