#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::clock {

// Seconds since the Unix epoch: the value of SOURCE_DATE_EPOCH when it is set (so that output
// can be reproduced), otherwise the current time.
int64_t NowUnix();
// The same instant as a FILETIME: 100-nanosecond intervals since 1 January 1601 (UTC).
uint64_t NowFileTime();
uint64_t UnixToFileTime(int64_t unixSeconds);
int64_t FileTimeToUnix(uint64_t fileTime);
// The instant as local date and time text in the user's locale form.
std::string LocalDateTimeText(int64_t unixSeconds);
// LocalDateTimeText(NowUnix()).
std::string NowText();
// Tests pin the clock with a fixed value; nullopt returns to the real clock.
void SetNowForTesting(std::optional<int64_t> unixSeconds);

} // namespace kelvane::clock
