// Cuts media frames (32-byte head + data) off the front of a TCP stream, for the camera and
// the recorder sessions alike.
//
// Bytes are untrusted: a head with the wrong magic, or one announcing more data than the
// caller's bound (which keeps every frame inside its receive buffer), makes the stream
// unusable and the caller closes the connection.
//
// Cut is stateless and works on the caller's buffer. BufferedStreamFramer owns a fixed receive
// buffer of kStreamBufferBytes and moves the unfinished rest to its front after each receive.
// Thread: Cut any; a BufferedStreamFramer belongs to its connection's reader thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantor {

class MediaStreamFramer {
  public:
    enum class Result { kOk, kBad };
    // Called with each whole frame (head and data, inside the caller's buffer); returning false
    // stops cutting after that frame.
    using FrameFn = std::function<bool(const char* frame, int length)>;

    // Delivers every whole frame of buf[0, fill) in order and sets *consumed to the bytes they
    // took; the caller moves the rest to the front. maxData bounds a frame's data length.
    static Result Cut(const char* buf, size_t fill, uint32_t maxData, size_t* consumed,
                      const FrameFn& onFrame);
};

class BufferedStreamFramer {
  public:
    static constexpr size_t kStreamBufferBytes = 512 * 1024;
    // A frame's data must leave room for its head in the buffer.
    static constexpr uint32_t kStreamMaxData = kStreamBufferBytes - 32;

    using Deliver = std::function<void(const char* frame, int length)>;

    // Allocates the buffer on first use (kept afterwards). false when that fails.
    bool Ensure();
    bool valid() const { return buffer_ != nullptr; }

    // Free space at the end of the buffer for the next receive.
    char* space() { return buffer_.get() + fill_; }
    size_t spaceBytes() const { return kStreamBufferBytes - fill_; }
    // Takes n received bytes and delivers every whole frame now held. false when the stream
    // is broken (bad magic, frame larger than the buffer).
    bool Commit(size_t n, const Deliver& deliver);
    size_t fill() const { return fill_; }
    void Reset() { fill_ = 0; }

  private:
    std::unique_ptr<char[]> buffer_;
    size_t fill_ = 0;
};

}  // namespace vantor
