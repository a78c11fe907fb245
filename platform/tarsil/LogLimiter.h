// Bounds repeated log lines: each kind of line (its key, e.g. the format text) may be written
// a few times per window; the rest are counted, and the next line of that kind written says
// how many were left out. A full disk once made the muxer print thousands of identical lines a
// minute; with this at most `burst` of them reach the log per window.
// Thread: any (one lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarsil {

class LogLimiter {
  public:
    static constexpr size_t kMaxKeys = 512;  // beyond this the oldest windows are forgotten

    LogLimiter(int burst, int64_t window_ms) : burst_(burst), window_ms_(window_ms) {}

    // true: write the line now; *suppressed (may be null) gets how many lines of this key were
    // left out since the last one written, to be mentioned with it.
    bool admit(const std::string& key, int64_t now_ms, uint64_t* suppressed);

  private:
    struct Window {
        int64_t start_ms = 0;
        int written = 0;
        uint64_t dropped = 0;
    };
    const int burst_;
    const int64_t window_ms_;
    std::mutex lock_;
    std::unordered_map<std::string, Window> windows_;  // guarded by lock_
};

}  // namespace tarsil
