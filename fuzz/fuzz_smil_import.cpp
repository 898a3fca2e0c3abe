/*
 * Feeds each libFuzzer input to SmilImport and turns a false result into a crash.
 */
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!kelvane::fuzz::SmilImport(data, size))
        __builtin_trap();
    return 0;
}
