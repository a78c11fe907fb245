/*
 * Sorts a device's numeric alarm code into an event kind, and derives from the kind what the
 * client shows, plays and stores. The lookups lean on the numbering of EventKind: the alarm kinds
 * come first, and the words and text entries follow the same order.
 */
#include "AlarmKinds.h"

#include <cstring>

#include "AlarmTexts.h"

namespace vantor::client {

namespace {

// Indexed by EventKind's value, so the order must match the enum. A word too few would leave a
// null pointer at the end, which FromWord would hand to strcmp.
constexpr const char* kWords[kEventKindCount] = {
    "motion", "input", "sound", "pir", "bell", "alarm", "lost", "back", "rec", "recfail", "full"};

}  // namespace

EventKind AlarmKinds::FromAlarmCode(int code) {
    switch (code) {
        case 32:
            return EventKind::kInput;
        case 33:
            return EventKind::kMotion;
        case 36:
            return EventKind::kSound;
        case 37:
            return EventKind::kPir;
        case 38:
            return EventKind::kBell;
        default:
            return EventKind::kOtherAlarm;
    }
}

bool AlarmKinds::IsAlarm(EventKind kind) {
    return static_cast<int>(kind) <= static_cast<int>(EventKind::kOtherAlarm);
}

int AlarmKinds::TextEntry(EventKind kind) {
    return kAlarmTextKindFirst + static_cast<int>(kind);
}

uint32_t AlarmKinds::MarkColour(EventKind kind) {
    switch (kind) {
        case EventKind::kBell:
            return 0x2F80ED;  // a caller, not a threat: blue
        case EventKind::kPir:
        case EventKind::kMotion:
            return 0xE53935;
        case EventKind::kSound:
        case EventKind::kInput:
            return 0xFB8C00;
        default:
            return 0xD81B60;
    }
}

int AlarmKinds::SoundIndex(EventKind kind) {
    if (kind == EventKind::kBell) {
        return 1;
    }
    // Alarms other than the bell share chime 0; kConnectionLost (6) lies past kOtherAlarm (5), so
    // it gets -1.
    return IsAlarm(kind) ? 0 : -1;
}

const char* AlarmKinds::Word(EventKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 0 && k < kEventKindCount ? kWords[k] : "alarm";
}

bool AlarmKinds::FromWord(const char* word, EventKind* kind) {
    for (int k = 0; k < kEventKindCount; ++k) {
        if (std::strcmp(word, kWords[k]) == 0) {
            *kind = static_cast<EventKind>(k);
            return true;
        }
    }
    return false;
}

}  // namespace vantor::client
