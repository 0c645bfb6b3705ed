#pragma once
// The bodies of the fuzz targets. The libFuzzer programs (fuzz_*.cpp, clang
// only) and the regression test (tests/test_fuzz_regressions.cpp, any
// compiler) call the same functions, so an input that once broke something
// is replayed exactly as the fuzzer ran it. A broken invariant aborts.
#include <cstddef>
#include <cstdint>

namespace mx::fuzz {

// The TCP link's reading path (socket, framing, quiet, end of stream) under
// arbitrary splits, joins, junk and pauses.
int framer(const uint8_t* data, size_t size);
// A settings file read offline: checked, applied with the conversions of
// every version, folded and written back.
int settingsFile(const uint8_t* data, size_t size);
// A settings file loaded into a connected box: the upload chain against an
// in-memory link.
int settingsLoad(const uint8_t* data, size_t size);
// The firmware file reader: form choice, trailer and sizes.
int firmwareFile(const uint8_t* data, size_t size);
// The reply handlers of kinds 0, 1 and 3 with arbitrary replies in
// arbitrary dialogue steps.
int replies(const uint8_t* data, size_t size);

// The application object the bodies with an event loop need (made once).
void ensureApp();

// Aborts with a line on stderr when an invariant does not hold.
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

} // namespace mx::fuzz
