// The week schedule of the storage and alarm pages: 7 days from Sunday, 96 quarter-hour slots
// a day, kept by the devices as three 32-bit words a day (slot n in bit n % 32 of word n / 32).
//
// Thread: any (a plain value).
#pragma once

#include <array>
#include <cstdint>

namespace vantor::client {

class ScheduleWords {
  public:
    static constexpr int kDays = 7;
    static constexpr int kSlotsPerDay = 96;
    static constexpr int kWords = 21;

    ScheduleWords() = default;
    static ScheduleWords FromWords(const int32_t* words);  // kWords words
    void ToWords(int32_t* words) const;

    bool Slot(int day, int slot) const;
    void SetSlot(int day, int slot, bool on);
    // An hour of a day: whether all four of its slots are on, whether any is.
    bool HourFull(int day, int hour) const;
    bool HourAny(int day, int hour) const;
    void SetHour(int day, int hour, bool on);

    bool operator==(const ScheduleWords&) const = default;

  private:
    std::array<uint32_t, kWords> words_{};
};

}  // namespace vantor::client
