// When to try a lost device again: bounded, jittered exponential back-off.
//
// A fleet that loses its network at once must not come back as one synchronised burst, and a
// device that stays away must not be hammered: each failed attempt doubles the pause up to a
// cap, and every pause is spread by +-25 % so devices drift apart.
//
// Thread: owned by one device object and used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <random>

namespace vantor::client {

class ReconnectBackoff {
  public:
    static constexpr int64_t kFirstDelayMs = 1000;
    static constexpr int64_t kMaxDelayMs = 30000;
    static constexpr int kJitterPercent = 25;

    explicit ReconnectBackoff(uint32_t seed = std::random_device{}(),
                              int64_t first_ms = kFirstDelayMs, int64_t max_ms = kMaxDelayMs);

    // The pause before the next attempt, and counts that attempt.
    int64_t NextDelayMs();
    // The device came back: the next loss starts again from the first pause.
    void Reset() { attempts_ = 0; }
    int attempts() const { return attempts_; }
    // The pause before jitter for attempt n (0-based): first * 2^n, at most the cap.
    int64_t NominalDelayMs(int attempt) const;

  private:
    int64_t first_ms_;
    int64_t max_ms_;
    int attempts_ = 0;
    std::minstd_rand rng_;
};

}  // namespace vantor::client
