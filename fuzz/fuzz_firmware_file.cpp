// libFuzzer entry of the target mx::fuzz::firmwareFile (fuzz/Targets.h).
#include "fuzz/Targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return mx::fuzz::firmwareFile(data, size);
}
