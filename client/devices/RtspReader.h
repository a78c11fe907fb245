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
//
// Audio: a G.711 or AAC track beside the video is decoded and handed on in the same frame sink
// as G.711 A-law frames (kind kFrameCameraAudio, 8000 Hz mono, 40 ms each), which the player
// plays while its sound is open and the local recorder keeps. A track of another codec is left
// out; a source without audio hands on video only.
//
// UDP: with tcp false the RTP comes over UDP. A network that drops it (a firewall, NAT) gives an
// open session and no packets: when no video arrives within udp_wait_ms the reader opens the
// source again over TCP, tells the note callback why, and goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace vantor::client {

class RtspReader {
  public:
    struct Options {
        Options() = default;
        Options(std::string u, bool t, int open, int stall)
            : url(std::move(u)), tcp(t), open_ms(open), stall_ms(stall) {}

        std::string url;  // rtsp://[user:password@]host[:port]/path
        bool tcp = true;
        int open_ms = 8000;
        int stall_ms = 6000;
        bool audio = true;
        int udp_wait_ms = 4000;
        // On the reader's thread: a change the row should show (the UDP fall-back).
        std::function<void(const std::string&)> note;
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
    // Audio frames handed on; whether the session fell back from UDP to TCP.
    uint64_t audioFrames() const { return audio_frames_.load(); }
    bool fellBackToTcp() const { return fell_back_.load(); }
    int width() const { return width_.load(); }
    int height() const { return height_.load(); }

    // The URL with user and password put in as userinfo (percent-encoded); a URL that already
    // names a user is kept as it is.
    static std::string WithCredentials(const std::string& url, const std::string& user,
                                       const std::string& password);

  private:
    void run();
    // One session over the given transport; true when UDP was asked and no video came within
    // udp_wait_ms (the caller retries over TCP), why the reason it ended otherwise.
    bool runOnce(bool tcp, std::string* why);
    static int Interrupt(void* self);

    Options options_;
    FrameSink frames_sink_;
    EndSink end_sink_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> deadline_ms_{0};  // steady clock; the current read's limit
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> audio_frames_{0};
    std::atomic<bool> fell_back_{false};
    std::atomic<int> width_{0}, height_{0};
    std::thread thread_;
};

}  // namespace vantor::client
