#include "PlaybackProgress.h"

namespace vantor::client {

void PlaybackProgress::Start(uint32_t size_bytes, uint32_t offset, uint8_t end_kind) {
    size_ = size_bytes;
    end_kind_ = end_kind;
    received_ = offset;
    ended_ = false;
}

bool PlaybackProgress::OnFrame(uint8_t kind, uint32_t frame_bytes) {
    if (ended_) {
        return false;
    }
    if (kind == end_kind_) {
        ended_ = true;
        return true;
    }
    // Saturating: a device that sends more than it listed does not wrap the count around.
    received_ = frame_bytes > UINT32_MAX - received_ ? UINT32_MAX : received_ + frame_bytes;
    if (size_ > 0 && received_ >= size_) {
        ended_ = true;
    }
    return ended_;
}

}  // namespace vantor::client
