/*
 * Limits photos by rate and by disk space, independently. Take() spends from a token count that
 * refills with elapsed time, under the lock; RoomOnDisk() uses no object state and queries the
 * file system on each call.
 */
#include "AlarmPhotoGate.h"

#include <cerrno>

#include <sys/statvfs.h>

#include <algorithm>
#include "platform/sync/LockGuard.h"

namespace vantor::client {

bool AlarmPhotoGate::Take(int64_t now_ms) {
    vantor::LockGuard lock(mu_);
    if (!started_) {
        started_ = true;
        last_refill_ms_ = now_ms;
    }
    // A time at or before the last refill adds nothing, so callers arriving out of order do no
    // harm.
    if (now_ms > last_refill_ms_) {
        const int64_t add = (now_ms - last_refill_ms_) / kRefillMs;
        if (add > 0) {
            tokens_ = static_cast<int>(std::min<int64_t>(kBurst, tokens_ + add));
            // Moves by whole intervals to keep the remainder: after 5000 ms two tokens are due,
            // the mark advances 4000, and 1000 ms count towards the next.
            last_refill_ms_ += add * kRefillMs;
        }
    }
    if (tokens_ > 0) {
        --tokens_;
        return true;
    }
    ++refused_;
    return false;
}

int64_t AlarmPhotoGate::refused() const {
    vantor::LockGuard lock(mu_);
    return refused_;
}

bool AlarmPhotoGate::RoomOnDisk(const std::string& folder, uint64_t min_free) {
    // A folder not made yet lies on the file system of its nearest existing ancestor.
    std::string at = folder;
    struct statvfs st {};
    while (!at.empty() && ::statvfs(at.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            return false;
        }
        const size_t slash = at.find_last_of('/');
        if (slash == std::string::npos) {
            return false;
        }
        at.resize(slash == 0 ? 1 : slash);
        // Shortening "/" gives "/" again, so a root that cannot be queried must end the loop here.
        if (at == "/" && ::statvfs(at.c_str(), &st) != 0) {
            return false;
        }
    }
    if (at.empty()) {
        return false;
    }
    // Widened before multiplying, so the byte count is computed in 64 bits.
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize >= min_free;
}

}  // namespace vantor::client
