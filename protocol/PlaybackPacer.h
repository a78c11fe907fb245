// Pacing of playback frames to their time stamps, so that a recording arrives at about real
// speed. The playback reader hands each frame here after delivering it and waits for the
// answer. One rule for both device libraries; only what the frame kinds mean differs.
//
// Time stamps: a frame whose sequence number follows the previous paced frame's pauses by the
// time-stamp difference (within the same second or across one second boundary); the first
// frame, and any frame after a gap, pauses kDefaultPause_ms. Time stamps going backwards or
// jumping far would give a negative or huge pause: it is clamped to [0, kMaxPause_ms] (one
// second, the largest step a device at one frame per second needs). A zero pause still counts
// as a paced predecessor, so two frames with the same time stamp do not reset the rhythm.
//
// Kinds: cameras send audio (kind 6) and the end of the recording (kind 16) in the playback
// stream; neither is paced (0) nor changes the state. Recorders end a recording with kind 6:
// that frame pauses kEndPause_ms, and no later frame is paced (-1) until Restart (the next
// playback control).
//
// Downloads: a playback asked as a download (SetUnpaced) is not paced at all, so it is
// limited by the link and not by the recording's length.
//
// Thread: Next on the playback reader; Restart, SetUnpaced and ended from any thread (atomic
// flags).
#pragma once

#include <atomic>
#include <cstdint>

namespace vantor {

class PlaybackPacer {
  public:
    enum class KindRule { kCamera, kRecorder };

    static constexpr int kDefaultPause_ms = 40;
    static constexpr int kMaxPause_ms = 1000;
    static constexpr int kEndPause_ms = 125;

    explicit PlaybackPacer(KindRule rule) : rule_(rule) {}

    // The pause in ms to wait after this frame; 0 or -1: none.
    int Next(uint8_t kind, uint32_t seconds, uint16_t milliseconds, uint32_t sequence);
    void Restart() { ended_ = false; }
    void SetUnpaced(bool unpaced) { unpaced_ = unpaced; }
    bool ended() const { return ended_.load(); }

  private:
    const KindRule rule_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> unpaced_{false};
    // playback reader only
    bool havePrevious_ = false;
    uint32_t lastSeconds_ = 0;
    uint16_t lastMilliseconds_ = 0;
    uint32_t lastSequence_ = 0;
};

}  // namespace vantor
