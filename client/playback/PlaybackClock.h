// How far a device recording has played, in time. The device sends the file's frames (each
// with its media time stamp) and lists only its size in bytes, so the time played is the
// stamp of the latest picture less that of the first, and the length is estimated from the
// share of the bytes that time took.
//
// Thread: user-interface thread (fed from the dialog's posted frames).
#pragma once

#include <cstdint>

namespace vantor::client {

class PlaybackClock {
  public:
    // Estimates wait for this much media time, so the first frames do not give wild lengths.
    static constexpr int64_t kMinSpanMs = 500;

    // A new recording of size_bytes (0: unknown).
    void Reset(uint32_t size_bytes);
    // A picture frame with media time stamp media_ms, `position` bytes into the file (after
    // it). Frames without a stamp (0) tell nothing.
    void OnFrame(uint64_t media_ms, uint32_t position);
    // Milliseconds from the recording's first picture to the latest; -1 before any.
    int64_t ElapsedMs() const;
    // Milliseconds at byte `position` and the recording's whole length, at the rate seen so
    // far; -1 while too little has played to tell (or the size is unknown).
    int64_t AtMs(uint32_t position) const;
    int64_t LengthMs() const { return AtMs(size_); }

  private:
    uint32_t size_ = 0;
    uint64_t first_ms_ = 0;
    uint64_t last_ms_ = 0;
    uint32_t last_position_ = 0;
};

}  // namespace vantor::client
