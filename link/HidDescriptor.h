#pragma once
// Input and output report lengths from a HID report descriptor. The HID
// library gives no access to them, yet every write must be exactly one
// output report long.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mx {

struct HidReportLengths {
    int input = 0;          // bytes of the longest input report, without a report-ID byte
    int output = 0;         // likewise for output reports
    bool reportIds = false; // the device numbers its reports (reads then start with the ID)
    int outputId = 0;       // with reportIds: the ID of the longest output report, which writes carry
};

// Sums Report Size x Report Count of the Input and Output main items per
// report ID (tracking Push/Pop of the global state) and rounds each report up
// to whole bytes. Returns nothing for a malformed descriptor (truncated item,
// Pop without Push, runaway Push nesting). Lengths saturate far above any
// usable size instead of overflowing.
std::optional<HidReportLengths> parseHidReportLengths(const uint8_t* data, size_t size);

} // namespace mx
