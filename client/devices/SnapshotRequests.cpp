/*
 * Remembers what each outstanding snapshot request was for, so that an answer can be given a
 * purpose when it arrives. Push() appends, Pop() picks by priority and not strictly by age, and
 * both first discard entries that have waited too long. One mutex guards the list.
 */
#include "SnapshotRequests.h"

#include <algorithm>
#include "platform/sync/LockGuard.h"

namespace vantor::client {

namespace {

bool IsThumbnail(int purpose) {
    return purpose == SnapshotRequests::kThumbnail;
}

}  // namespace

void SnapshotRequests::Push(int purpose, int64_t now_ms) {
    vantor::LockGuard lock(mu_);
    ExpireLocked(now_ms);
    if (entries_.size() >= kMaxOutstanding) {
        // When full, the oldest thumbnail request gives way, or the oldest entry if there is none.
        auto victim = std::find_if(entries_.begin(), entries_.end(),
                                   [](const Entry& e) { return IsThumbnail(e.purpose); });
        entries_.erase(victim != entries_.end() ? victim : entries_.begin());
    }
    entries_.push_back({purpose, now_ms});
}

// Undoes the latest Push() by position, so another Push() in between would make it drop the wrong
// entry.
void SnapshotRequests::DropNewest() {
    vantor::LockGuard lock(mu_);
    if (!entries_.empty()) {
        entries_.pop_back();
    }
}

int SnapshotRequests::Pop(int64_t now_ms) {
    vantor::LockGuard lock(mu_);
    ExpireLocked(now_ms);
    if (entries_.empty()) {
        return kThumbnail;
    }
    // Other purposes go before thumbnails, oldest first: thumbnail, A, B is popped as A, B,
    // thumbnail.
    auto taken = std::find_if(entries_.begin(), entries_.end(),
                              [](const Entry& e) { return !IsThumbnail(e.purpose); });
    if (taken == entries_.end()) {
        taken = entries_.begin();
    }
    const int purpose = taken->purpose;
    entries_.erase(taken);
    return purpose;
}

// The caller must hold mu_. An entry exactly kAnswerWindowMs old is still kept.
void SnapshotRequests::ExpireLocked(int64_t now_ms) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [now_ms](const Entry& e) {
                                      return now_ms - e.requested_ms > kAnswerWindowMs;
                                  }),
                   entries_.end());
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
