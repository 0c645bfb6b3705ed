#include "protocol/Tunables.h"

namespace mx {

Tunables& tunables()
{
    static Tunables t;
    static const bool handedDown = (useLinkTimes(t), true);
    (void)handedDown;
    return t;
}

} // namespace mx
