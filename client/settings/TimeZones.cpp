/*
 * Keeps the fixed list of zone offsets and does the clock arithmetic on them. Offsets are positive
 * west of UTC, so the captions and the C library's east-positive values need a change of sign.
 */
#include "TimeZones.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vantor::client {

namespace {

constexpr std::array<int32_t, TimeZones::kCount> kOffsets{
    39600,  36000,  32400,  28800,  25200,  21600,  18000,  14400,  12600,  10800,
    7200,   3600,   0,      -3600,  -7200,  -10800, -12600, -14400, -16200, -18000,
    -19800, -21600, -25200, -28800, -32400, -34200, -36000, -39600, -43200,
};

}  // namespace

const std::array<int32_t, TimeZones::kCount>& TimeZones::Offsets() {
    return kOffsets;
}

// The index follows the table's order, from 39600 down to -43200.
int TimeZones::IndexOf(int32_t seconds_west) {
    for (int i = 0; i < kCount; ++i) {
        if (kOffsets[i] == seconds_west) {
            return i;
        }
    }
    return -1;
}

std::string TimeZones::Caption(int32_t seconds_west) {
    // For 12600, east is -12600 and a is 12600, which gives "UTC-03:30".
    const int32_t east = -seconds_west;
    const int32_t a = std::abs(east);
    char buf[16];
    std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", east < 0 ? '-' : '+', a / 3600,
                  (a % 3600) / 60);
    return buf;
}

std::string TimeZones::DeviceClockText(int64_t device_utc, int32_t seconds_west) {
    // The zone is already subtracted here, so gmtime_r must break the time down; localtime_r would
    // add this computer's zone as well.
    const time_t wall = static_cast<time_t>(device_utc - seconds_west);
    std::tm tm{};
    if (gmtime_r(&wall, &tm) == nullptr) {
        return {};
    }
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

int32_t TimeZones::LocalOffsetWest(int64_t utc) {
    const time_t t = static_cast<time_t>(utc);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(-tm.tm_gmtoff);
}

}  // namespace vantor::client
