#pragma once
// The captions the window shows for stored choices. The pages build their
// controls from these lists, and the command-line tool and the reports name
// values with them, so both say the same.
namespace mx::names {

extern const char* const kRotation[6];    // rotation 0..5
extern const char* const kScaling[3];     // list items; stored codes 0, 1 and 5
extern const char* const kColourMode[4];  // colour mode 0..3
extern const char* const kPipMode[11];    // multi-window mode 0..10
extern const char* const k3dInput[5];     // 3D input format 0..4
extern const char* const kAudio[3];       // audio: source 0, source 1, muted

// A caption from a list, or the number itself when it is outside the list.
template <int N>
inline const char* pick(const char* const (&list)[N], int i)
{
    return i >= 0 && i < N ? list[i] : nullptr;
}

} // namespace mx::names

namespace mx {

// Value maps of the models with bit 0x20 or 0x80: bar positions 0..100
// against gains 0..255 (50 is the neutral 128).
int positionToGain(int position);
int gainToPosition(int gain);

} // namespace mx
