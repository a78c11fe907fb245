// How long a device's recordings are. A device lists each recording's start and size in
// bytes, not its length, so the length is the size at the stream's byte rate, but never past
// the start of the same channel's next recording (a recorder writes one file at a time per
// channel) and never beyond kMaxMs.
//
// Thread: any (no state).
#pragma once

#include <cstdint>
#include <vector>

#include "TimelineItem.h"

namespace vantor::client {

class RecordLengths {
  public:
    static constexpr int64_t kMaxMs = 3600LL * 1000;
    // The byte rate a length is estimated at when the device's own is not known (2 Mbit/s).
    static constexpr int64_t kDefaultBytesPerSecond = 256 * 1024;
    // A recording listed with no size still shows as a bar this long.
    static constexpr int64_t kMinMs = 1000;

    // Sets length_ms of the recordings in items (marks are left alone). bytes_per_second <= 0
    // takes the default.
    static void Estimate(std::vector<TimelineItem>* items, int64_t bytes_per_second);
};

}  // namespace vantor::client
