// The reusable buffer of a media reader: a head followed by the frame's data, grown to the
// largest frame the stream has carried so far instead of the largest it may carry. A reader
// for every channel of every device would otherwise hold the channel's whole bound (hundreds
// of kilobytes for video) from its start, even a playback reader that never receives a frame,
// and the allocator keeps touching fresh parts of those blocks as sessions come and go.
//
// Thread: one owner; not shared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace vantor {

class FrameBuffer {
  public:
    static constexpr size_t kFirstBytes = 16 * 1024;

    // limit: the most the buffer will ever be asked to hold (head and the channel's bound).
    explicit FrameBuffer(size_t limit) : limit_(limit) {}

    char* data() { return data_.get(); }
    size_t capacity() const { return capacity_; }

    // Makes room for n bytes (n <= limit), keeping the first `keep` bytes. Grows at least
    // twofold, so a stream whose frames creep up does not copy on every frame. False when n is
    // above the limit or memory ran out (the buffer is then unchanged).
    bool Reserve(size_t n, size_t keep = 0) {
        if (n <= capacity_) {
            return true;
        }
        if (n > limit_) {
            return false;
        }
        const size_t grown = std::min(limit_, std::max({n, kFirstBytes, capacity_ * 2}));
        std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown]);
        if (!bigger) {
            return false;
        }
        if (keep > 0 && data_) {
            std::memcpy(bigger.get(), data_.get(), std::min(keep, capacity_));
        }
        data_ = std::move(bigger);
        capacity_ = grown;
        return true;
    }

  private:
    size_t limit_;
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
};

}  // namespace vantor
