/*
 * Holds an atomic pointer to the LinkTimes in force, starting at the built-in defaults.
 */
#include "link/LinkTimes.h"

#include <atomic>

namespace mx {

namespace {
LinkTimes g_defaults;
std::atomic<LinkTimes*> g_times{&g_defaults};
} // namespace

LinkTimes& linkTimes()
{
    return *g_times.load();
}

void useLinkTimes(LinkTimes& t)
{
    g_times.store(&t);
}

} // namespace mx
