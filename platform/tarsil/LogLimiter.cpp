/*
 * Each key has its own window, opened by its first line and restarted by the first call at least
 * window_ms_ later.
 */
#include "LogLimiter.h"

namespace tarsil {

bool LogLimiter::admit(const std::string& key, int64_t now_ms, uint64_t* suppressed) {
    std::lock_guard<std::mutex> guard(lock_);
    if (windows_.size() >= kMaxKeys && windows_.find(key) == windows_.end()) {
        windows_.clear();  // many distinct lines: each is rare, so forgetting costs little
    }
    Window& w = windows_[key];
    if (w.written == 0 || now_ms - w.start_ms >= window_ms_) {
        w.start_ms = now_ms;
        // dropped survives the restart, so the next line written can still report it.
        w.written = 0;
    }
    if (w.written >= burst_) {
        ++w.dropped;
        return false;
    }
    ++w.written;
    if (suppressed) {
        *suppressed = w.dropped;
    }
    w.dropped = 0;
    return true;
}

}  // namespace tarsil
