// One entry of the event feed: what happened to which device, and when.
//
// Thread: a plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::client {

enum class EventKind : int {
    kMotion = 0,
    kInput,
    kSound,
    kPir,
    kBell,
    kOtherAlarm,
    kConnectionLost,
    kConnectionBack,
    kRecordingStarted,
    kRecordingFailed,
    kDiskFull,
};
inline constexpr int kEventKindCount = 11;

struct DeviceEvent {
    int64_t time_ms = 0;  // wall clock, milliseconds since 1970 (UTC)
    EventKind kind = EventKind::kMotion;
    int alarm_code = 0;       // the device's code for alarms, 0 for other events
    std::string device_id;    // UTF-8
    std::string device_name;  // UTF-8, as named when it happened
    // An alarm's photo, or for "recording started" the recording's file as its start time
    // names it (RecordingLookup); "" none yet, or none at all.
    std::string photo_path;
    int count = 1;  // alarms of one run folded into this entry
};

}  // namespace vantor::client
