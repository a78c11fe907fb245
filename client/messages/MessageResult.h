// What the message view lists: files found in the local folders and recordings reported by
// the device, and the date range a search covers.
//
// Thread: plain values; no sharing rules of their own.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::client {

// Kinds of a result. The numbers are those the type column has always been keyed by; an
// alarm photo's kind says which alarm it shows.
enum class ResultKind : int32_t {
    kSnapshot = 2,
    kDeviceRecording = 4,
    kLocalRecording = 5,
    kAlarmPhoto = 13,
};

// What the user asked to see.
enum class SearchScope : int32_t { kAll = 0, kAlarmPhotos, kSnapshots, kRecordings };

struct CalendarDate {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31

    // YYYYMMDD as a number, for comparisons with folder names.
    int Key() const { return year * 10000 + month * 100 + day; }
    bool operator==(const CalendarDate&) const = default;
};

// Whole days: from 00:00:00 of the first to 23:59:59 of the last.
struct DateRange {
    CalendarDate first;
    CalendarDate last;
    bool Contains(int yyyymmdd) const { return yyyymmdd >= first.Key() && yyyymmdd <= last.Key(); }
};

// A picture or recording in the local folders.
struct LocalResult {
    static constexpr size_t kFileNameMaxBytes = 127;
    std::string path;  // full path, as the file system takes it
    ResultKind kind = ResultKind::kSnapshot;
    int alarm_code = 0;     // alarm photos only
    std::string file_name;  // at most kFileNameMaxBytes
    std::string date;       // "YYYYMMDD" from the file name
    std::string time;       // "hhmmss" from the file name
    int milliseconds = 0;   // from the file name, where it has them
    int copy = 0;           // the same-name counter ("_1", "_2", ...), 0 for the first
};

// A recording stored on the device (camera memory card or recorder disk).
struct DeviceRecording {
    static constexpr size_t kNameMaxBytes = 255;
    std::string name;       // the device's file name, at most kNameMaxBytes
    int64_t time_s = 0;     // start, seconds since 1970
    int32_t size = 0;       // as the device reports it
    int32_t channel = 0;    // recorder channel; 0 for cameras
    int32_t partition = 0;  // recorder disk partition; 0 for cameras
    // The two numbers the download program is handed with the name (time and size fields).
    int32_t raw_time = 0;
    int32_t raw_size = 0;
};

}  // namespace vantor::client
