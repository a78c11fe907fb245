/*
 * Matches answers to requests by order alone: Push appends at the back and Pop takes from the
 * front, skipping expired entries.
 */
#include "SnapshotRequests.h"
#include "platform/sync/LockGuard.h"

namespace vantor::client {

void SnapshotRequests::Push(int purpose, int64_t now_ms) {
    vantor::LockGuard lock(mu_);
    if (entries_.size() >= kMaxOutstanding) {
        entries_.pop_front();
    }
    entries_.push_back({purpose, now_ms});
}

void SnapshotRequests::DropNewest() {
    vantor::LockGuard lock(mu_);
    if (!entries_.empty()) {
        entries_.pop_back();
    }
}

int SnapshotRequests::Pop(int64_t now_ms) {
    vantor::LockGuard lock(mu_);
    while (!entries_.empty()) {
        const Entry e = entries_.front();
        entries_.pop_front();
        // An age of exactly 20000 ms still counts. With requests made at 0 and 15000, an answer at
        // 21000 discards the first and returns the second's purpose.
        if (now_ms - e.requested_ms <= kAnswerWindowMs) {
            return e.purpose;
        }
    }
    return kThumbnail;
}

void SnapshotRequests::Clear() {
    vantor::LockGuard lock(mu_);
    entries_.clear();
}

size_t SnapshotRequests::size() const {
    vantor::LockGuard lock(mu_);
    return entries_.size();
}

}  // namespace vantor::client
