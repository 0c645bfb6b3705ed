#include "protocol/Tunables.h"

namespace mx {

Tunables& tunables()
{
    static Tunables t;
    return t;
}

} // namespace mx
