/*
 * Walks a stream buffer head by head, passes each whole frame to a callback and reports how many
 * bytes were used. With the buffered class, Ensure must succeed first, then the caller receives
 * into space() and calls Commit. Commit adds the bytes to fill_, cuts frames and moves the
 * unfinished rest to offset 0.
 */
#include "MediaStreamFramer.h"

#include <cstring>
#include <new>

#include "DebugOut.h"
#include "MediaFrameHead.h"

namespace vantor {

// Because the largest frame just fits, the rest kept after a good Commit is always shorter than
// the buffer, so the next receive has room.
static_assert(BufferedStreamFramer::kStreamMaxData + kMediaFrameHeadBytes ==
                  BufferedStreamFramer::kStreamBufferBytes,
              "the largest frame fills the buffer exactly");

MediaStreamFramer::Result MediaStreamFramer::Cut(const char* buf, size_t fill, uint32_t maxData,
                                                 size_t* consumed, const FrameFn& onFrame) {
    size_t at = 0;
    *consumed = 0;
    while (fill - at >= kMediaFrameHeadBytes) {
        MediaFrameHead head;
        memcpy(&head, buf + at, sizeof(head));
        if (head.magic != kMediaFrameMagic || head.dataLen > maxData) {
            DebugOut("media stream frame invalid (magic 0x%x, length %u), closed\n", head.magic,
                     head.dataLen);
            *consumed = at;
            return Result::kBad;
        }
        // The bound on dataLen was checked first. A dataLen of 100 needs 132 bytes; with 131 held
        // the loop ends and the frame waits for the next receive.
        size_t frameBytes = kMediaFrameHeadBytes + head.dataLen;
        if (fill - at < frameBytes) {
            break;
        }
        bool more = onFrame(buf + at, static_cast<int>(frameBytes));
        at += frameBytes;
        if (!more) {
            break;
        }
    }
    *consumed = at;
    return Result::kOk;
}

bool BufferedStreamFramer::Ensure() {
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) char[kStreamBufferBytes]);
    }
    return buffer_ != nullptr;
}

bool BufferedStreamFramer::Commit(size_t n, const Deliver& deliver) {
    if (!buffer_ || n > spaceBytes()) {
        return false;
    }
    fill_ += n;
    size_t at = 0;
    MediaStreamFramer::Result r = MediaStreamFramer::Cut(buffer_.get(), fill_, kStreamMaxData, &at,
                                                         [&deliver](const char* frame, int length) {
                                                             if (deliver) {
                                                                 deliver(frame, length);
                                                             }
                                                             return true;
                                                         });
    // Frames ahead of the bad head are already delivered and fill_ keeps its value, so Reset is
    // needed before the buffer serves a new connection.
    if (r == MediaStreamFramer::Result::kBad) {
        return false;
    }
    if (at > 0) {
        std::memmove(buffer_.get(), buffer_.get() + at, fill_ - at);
        fill_ -= at;
    }
    return true;
}

}  // namespace vantor
