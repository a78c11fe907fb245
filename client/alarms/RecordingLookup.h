// Where a local recording that started at a given time went. The player names a recording
// root/RecordFiles/YYYYMMDD/DEVICEID/YYYYMMDD_hhmmss[_n].avi (local time) after the first key
// frame it writes, which comes a moment after the start was asked for; the feed keeps the
// name the start time gives and looks for the file that really holds the recording when the
// user opens the entry.
//
// Thread: any; plain functions over the file system.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::client {

class RecordingLookup {
  public:
    // How long after the start the first file of the recording may have been named.
    static constexpr int kWindowS = 120;

    // The file a recording started at time_ms (wall clock) would have if its first key frame
    // came at once; "" for an empty root or device ID.
    static std::string Expected(const std::string& root, const std::string& device_id,
                                int64_t time_ms);
    // The recording file for an expected name: the name itself when it exists, else the
    // earliest .avi of that device named from two seconds before it to window_s after it (in
    // its day's folder or, across midnight, the next day's). "" when there is none.
    static std::string Find(const std::string& expected, int window_s = kWindowS);
};

}  // namespace vantor::client
