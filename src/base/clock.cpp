/*
 * Turns seconds since 1970 into FILETIME ticks or local text and back, with one source for the
 * current instant. NowUnix tries the pinned value, then the environment, then the system clock, so
 * NowFileTime and NowText follow a pinned or reproducible time too.
 */
#include "base/clock.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kelvane::clock {

namespace {
std::optional<int64_t> g_fixed;
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL; // 1970-01-01 in FILETIME
} // namespace

void SetNowForTesting(std::optional<int64_t> unixSeconds) {
    g_fixed = unixSeconds;
}

int64_t NowUnix() {
    if (g_fixed)
        return *g_fixed;
    if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e) {
        char* end = nullptr;
        long long v = std::strtoll(e, &end, 10);
        // The value counts only when strtoll used the whole string and it is not negative, so
        // "12x" or "-5" falls through to the system clock.
        if (end && *end == '\0' && v >= 0)
            return v;
    }
    return static_cast<int64_t>(std::time(nullptr));
}

uint64_t UnixToFileTime(int64_t s) {
    if (s < 0)
        return 0;
    return kFileTimeUnixEpoch + static_cast<uint64_t>(s) * 10000000ULL;
}

int64_t FileTimeToUnix(uint64_t ft) {
    // Unsigned subtraction cannot go below zero, so before 1970 the operands are swapped and the
    // sign is put back.
    if (ft < kFileTimeUnixEpoch)
        return -static_cast<int64_t>((kFileTimeUnixEpoch - ft) / 10000000ULL);
    return static_cast<int64_t>((ft - kFileTimeUnixEpoch) / 10000000ULL);
}

uint64_t NowFileTime() {
    return UnixToFileTime(NowUnix());
}

std::string LocalDateTimeText(int64_t unixSeconds) {
    // The user's locale decides the form of the date and time.
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_TIME, ""); });
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, "%c", &tm);
    return std::string(buf, n);
}

std::string NowText() {
    return LocalDateTimeText(NowUnix());
}

} // namespace kelvane::clock
