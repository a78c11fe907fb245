#include "SnapshotRequests.h"

namespace vantor::client {

void SnapshotRequests::Push(int purpose, int64_t now_ms) {
    std::lock_guard<std::mutex> lock(mu_);
    if (entries_.size() >= kMaxOutstanding) {
        entries_.pop_front();
    }
    entries_.push_back({purpose, now_ms});
}

void SnapshotRequests::DropNewest() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!entries_.empty()) {
        entries_.pop_back();
    }
}

int SnapshotRequests::Pop(int64_t now_ms) {
    std::lock_guard<std::mutex> lock(mu_);
    while (!entries_.empty()) {
        const Entry e = entries_.front();
        entries_.pop_front();
        if (now_ms - e.requested_ms <= kAnswerWindowMs) {
            return e.purpose;
        }
    }
    return kThumbnail;
}

void SnapshotRequests::Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.clear();
}

size_t SnapshotRequests::size() const {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_.size();
}

}  // namespace vantor::client
