// Bounds the alarm photos of one device. A device that floods alarms would otherwise have a
// snapshot requested and a file written for every one of them, thousands a second, until the
// disk is full. The gate lets a burst of kBurst photos through, then one every kRefillMs, so a
// flood of any length leaves at most kBurst + duration / kRefillMs photos; ordinary alarms,
// seconds apart, each still get their photo. RoomOnDisk keeps a floor of free space.
//
// Thread: Take from any thread (the library's alarm callbacks); a mutex guards the tokens.
#pragma once

#include <cstdint>
#include <string>
#include "platform/sync/CriticalLock.h"

namespace vantor::client {

class AlarmPhotoGate {
  public:
    static constexpr int kBurst = 3;
    static constexpr int64_t kRefillMs = 2000;
    static constexpr uint64_t kMinFreeBytes = 256ull << 20;

    // true when a photo may be taken at now_ms (steady clock); it then uses one token.
    bool Take(int64_t now_ms);
    int64_t refused() const;

    // false when the file system holding folder has less than min_free bytes for unprivileged
    // writers (or cannot be asked).
    static bool RoomOnDisk(const std::string& folder, uint64_t min_free = kMinFreeBytes);

  private:
    mutable vantor::CriticalLock mu_;
    bool started_ = false;
    int tokens_ = kBurst;
    int64_t last_refill_ms_ = 0;
    int64_t refused_ = 0;
};

}  // namespace vantor::client
