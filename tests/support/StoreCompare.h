#pragma once
// Comparing what the tool stores with what the box holds.
#include "model/SettingsStore.h"

#include <QString>

#include <cstring>
#include <memory>

namespace mx::test {

// The fields a page's refresh writes back from its bars (rotation, blend
// widths, EDID sizes): the bar's range, not a reply, decides what they hold.
// And the raw-grid levels past the count the box reports, which are never read.
inline void clearWriteBacks(SettingsStore& st, const SettingsStore& box)
{
    for (int w = 0; w < kWindows; ++w) {
        const int levels = qMin<int>(box.gridLevelFlag[w], 100);
        const int total = int(sizeof st.gridLevels[w] / sizeof st.gridLevels[w][0]);
        std::memset(&st.gridLevels[w][levels], 0, sizeof(GridLevelEntry) * size_t(total - levels));
        st.picture[w].rotation = 0;
        std::memset(st.blendEdges[w].width, 0, sizeof st.blendEdges[w].width);
        for (EdidEntry& e : st.edid[w].entry)
            e.width = e.height = 0;
    }
}

// The first record of a window (write-backs left out) where the tool's store
// is neither as `before` nor as the box holds it; empty when there is none.
// Without `before`, every record must be as the box holds it.
inline QString mixedElement(const SettingsStore& toolStore, const SettingsStore* beforeStore,
                            const SettingsStore& boxStore)
{
    auto tool = std::make_unique<SettingsStore>(toolStore);
    auto before = std::make_unique<SettingsStore>(beforeStore ? *beforeStore : boxStore);
    auto box = std::make_unique<SettingsStore>(boxStore);
    for (SettingsStore* st : {tool.get(), before.get(), box.get()})
        clearWriteBacks(*st, boxStore);
    for (int b = 0; b < SettingsStore::kBlockCount; ++b) {
        const int size = SettingsStore::blockSize(Block(b)) / kWindows;
        for (int w = 0; w < tool->windows(); ++w) {
            const uint8_t* t = tool->block(Block(b)) + w * size;
            const uint8_t* o = before->block(Block(b)) + w * size;
            const uint8_t* x = box->block(Block(b)) + w * size;
            if ((beforeStore && std::memcmp(t, o, size_t(size)) == 0) || std::memcmp(t, x, size_t(size)) == 0)
                continue;
            int i = 0;
            while (i < size && (t[i] == x[i]))
                ++i;
            return QStringLiteral("record %1 of window %2 (byte %3: %4, was %5, box %6)")
                .arg(b)
                .arg(w + 1)
                .arg(i)
                .arg(t[i])
                .arg(o[i])
                .arg(x[i]);
        }
    }
    return QString();
}

} // namespace mx::test
