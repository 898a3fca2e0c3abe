#pragma once
// The body of each fuzz target, shared with the regression test that loads every input a
// target ever failed on. Each returns false when it finds a broken promise that is not a
// crash (a round trip that changes what was read).
#include <cstddef>
#include <cstdint>

namespace kelvane::fuzz {

bool SmsFile(const uint8_t* data, size_t size);
bool ContentsStream(const uint8_t* data, size_t size);
bool PropertySet(const uint8_t* data, size_t size);
bool BuildJson(const uint8_t* data, size_t size);
bool RecentFolder(const uint8_t* data, size_t size);
bool SmilImport(const uint8_t* data, size_t size);

} // namespace kelvane::fuzz
