// Live video of an RTSP source through libavformat: one thread opens the URL (RTP over the RTSP
// TCP connection by default, UDP as an option), reads H.264 or H.265 access units and hands each
// one on as a player frame (the 32-byte media head, then Annex B data; a key frame carries the
// parameter sets in front, so a decoder can start on any of them; nothing before the first key
// frame is handed on).
//
// A source that stops sending for stall_ms, or never opens within open_ms, or sends something
// that is not H.264/H.265 video ends the run: the end callback says why. Every blocking read is
// cut by libavformat's interrupt callback, so stop() returns within a few milliseconds of the
// library noticing and the network never holds the caller.
//
// Thread: start/stop/destroy from one owner thread; the frame and end callbacks run on the
// reader's thread (the end callback once, not after stop()). Ownership: owns its thread; the
// frame buffer is valid during the callback only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace vantor::client {

class RtspReader {
  public:
    struct Options {
        std::string url;  // rtsp://[user:password@]host[:port]/path
        bool tcp = true;
        int open_ms = 8000;
        int stall_ms = 6000;
    };
    using FrameSink = std::function<void(const char* frame, int length)>;
    using EndSink = std::function<void(const std::string& why)>;

    RtspReader(Options options, FrameSink frames, EndSink end);
    ~RtspReader();
    RtspReader(const RtspReader&) = delete;
    RtspReader& operator=(const RtspReader&) = delete;

    void start();
    // Asks the thread to end without waiting (the next blocking read returns).
    void requestStop() { stop_ = true; }
    // Asks and waits; no callback runs after it returns.
    void stop();

    // Video access units handed on, and the picture size of the stream (0 before it opened).
    uint64_t frames() const { return frames_.load(); }
    int width() const { return width_.load(); }
    int height() const { return height_.load(); }

    // The URL with user and password put in as userinfo (percent-encoded); a URL that already
    // names a user is kept as it is.
    static std::string WithCredentials(const std::string& url, const std::string& user,
                                       const std::string& password);

  private:
    void run();
    static int Interrupt(void* self);

    Options options_;
    FrameSink frames_sink_;
    EndSink end_sink_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> deadline_ms_{0};  // steady clock; the current read's limit
    std::atomic<uint64_t> frames_{0};
    std::atomic<int> width_{0}, height_{0};
    std::thread thread_;
};

}  // namespace vantor::client
