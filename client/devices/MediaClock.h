// Wall-clock seconds for the media session's time stamps (path-mode report, last frame, relay
// limit). Tests replace the source to step through the relay limit without waiting.
//
// Thread: any. Override only while no stream runs; nullptr restores the system clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vantor::client {

class MediaClock {
  public:
    using Source = int64_t (*)();

    static int64_t NowSeconds() {
        const Source s = source().load();
        if (s != nullptr) {
            return s();
        }
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    static void Override(Source s) { source().store(s); }
    // Monotonic milliseconds for "how long since" questions (stale pictures, connect
    // attempts); not affected by clock changes. Tests may step it with OverrideSteady.
    static int64_t SteadyMs() {
        const Source s = steady_source().load();
        if (s != nullptr) {
            return s();
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static void OverrideSteady(Source s) { steady_source().store(s); }

  private:
    static std::atomic<Source>& steady_source() {
        static std::atomic<Source> s{nullptr};
        return s;
    }
    static std::atomic<Source>& source() {
        static std::atomic<Source> s{nullptr};
        return s;
    }
};

}  // namespace vantor::client
