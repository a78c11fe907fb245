/*
 * Remembers when a key was last allowed; refused tries leave that time alone, so a steady flood
 * still passes once per interval.
 */
#include "AlarmThrottle.h"

#include <algorithm>

namespace vantor::client {

bool AlarmThrottle::Allow(const std::string& key, int64_t now_ms) {
    auto it = last_.find(key);
    if (it != last_.end()) {
        // With an interval of 3000 and a go at 10000, 12999 is refused and 13000 allowed.
        if (now_ms >= it->second && now_ms - it->second < interval_ms_) {
            ++refused_;
            return false;
        }
        it->second = now_ms;
        return true;
    }
    if (last_.size() >= kMaxKeys) {
        auto oldest =
            std::min_element(last_.begin(), last_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        last_.erase(oldest);
    }
    last_.emplace(key, now_ms);
    return true;
}

}  // namespace vantor::client
