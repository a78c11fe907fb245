// The time page's zones and clock arithmetic. Devices keep their zone as seconds west of UTC
// (UTC+8 is -28800) and their clock as seconds since 1970 in UTC.
//
// Thread: any (pure functions; LocalOffsetWest reads the computer's zone).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantor::client {

class TimeZones {
  public:
    static constexpr int kCount = 29;
    static const std::array<int32_t, kCount>& Offsets();
    // The list index of a zone offset; -1 for an offset not in the list.
    static int IndexOf(int32_t seconds_west);
    // "UTC+08:00" style caption of an offset.
    static std::string Caption(int32_t seconds_west);
    // The device's wall-clock time in its own zone, "YYYY-MM-DD HH:MM:SS".
    static std::string DeviceClockText(int64_t device_utc, int32_t seconds_west);
    // This computer's offset at the given moment, in seconds west of UTC.
    static int32_t LocalOffsetWest(int64_t utc);
};

}  // namespace vantor::client
