// One clock for up to four recordings played side by side from the same wall-clock moment.
// Each stream maps its frames' media stamps to wall-clock time by an anchor (a media stamp and
// the wall-clock moment it shows, usually its first frame and the recording's listed start
// plus the offset played from); a frame is due when the common clock reaches its wall-clock
// time. The clock runs at a speed (a quarter to eight times), pauses, steps and seeks.
//
// Skew: when a stream presents a frame, the frame's wall-clock time less the clock's reading
// is that stream's skew (positive: ahead). Decide holds frames that are early and drops every
// frame late by more than kSkewBoundMs; after a drop it drops the pictures that depend on the
// dropped one as well, up to the next key frame that is on time. So every picture shown is
// within the bound, and a stream that cannot keep up (a device that sends at one speed only, a
// slow link) skips ahead at key frames instead of drifting or showing broken pictures; the
// caller asks such a device for a later position (SyncStream). The worst skew
// since the last seek is kept per stream for the report.
//
// Thread: one thread (the caller's; the playback dialog's user-interface thread). Times are
// passed in (a monotonic clock in ms), so the rules are tested without waiting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vantor::client {

class SyncClock {
  public:
    static constexpr int kMaxStreams = 4;
    static constexpr int64_t kSkewBoundMs = 100;
    static constexpr double kMinSpeed = 0.25;
    static constexpr double kMaxSpeed = 8.0;
    // How long Decide asks a frame to wait while the clock is paused.
    static constexpr int64_t kPausedPollMs = 50;

    // The clock reads wall_ms at monotonic time now_ms, running (at the speed set) and with
    // every stream's anchor and skews forgotten.
    void Start(int64_t wall_ms, int64_t now_ms);
    int64_t Now(int64_t now_ms) const;

    void Pause(int64_t now_ms);
    void Resume(int64_t now_ms);
    bool paused() const { return paused_; }
    // Clamped to kMinSpeed .. kMaxSpeed; the reading does not jump.
    void SetSpeed(double speed, int64_t now_ms);
    double speed() const { return speed_; }
    // Moves the reading by delta_ms (a step while paused; anchors stay).
    void Step(int64_t delta_ms, int64_t now_ms);
    // A new moment: like Start but keeps the pause and the speed.
    void Seek(int64_t wall_ms, int64_t now_ms);

    // The wall-clock moment media stamp media_ms of the stream shows.
    void Anchor(int stream, uint64_t media_ms, int64_t wall_ms);
    bool anchored(int stream) const;
    // The stream's next frame anchors afresh (a new position with stamps of its own).
    void Unanchor(int stream);
    // Wall-clock time of a stamp; nothing before the stream is anchored.
    std::optional<int64_t> WallOf(int stream, uint64_t media_ms) const;

    enum class Action { kPresent, kWait, kDrop };
    // What to do with a frame now; for kWait *wait_ms says for how long (monotonic ms).
    Action Decide(int stream, uint64_t media_ms, bool key_frame, int64_t now_ms, int64_t* wait_ms);
    // A frame was shown: records the stream's skew.
    void Presented(int stream, uint64_t media_ms, int64_t now_ms);

    struct Skew {
        bool measured = false;
        int64_t last_ms = 0;
        int64_t worst_ms = 0;  // largest |skew| since the last Start or Seek
        int64_t frames = 0;
        int64_t dropped = 0;
    };
    const Skew& skew(int stream) const;
    // "sync skew ms: 0=+3/12/250/0 1=-8/40/245/6 2=- 3=- worst=40": per stream the last and the
    // worst skew, the frames shown and dropped; - for a stream not measured.
    std::string Report() const;
    // The worst |skew| over the measured streams; -1 when none was measured.
    int64_t WorstMs() const;

  private:
    struct Stream {
        bool anchored = false;
        uint64_t media_ms = 0;
        int64_t wall_ms = 0;
        bool skipping = false;  // late: dropping up to the next key frame
        Skew skew;
    };
    static bool Valid(int stream) { return stream >= 0 && stream < kMaxStreams; }

    int64_t base_wall_ms_ = 0;  // reading at base_now_ms_
    int64_t base_now_ms_ = 0;
    double speed_ = 1.0;
    bool paused_ = false;
    std::array<Stream, kMaxStreams> streams_{};
};

}  // namespace vantor::client
