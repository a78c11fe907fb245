// The alarm sounds, synthesized rather than shipped: a short two-tone alert for alarms and a
// "ding-dong" for a bell press, as 8 kHz mono A-law, the form the player's sound output takes.
//
// Thread: any (no state).
#pragma once

#include <cstdint>
#include <vector>

namespace vantor::client {

class AlarmChime {
  public:
    static constexpr int kRate = 8000;
    static constexpr int kAlarm = 0;
    static constexpr int kBell = 1;

    // 16-bit samples of chime index (kAlarm, kBell; anything else is silence, empty).
    static std::vector<int16_t> Samples(int index);
    // The same, A-law coded.
    static std::vector<uint8_t> ALaw(int index);
    static int DurationMs(int index);
};

}  // namespace vantor::client
