/*
 * Producers add frames with push() or pushWait() and a consumer takes them with pop(); bytes_
 * follows each change, so fullLocked() can judge both bounds without walking the deque. The Locked
 * helpers take no lock themselves, so their callers must hold it. Closing stops intake but leaves
 * queued frames for pop() to drain.
 */
#include "FrameQueue.h"

#include <chrono>
#include "platform/sync/LockGuard.h"

namespace tarsil {

FrameQueue::FrameQueue(size_t maxFrames, size_t maxBytes)
    : maxFrames_(maxFrames), maxBytes_(maxBytes) {}

// With maxBytes_ 100 and 90 bytes queued, a 10-byte frame still fits and an 11-byte one does not.
bool FrameQueue::fullLocked(size_t extraBytes) const {
    return frames_.size() >= maxFrames_ || bytes_ + extraBytes > maxBytes_;
}

void FrameQueue::purgeVideoLocked() {
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (it->isVideo()) {
            bytes_ -= it->payload;
            ++dropped_;
            it = frames_.erase(it);
        } else {
            ++it;
        }
    }
}

bool FrameQueue::push(MediaFrame&& frame) {
    vantor::LockGuard guard(lock_);
    if (closed_) {
        ++dropped_;
        return false;
    }
    if (frame.isVideo()) {
        if (fullLocked(frame.payload)) {
            purgeVideoLocked();
            // Inter frames may refer to the purged ones and could not be decoded, so even the
            // frame at hand is refused unless it is a key.
            needKey_ = true;
        }
        if (needKey_ && !frame.key) {
            ++dropped_;
            return false;
        }
        if (fullLocked(frame.payload)) {  // audio alone fills it, or one huge frame
            ++dropped_;
            return false;
        }
        needKey_ = false;
    } else if (fullLocked(frame.payload)) {
        ++dropped_;
        return false;
    }
    bytes_ += frame.payload;
    frames_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
}

bool FrameQueue::pushWait(MediaFrame&& frame) {
    vantor::LockGuard guard(lock_);
    const uint64_t generation = generation_;
    // The generation tells a clear() from ordinary room: a frame that was waiting predates it and
    // must not enter the emptied queue. An empty queue admits even a frame above maxBytes_, which
    // would otherwise wait forever.
    changed_.wait(guard, [&] {
        return closed_ || generation_ != generation || !fullLocked(frame.payload) ||
               frames_.empty();
    });
    if (closed_ || generation_ != generation) {
        return false;
    }
    if (frame.isVideo()) {
        needKey_ = false;
    }
    bytes_ += frame.payload;
    frames_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
}

bool FrameQueue::pop(MediaFrame& out, int timeout_ms) {
    vantor::LockGuard guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                           [&] { return closed_ || !frames_.empty(); })) {
        return false;
    }
    if (frames_.empty()) {
        return false;
    }
    out = std::move(frames_.front());
    frames_.pop_front();
    bytes_ -= out.payload;
    changed_.notify_all();
    return true;
}

void FrameQueue::clear() {
    vantor::LockGuard guard(lock_);
    frames_.clear();
    bytes_ = 0;
    needKey_ = true;
    ++generation_;
    changed_.notify_all();
}

bool FrameQueue::waitClosed(int timeout_ms) {
    std::unique_lock<vantor::CriticalLock> guard(lock_);
    return closing_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] { return closed_; });
}

void FrameQueue::close() {
    vantor::LockGuard guard(lock_);
    closed_ = true;
    changed_.notify_all();
    closing_.notify_all();
}

void FrameQueue::reopen() {
    vantor::LockGuard guard(lock_);
    // Queued frames and needKey_ stay as they were; a fresh start needs clear() too, as in
    // LocalRecorder::start().
    closed_ = false;
}

size_t FrameQueue::size() {
    vantor::LockGuard guard(lock_);
    return frames_.size();
}

uint64_t FrameQueue::dropped() {
    vantor::LockGuard guard(lock_);
    return dropped_;
}

}  // namespace tarsil
