// At most one go per key every interval: the pane mark, the sound and the ring of one device
// pass through one of these each, so a device that floods alarms costs the user one mark and
// one sound every few seconds however fast its alarms come. Keys are device IDs; the table
// holds at most kMaxKeys of them (the oldest is forgotten first), so a flood of invented IDs
// cannot grow it either.
//
// Thread: one thread (the user-interface thread in the client); no locking.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vantor::client {

class AlarmThrottle {
  public:
    static constexpr size_t kMaxKeys = 1024;

    explicit AlarmThrottle(int64_t interval_ms) : interval_ms_(interval_ms) {}

    // true (and the key's window starts at now_ms) when the key had no go in the last
    // interval; false otherwise. A clock that steps back opens the window again.
    bool Allow(const std::string& key, int64_t now_ms);
    // Goes refused since construction.
    int64_t refused() const { return refused_; }
    size_t keys() const { return last_.size(); }

  private:
    int64_t interval_ms_;
    std::map<std::string, int64_t> last_;
    int64_t refused_ = 0;
};

}  // namespace vantor::client
