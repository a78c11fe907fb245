/*
 * Keeps the switched-on faults in atomics that session threads poll without a lock. Stalls are
 * deadlines on the steady clock, so they expire by themselves, while malformed output and playback
 * holds are consumed by the first caller that matches.
 */
#include "DeviceFaults.h"

#include <algorithm>
#include <chrono>

namespace devsim {

int64_t SteadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DeviceFaults::stall(int channel, int duration_ms) {
    if (channel < 0 || channel >= kChannels) {
        return;
    }
    duration_ms = std::clamp(duration_ms, 0, kMaxStall_ms);
    // A stored 0 ends the stall at once, because stalled() needs a deadline later than now.
    stallUntil_ms_[channel].store(duration_ms == 0 ? 0 : SteadyMillis() + duration_ms);
}

bool DeviceFaults::stalled(int channel) const {
    if (channel < 0 || channel >= kChannels) {
        return false;
    }
    return stallUntil_ms_[channel].load() > SteadyMillis();
}

bool DeviceFaults::holdPlayback(int64_t offset) {
    int64_t at = holdAt_.load();
    // The exchange lets just one of several concurrent playbacks win, and fails if the hold was
    // re-armed since the load. With a hold at 5000, offset 4999 passes and 5000 triggers it.
    if (at < 0 || offset < at || !holdAt_.compare_exchange_strong(at, -1)) {
        return false;
    }
    stall(kPlaybackChannel, kMaxStall_ms);
    ++holds_;
    return true;
}

void DeviceFaults::setAnswerDelay(int delay_ms) {
    delay_ms_.store(std::clamp(delay_ms, 0, kMaxDelay_ms));
}

bool DeviceFaults::take(Malformed m) {
    int expected = static_cast<int>(m);
    // A mismatch leaves another armed kind in place for the code that asks for it.
    return malformed_.compare_exchange_strong(expected, 0);
}

bool DeviceFaults::Parse(const std::string& text, Malformed* m) {
    static const struct {
        const char* name;
        Malformed m;
    } kNames[] = {{"none", Malformed::kNone},
                  {"badstart", Malformed::kBadStartCode},
                  {"truncated", Malformed::kTruncated},
                  {"garbage", Malformed::kGarbage},
                  {"badmagic", Malformed::kBadMagic},
                  {"oversize", Malformed::kOversize},
                  {"shortalarm", Malformed::kShortAlarm}};
    for (const auto& n : kNames) {
        if (text == n.name) {
            *m = n.m;
            return true;
        }
    }
    return false;
}

}  // namespace devsim
