/*
 * Judges whether a bound stream still delivers pictures, from the times passed in. Bind starts the
 * clock, periodic Check calls compare it with the newest frame, and Unbind ends the watch.
 * Restarts are only requested through the verdict; the caller carries them out and binds again.
 */
#include "PaneSignalWatch.h"

#include <algorithm>

namespace vantor::client {

void PaneSignalWatch::Bind(int64_t now_ms, bool same_stream_again) {
    if (same_stream_again && bound_ && stale_) {
        last_restart_ms_ = now_ms;
        return;
    }
    bound_ = true;
    stale_ = false;
    bound_ms_ = now_ms;
    last_frame_ms_ = 0;
    last_restart_ms_ = now_ms;
}

void PaneSignalWatch::Unbind() {
    bound_ = false;
    stale_ = false;
    last_frame_ms_ = 0;
}

PaneSignalWatch::Verdict PaneSignalWatch::Check(int64_t now_ms, bool playing,
                                                int64_t last_frame_ms) {
    if (!playing || !bound_) {
        stale_ = false;
        return Verdict::Idle;
    }
    // Frames from before this binding (an earlier stream of the same device) do not count.
    if (last_frame_ms >= bound_ms_) {
        last_frame_ms_ = std::max(last_frame_ms_, last_frame_ms);
    }
    // Counting from the later of binding and last frame gives a new stream the full 3000 ms for
    // its first picture.
    const int64_t since = std::max(bound_ms_, last_frame_ms_);
    if (now_ms - since <= kStaleAfterMs) {
        stale_ = false;
        return Verdict::Live;
    }
    stale_ = true;
    // A stream bound over 10 seconds ago asks for a restart on its first stale check.
    if (now_ms - last_restart_ms_ >= kRestartEveryMs) {
        last_restart_ms_ = now_ms;
        return Verdict::StaleRestart;
    }
    return Verdict::Stale;
}

}  // namespace vantor::client
