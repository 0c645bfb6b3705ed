// libFuzzer entry of the target mx::fuzz::settingsLoad (fuzz/Targets.h).
#include "fuzz/Targets.h"

// A run builds a whole session: with the sanitizer's default quarantine
// (256 MB of freed memory kept away) every run touches fresh pages, which
// costs more than the run itself. 16 MB still holds everything a run frees.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:malloc_context_size=8";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return mx::fuzz::settingsLoad(data, size);
}
