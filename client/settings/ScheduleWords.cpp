/*
 * Packs the week into 21 words of 32 bits and answers by quarter hour or by hour. The hour methods
 * call the slot methods up to four times, so the range checks and the bit arithmetic sit in Slot
 * and SetSlot alone.
 */
#include "ScheduleWords.h"

namespace vantor::client {

ScheduleWords ScheduleWords::FromWords(const int32_t* words) {
    ScheduleWords s;
    for (int i = 0; i < kWords; ++i) {
        s.words_[i] = static_cast<uint32_t>(words[i]);
    }
    return s;
}

void ScheduleWords::ToWords(int32_t* words) const {
    for (int i = 0; i < kWords; ++i) {
        words[i] = static_cast<int32_t>(words_[i]);
    }
}

bool ScheduleWords::Slot(int day, int slot) const {
    if (day < 0 || day >= kDays || slot < 0 || slot >= kSlotsPerDay) {
        return false;
    }
    // Day 1, slot 40 (Monday 10:00) is bit 8 of word 1 * 3 + 1 = 4. Without the range test, slot
    // 96 would land in the next day's first word.
    return (words_[day * 3 + slot / 32] >> (slot % 32)) & 1u;
}

void ScheduleWords::SetSlot(int day, int slot, bool on) {
    if (day < 0 || day >= kDays || slot < 0 || slot >= kSlotsPerDay) {
        return;
    }
    uint32_t& w = words_[day * 3 + slot / 32];
    const uint32_t bit = 1u << (slot % 32);
    w = on ? (w | bit) : (w & ~bit);
}

bool ScheduleWords::HourFull(int day, int hour) const {
    for (int q = 0; q < 4; ++q) {
        if (!Slot(day, hour * 4 + q)) {
            return false;
        }
    }
    return true;
}

bool ScheduleWords::HourAny(int day, int hour) const {
    for (int q = 0; q < 4; ++q) {
        if (Slot(day, hour * 4 + q)) {
            return true;
        }
    }
    return false;
}

void ScheduleWords::SetHour(int day, int hour, bool on) {
    for (int q = 0; q < 4; ++q) {
        SetSlot(day, hour * 4 + q, on);
    }
}

}  // namespace vantor::client
