// Whether the picture in a pane is live: the rules behind the pane's "no signal" state.
//
// A stream that stops delivering leaves the player's last picture in the window, which looks
// exactly like a live scene. The pane asks this watch once a second; after kStaleAfterMs
// without a video frame the picture counts as stale (the pane hides it and says since when),
// and while it stays stale the stream is restarted every kRestartEveryMs, so a device whose
// session lives but whose stream stalled comes back by itself. A frame makes it live again.
//
// Thread: plain value type; the pane uses it on the user-interface thread.
#pragma once

#include <cstdint>

namespace vantor::client {

class PaneSignalWatch {
  public:
    static constexpr int64_t kStaleAfterMs = 3000;
    static constexpr int64_t kRestartEveryMs = 10000;

    enum class Verdict { Idle, Live, Stale, StaleRestart };

    // A stream was bound to the pane at now_ms: the wait for its first frame starts. A
    // restart of the same stream while stale keeps the stale state and its last picture time,
    // so the pane does not flicker back to "live" for a stream that still delivers nothing.
    void Bind(int64_t now_ms, bool same_stream_again = false);
    // The pane no longer shows a stream.
    void Unbind();

    // playing: a device is bound and its video runs; last_frame_ms: steady time of its last
    // video frame, 0 when none has come.
    Verdict Check(int64_t now_ms, bool playing, int64_t last_frame_ms);

    bool stale() const { return stale_; }
    // Steady time of the last frame seen while bound; 0 when none came since Bind.
    int64_t last_frame_ms() const { return last_frame_ms_; }

  private:
    bool bound_ = false;
    bool stale_ = false;
    int64_t bound_ms_ = 0;
    int64_t last_frame_ms_ = 0;
    int64_t last_restart_ms_ = 0;
};

}  // namespace vantor::client
