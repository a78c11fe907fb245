// Hostile device behaviour for the clients' robustness tests and the hostile benchmark: a
// device that answers with every length field at its maximum, never ends a chunked body,
// trickles its answers a byte at a time, floods alarms or sends huge and garbage media frames.
// Switched per device from the control socket (`hostile ID MODE [ARG]`).
//
// Every sending loop a mode starts is bounded twice: by kBudget_ms of time and kBudgetBytes of
// data per answer or stream, besides the session's own stop flag. An HTTP answer stays hostile
// to its end even when the mode changes (the client has to give up on it by itself); a P2P
// trickle sends the rest of its answer at once, as the session's other answers wait behind it.
// Thread: any (atomics only); the helpers are pure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace devsim {

class HostileMode {
  public:
    enum class Mode : int {
        kOff = 0,
        kMaxLength,   // every length field at its maximum (heads, texts, Content-Length)
        kChunked,     // HTTP answers are chunked bodies that never end
        kSlowLoris,   // answers go out one byte per ARG ms; HTTP headers never finish
        kAlarmFlood,  // ARG alarms as fast as kFloodPerSecond allows (see AlarmFlood)
        kMedia,       // live streams carry huge, garbage and lying frame heads
    };

    static constexpr int kDefaultTrickle_ms = 50;
    static constexpr int kMaxTrickle_ms = 10000;
    static constexpr int kDefaultFloodAlarms = 5000;
    static constexpr int kMaxFloodAlarms = 200000;
    static constexpr int kFloodPerSecond = 2000;
    static constexpr int64_t kBudget_ms = 120000;
    static constexpr size_t kBudgetBytes = 64u << 20;
    // The largest frame data the clients' stream readers hold (a 512 KiB buffer less the head).
    static constexpr size_t kMaxMediaFrameData = 524288 - 32;

    // ARG: the trickle's milliseconds per byte, the flood's alarm count; 0 takes the default.
    // False for an argument out of range (nothing changes).
    bool set(Mode m, int arg);
    Mode mode() const { return static_cast<Mode>(mode_.load()); }
    bool is(Mode m) const { return mode() == m; }
    int trickle_ms() const { return trickle_ms_.load(); }
    int floodAlarms() const { return floodAlarms_.load(); }

    static bool Parse(const std::string& text, Mode* m);
    static const char* Name(Mode m);

    // A key/value text padded with filler pairs to exactly `bytes` bytes (no zero byte).
    static std::string PadText(const std::string& text, size_t bytes);
    // The n-th piece of a hostile media stream: a frame of the largest size a reader could
    // hold filled with noise, a valid head with an unknown kind, a head announcing 4 GiB and a
    // run of bytes that are no frame at all, in turn. Deterministic in n.
    static std::string MediaPiece(uint32_t n, size_t largestFrameData);

  private:
    std::atomic<int> mode_{0};
    std::atomic<int> trickle_ms_{kDefaultTrickle_ms};
    std::atomic<int> floodAlarms_{kDefaultFloodAlarms};
};

// Time and byte budget of one hostile sending loop.
class HostileBudget {
  public:
    HostileBudget();
    // False once the loop has used its time or would pass its bytes.
    bool spend(size_t bytes);
    bool timeLeft() const;

  private:
    int64_t end_ms_;
    size_t bytesLeft_;
};

}  // namespace devsim
