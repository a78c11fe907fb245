#include "PlaybackClock.h"

namespace vantor::client {

void PlaybackClock::Reset(uint32_t size_bytes) {
    *this = PlaybackClock{};
    size_ = size_bytes;
}

void PlaybackClock::OnFrame(uint64_t media_ms, uint32_t position) {
    if (media_ms == 0) {
        return;
    }
    if (first_ms_ == 0 || media_ms < first_ms_) {
        first_ms_ = media_ms;
    }
    last_ms_ = media_ms;
    last_position_ = position;
}

int64_t PlaybackClock::ElapsedMs() const {
    return first_ms_ == 0 ? -1 : static_cast<int64_t>(last_ms_ - first_ms_);
}

int64_t PlaybackClock::AtMs(uint32_t position) const {
    const int64_t span = ElapsedMs();
    if (span < kMinSpanMs || last_position_ == 0 || size_ == 0) {
        return -1;
    }
    // Bytes and time in proportion; 32-bit positions times a span in ms stay inside 64 bits.
    return static_cast<int64_t>(uint64_t{position} * static_cast<uint64_t>(span) / last_position_);
}

}  // namespace vantor::client
