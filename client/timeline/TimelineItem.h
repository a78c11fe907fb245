// One thing drawn on the timeline: a recording (a bar from its start for its length) or a
// mark (an alarm or a photo, at one moment).
//
// Thread: a plain value; no sharing rules of its own.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::client {

enum class TimelineKind : int32_t { kRecording = 0, kAlarm, kPhoto };

struct TimelineItem {
    TimelineKind kind = TimelineKind::kRecording;
    int64_t start_ms = 0;   // wall clock, ms since 1970
    int64_t length_ms = 0;  // recordings; 0 for marks
    // Where it came from, for playing or showing it: the device's file name (or the local
    // file's path when local), what the device listed with it, the alarm code of an alarm.
    std::string name;
    bool local = false;  // a file in the client's own folders
    uint32_t size_bytes = 0;
    int32_t channel = 0;
    int32_t partition = 0;
    int32_t alarm_code = 0;

    int64_t end_ms() const { return start_ms + length_ms; }
};

}  // namespace vantor::client
