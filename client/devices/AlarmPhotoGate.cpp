#include "AlarmPhotoGate.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace vantor::client {

bool AlarmPhotoGate::Take(int64_t now_ms) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!started_) {
        started_ = true;
        last_refill_ms_ = now_ms;
    }
    if (now_ms > last_refill_ms_) {
        const int64_t add = (now_ms - last_refill_ms_) / kRefillMs;
        if (add > 0) {
            tokens_ = static_cast<int>(std::min<int64_t>(kBurst, tokens_ + add));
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
    std::lock_guard<std::mutex> lock(mu_);
    return refused_;
}

bool AlarmPhotoGate::RoomOnDisk(const std::string& folder, uint64_t min_free) {
    struct statvfs st {};
    if (folder.empty() || ::statvfs(folder.c_str(), &st) != 0) {
        return false;
    }
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize >= min_free;
}

}  // namespace vantor::client
