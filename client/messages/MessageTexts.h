// Entries of the message view's texts: DevMessageContent for captions, headers and the
// type of each result; DevClientText (ClientTexts.h) for accessible names and errors.
// The type of a result has an entry of its own, apart from the scope buttons' labels.
#pragma once

#include "MessageResult.h"

namespace vantor::client {

inline constexpr int kMsgTitle = 0;
inline constexpr int kMsgSearch = 1;
inline constexpr int kMsgColumnDate = 3;
inline constexpr int kMsgColumnTime = 4;
inline constexpr int kMsgColumnType = 5;
inline constexpr int kMsgColumnFile = 6;
inline constexpr int kMsgHeader = 9;             // "%1 (%2): %3 results": device, state, count
inline constexpr int kMsgScopeFirst = 12;        // all, alarm photos, snapshots, recordings
inline constexpr int kMsgGranularityFirst = 16;  // day, week, month, year
inline constexpr int kMsgTypeSnapshot = 20;
inline constexpr int kMsgTypeDeviceRecording = 21;
inline constexpr int kMsgTypeLocalRecording = 22;
inline constexpr int kMsgTypeAlarmInput = 23;   // code 32
inline constexpr int kMsgTypeAlarmMotion = 24;  // code 33
inline constexpr int kMsgTypeAlarmSound = 25;   // code 36
inline constexpr int kMsgTypeAlarmPir = 26;     // code 37
inline constexpr int kMsgTypeAlarmBell = 27;    // code 38
inline constexpr int kMsgTypeAlarmOther = 28;   // codes 39 and 40

// The DevMessageContent entry naming a result's type.
inline int TypeTextEntry(ResultKind kind, int alarm_code) {
    switch (kind) {
        case ResultKind::kSnapshot:
            return kMsgTypeSnapshot;
        case ResultKind::kDeviceRecording:
            return kMsgTypeDeviceRecording;
        case ResultKind::kLocalRecording:
            return kMsgTypeLocalRecording;
        case ResultKind::kAlarmPhoto:
            break;
    }
    switch (alarm_code) {
        case 32:
            return kMsgTypeAlarmInput;
        case 33:
            return kMsgTypeAlarmMotion;
        case 36:
            return kMsgTypeAlarmSound;
        case 37:
            return kMsgTypeAlarmPir;
        case 38:
            return kMsgTypeAlarmBell;
        default:
            return kMsgTypeAlarmOther;
    }
}

}  // namespace vantor::client
