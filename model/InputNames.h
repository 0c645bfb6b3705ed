#pragma once
// The names of a window's inputs as the window lists them, and the order of
// that list against the box's input codes. The pages, the command-line tool
// and the reports all name inputs through here.
#include <QString>
#include <cstdint>

namespace mx {

// The input list of a window's input radio group: columns and list text.
struct InputLabels {
    bool change = false;  // false: leave the group as it is
    int columns = 0;
    QString text;
};
// pipSource: the list of the sub-window source group, which differs from the
// main input list on paired models (left alone) and on bit-0 models (commas).
InputLabels inputLabelsFor(uint8_t modelFlags, int window, bool pipSource);

// The list item that shows input code `code`.
int inputCodeMap(uint8_t modelFlags, int code);
// The input code to keep for list item `item`: the code that shows it again.
int inputCodeForItem(uint8_t modelFlags, int item);

// The name the window shows for input code `code` of window w ("HDMI-1"),
// or "input N" for a code outside the list.
QString inputName(uint8_t modelFlags, int window, int code);

} // namespace mx
