// The event feed's entries: every device's alarms, bell presses, connection changes and
// recording troubles, newest first, bounded in memory and kept in a file so the feed survives
// a restart.
//
// Bounds. At most kMaxEvents entries are held; older ones fall off the end. A run of one
// device's alarms of one kind closer than kFoldMs apart is folded into its newest entry (its
// count grows), so a device flooding alarms adds one entry a second at most.
//
// File. One line per entry, appended as it happens: time (ms since 1970), kind word, alarm
// code, count, device ID, device name, photo path (for "recording started" the recording's
// file; empty in lines of earlier versions), separated by tabs; tab, newline and
// backslash inside a field are written as \t, \n and \\. A later line for the same time,
// device and kind replaces the earlier one (a photo or a count that arrived afterwards).
// Lines that do not parse are skipped. When the file holds more than 2 x kMaxEvents lines it
// is rewritten with the entries held (atomically: a kill leaves the old or the new file).
//
// Thread: one thread (the user-interface thread); no locking.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "DeviceEvent.h"

namespace vantor::client {

class EventFeedStore {
  public:
    static constexpr size_t kMaxEvents = 2000;
    static constexpr int64_t kFoldMs = 1000;

    // path "": memory only.
    explicit EventFeedStore(std::string path = {}, size_t max_events = kMaxEvents);

    // Reads the file back (entries held before are dropped). false when it cannot be read
    // (a missing file is an empty feed, true).
    bool Load();
    // Adds an entry or folds it into the newest of its run. The index of the entry it went
    // into (0, the newest).
    size_t Add(const DeviceEvent& event);
    // Gives the newest alarm of device_id with alarm_code (and no photo yet, within
    // max_age_ms of now_ms) its photo; false when there is none.
    bool AttachPhoto(const std::string& device_id, int alarm_code, const std::string& path,
                     int64_t now_ms, int64_t max_age_ms = 60000);

    const std::deque<DeviceEvent>& events() const { return events_; }  // newest first
    // Entries matching a device ID ("" any) and kind (nullopt any), newest first.
    std::vector<DeviceEvent> Matching(const std::string& device_id,
                                      std::optional<EventKind> kind) const;
    // A change counter: views repaint when it moved.
    uint64_t revision() const { return revision_; }
    uint64_t lines_written() const { return lines_written_; }

    static std::string FormatLine(const DeviceEvent& e);
    static bool ParseLine(const std::string& line, DeviceEvent* e);

  private:
    void Persist(const DeviceEvent& e);
    void Compact();

    std::string path_;
    size_t max_;
    std::deque<DeviceEvent> events_;
    uint64_t revision_ = 0;
    uint64_t lines_in_file_ = 0;
    uint64_t lines_written_ = 0;
};

}  // namespace vantor::client
