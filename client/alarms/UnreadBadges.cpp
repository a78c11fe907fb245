#include "UnreadBadges.h"

#include <algorithm>

namespace vantor::client {

void UnreadBadges::Add(const std::string& device_id, int count) {
    if (count <= 0) {
        return;
    }
    int& c = counts_[device_id];
    c = std::min(kMaxCount, c + std::min(count, kMaxCount));
}

void UnreadBadges::Clear(const std::string& device_id) {
    counts_.erase(device_id);
}

int UnreadBadges::Count(const std::string& device_id) const {
    auto it = counts_.find(device_id);
    return it == counts_.end() ? 0 : it->second;
}

int UnreadBadges::Total() const {
    int total = 0;
    for (const auto& [id, c] : counts_) {
        total = std::min(kMaxCount, total + c);
    }
    return total;
}

std::string UnreadBadges::BadgeText(int count) {
    if (count <= 0) {
        return {};
    }
    return count >= kMaxCount ? std::to_string(kMaxCount) + "+" : std::to_string(count);
}

}  // namespace vantor::client
