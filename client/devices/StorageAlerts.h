// Recording storage problems of all devices, in one place: which device's recording is paused
// and why (its folder cannot be written, or its disk is full), and whether the user has been
// told. The panes report what the player says once a second; the user is told once per cause
// (not once per device or per retry), and told again only when that cause comes back after it
// had been gone from every device for kRetellAfterMs (a disk that hovers at full, pausing and
// resuming every few seconds, is told once).
//
// Hook for an event feed: Subscribe gets every change as an Event (a device's recording paused
// with a cause, or resumed), on the user-interface thread, in order. `tell` marks the one
// event per cause that the one-time message is shown for.
//
// Thread: user-interface thread only. Instance() lives for the whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantor::client {

// Entries of the language block RecordStorage: the pane mark and the one-time message of each
// cause.
inline constexpr int kStorageMarkNotWritable = 0;
inline constexpr int kStorageMarkDiskFull = 1;
inline constexpr int kStorageTextNotWritable = 2;
inline constexpr int kStorageTextDiskFull = 3;

class StorageAlerts {
  public:
    // The player's causes (TARSIL_RECORD_*).
    enum class Cause : int { kNone = 0, kNotWritable = 1, kDiskFull = 2 };

    struct Event {
        std::string device_id;
        Cause cause = Cause::kNone;     // kNone: the device's recording goes on again
        Cause previous = Cause::kNone;  // what it was before
        bool tell = false;              // the first device with this cause: tell the user
    };
    using Listener = std::function<void(const Event&)>;

    static constexpr int64_t kRetellAfterMs = 10 * 60 * 1000;

    static StorageAlerts& Instance();
    // The key a device's recording is known by: its ID, and "#N" for a recorder's channel N
    // (counted from 1).
    static std::string KeyOf(const std::string& device_id, int channel_index);

    // Returns an id for Unsubscribe.
    int Subscribe(Listener listener);
    void Unsubscribe(int id);

    // The device's recording cause as the player reports it now (kNone also when the device
    // stopped recording). Emits an Event when it changed; returns it (cause kNone and tell
    // false when nothing changed).
    // now_ms: a steady clock.
    Event Update(const std::string& device_id, Cause cause, int64_t now_ms);
    Cause CauseOf(const std::string& device_id) const;
    // Devices whose recording is paused now.
    size_t PausedCount() const { return causes_.size(); }
    // Forgets every device and what was told (tests; a fresh start).
    void Reset();

  private:
    std::map<std::string, Cause> causes_;  // devices with a cause other than kNone
    bool told_[3] = {false, false, false};
    int64_t gone_since_ms_[3] = {0, 0, 0};  // when the last device with the cause lost it
    int next_id_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace vantor::client
