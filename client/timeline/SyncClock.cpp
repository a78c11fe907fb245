/*
 * Runs one adjustable playback clock and paces up to kMaxStreams streams against it. The clock is
 * a pair of base times and a speed, and each change of speed or state moves the base so that the
 * position does not jump by accident. Anchor ties a stream's media stamps to wall time; Decide
 * then says whether a frame should wait, be shown or be dropped, and Presented records how far off
 * it was. The caller supplies now_ms throughout, and it must come from the same time source in
 * every call.
 */
#include "SyncClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantor::client {

void SyncClock::Start(int64_t wall_ms, int64_t now_ms) {
    paused_ = false;
    Seek(wall_ms, now_ms);
}

int64_t SyncClock::Now(int64_t now_ms) const {
    if (paused_) {
        return base_wall_ms_;
    }
    // With base 10,000 taken at now 500 and speed 2, a call at now 800 gives 10,600.
    return base_wall_ms_ + std::llround(static_cast<double>(now_ms - base_now_ms_) * speed_);
}

void SyncClock::Pause(int64_t now_ms) {
    if (paused_) {
        return;
    }
    // Now must be read before paused_ is set, since afterwards it would return the old base.
    base_wall_ms_ = Now(now_ms);
    base_now_ms_ = now_ms;
    paused_ = true;
}

void SyncClock::Resume(int64_t now_ms) {
    if (!paused_) {
        return;
    }
    // Only the time base moves, so the time spent paused does not count as playback.
    base_now_ms_ = now_ms;
    paused_ = false;
}

void SyncClock::SetSpeed(double speed, int64_t now_ms) {
    // std::clamp would let NaN through, and every later position would be computed from it.
    if (!std::isfinite(speed)) {
        return;
    }
    // The time played so far is settled at the old speed first; otherwise the new speed would
    // apply to it in retrospect.
    base_wall_ms_ = Now(now_ms);
    base_now_ms_ = now_ms;
    speed_ = std::clamp(speed, kMinSpeed, kMaxSpeed);
}

// Anchors and skew counts survive a step, unlike a Seek, which clears them.
void SyncClock::Step(int64_t delta_ms, int64_t now_ms) {
    base_wall_ms_ = Now(now_ms) + delta_ms;
    base_now_ms_ = now_ms;
}

void SyncClock::Seek(int64_t wall_ms, int64_t now_ms) {
    base_wall_ms_ = wall_ms;
    base_now_ms_ = now_ms;
    streams_.fill(Stream{});
}

void SyncClock::Anchor(int stream, uint64_t media_ms, int64_t wall_ms) {
    if (!Valid(stream)) {
        return;
    }
    Stream& s = streams_[static_cast<size_t>(stream)];
    s.anchored = true;
    s.media_ms = media_ms;
    s.wall_ms = wall_ms;
}

bool SyncClock::anchored(int stream) const {
    return Valid(stream) && streams_[static_cast<size_t>(stream)].anchored;
}

void SyncClock::Unanchor(int stream) {
    if (Valid(stream)) {
        streams_[static_cast<size_t>(stream)].anchored = false;
        streams_[static_cast<size_t>(stream)].skipping = false;
    }
}

std::optional<int64_t> SyncClock::WallOf(int stream, uint64_t media_ms) const {
    if (!anchored(stream)) {
        return std::nullopt;
    }
    const Stream& s = streams_[static_cast<size_t>(stream)];
    // Stamps are unsigned; a stamp before the anchor (a B-frame, a wrap) gives a negative step.
    const int64_t delta = static_cast<int64_t>(media_ms - s.media_ms);
    return s.wall_ms + delta;
}

SyncClock::Action SyncClock::Decide(int stream, uint64_t media_ms, bool key_frame, int64_t now_ms,
                                    int64_t* wait_ms) {
    if (wait_ms != nullptr) {
        *wait_ms = 0;
    }
    const std::optional<int64_t> wall = WallOf(stream, media_ms);
    if (!wall) {
        return Action::kPresent;  // nothing to pace by yet; the caller anchors on it
    }
    Stream& s = streams_[static_cast<size_t>(stream)];
    const int64_t ahead = *wall - Now(now_ms);
    if (ahead > 0) {
        if (wait_ms != nullptr) {
            // A paused clock does not reach the frame by itself: look again a little later.
            *wait_ms = paused_ ? kPausedPollMs : std::llround(static_cast<double>(ahead) / speed_);
        }
        return Action::kWait;
    }
    // Tested before the key frame rule, so a key frame that is itself too late is dropped as well.
    if (-ahead > kSkewBoundMs) {
        s.skipping = true;
        ++s.skew.dropped;
        return Action::kDrop;
    }
    // After a drop, frames that depend on the missing one cannot be decoded properly, so showing
    // resumes at a key frame within the bound.
    if (s.skipping && !key_frame) {
        ++s.skew.dropped;
        return Action::kDrop;
    }
    s.skipping = false;
    return Action::kPresent;
}

void SyncClock::Presented(int stream, uint64_t media_ms, int64_t now_ms) {
    const std::optional<int64_t> wall = WallOf(stream, media_ms);
    if (!wall) {
        return;
    }
    Skew& k = streams_[static_cast<size_t>(stream)].skew;
    // Positive when the frame was shown early, negative when late; worst_ms keeps the largest
    // distance either way.
    k.last_ms = *wall - Now(now_ms);
    k.worst_ms = std::max<int64_t>(k.worst_ms, std::llabs(k.last_ms));
    k.measured = true;
    ++k.frames;
}

const SyncClock::Skew& SyncClock::skew(int stream) const {
    static const Skew kNone;
    return Valid(stream) ? streams_[static_cast<size_t>(stream)].skew : kNone;
}

int64_t SyncClock::WorstMs() const {
    // -1 means that no stream has been measured, as distinct from a perfect 0.
    int64_t worst = -1;
    for (const Stream& s : streams_) {
        if (s.skew.measured) {
            worst = std::max(worst, s.skew.worst_ms);
        }
    }
    return worst;
}

std::string SyncClock::Report() const {
    std::string out = "sync skew ms:";
    char part[64];
    for (int i = 0; i < kMaxStreams; ++i) {
        const Skew& k = streams_[static_cast<size_t>(i)].skew;
        if (k.measured) {
            // Each stream reads index=last/worst/frames/dropped, for example " 0=-12/40/250/3";
            // one with no frame presented reads " 0=-".
            std::snprintf(part, sizeof part, " %d=%+lld/%lld/%lld/%lld", i,
                          static_cast<long long>(k.last_ms), static_cast<long long>(k.worst_ms),
                          static_cast<long long>(k.frames), static_cast<long long>(k.dropped));
        } else {
            std::snprintf(part, sizeof part, " %d=-", i);
        }
        out += part;
    }
    std::snprintf(part, sizeof part, " worst=%lld", static_cast<long long>(WorstMs()));
    out += part;
    return out;
}

}  // namespace vantor::client
