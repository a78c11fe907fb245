/*
 * Derives each reconnect pause by doubling from the first delay up to the cap, then applying
 * random jitter.
 */
#include "ReconnectBackoff.h"

#include <algorithm>

namespace vantor::client {

ReconnectBackoff::ReconnectBackoff(uint32_t seed, int64_t first_ms, int64_t max_ms)
    : first_ms_(std::max<int64_t>(first_ms, 1)),
      max_ms_(std::max(max_ms, std::max<int64_t>(first_ms, 1))),
      rng_(seed) {}

int64_t ReconnectBackoff::NominalDelayMs(int attempt) const {
    int64_t d = first_ms_;
    // Stopping at the cap keeps large attempts from overflowing: 1000 doubles to 32000 at attempt
    // 5 and is cut to 30000.
    for (int i = 0; i < attempt && d < max_ms_; ++i) {
        d *= 2;
    }
    return std::min(d, max_ms_);
}

int64_t ReconnectBackoff::NextDelayMs() {
    const int64_t nominal = NominalDelayMs(attempts_);
    if (attempts_ < 1000) {
        ++attempts_;
    }
    std::uniform_int_distribution<int> spread(-kJitterPercent, kJitterPercent);
    // Jitter follows the cap, so a nominal 30000 yields 22500 to 37500.
    return std::max<int64_t>(1, nominal + nominal * spread(rng_) / 100);
}

}  // namespace vantor::client
