// Decides, per device, what a new alarm does to the desktop: a new notification, an update of
// the one already shown (the server's replaces-id), or nothing yet. A burst of one device's
// alarms keeps updating one notification, at most once every kMinUpdateMs; an alarm inside
// that pause is held and its update goes out when the pause ends (Due), carrying the count of
// the alarms it stands for. A notification the server closed (the user dismissed it) is not
// updated again: the next alarm brings a new one.
//
// Thread: one thread (the user-interface thread); no locking.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantor::client {

class NotificationCoalescer {
  public:
    static constexpr int64_t kMinUpdateMs = 3000;
    // Alarms further apart than this start a new burst (and a new count).
    static constexpr int64_t kBurstGapMs = 60000;
    static constexpr size_t kMaxDevices = 1024;

    struct Send {
        bool now = false;          // send an update or a new notification now
        uint32_t replaces_id = 0;  // 0: a new one
        int count = 0;             // alarms this notification stands for in the burst
    };

    // An alarm of device key at now_ms.
    Send Offer(const std::string& key, int64_t now_ms);
    // Held updates whose pause ended at now_ms; each leaves the held state.
    std::vector<std::pair<std::string, Send>> Due(int64_t now_ms);
    // Milliseconds until the next held update is due (-1: none held).
    int64_t NextDueIn(int64_t now_ms) const;
    // The server's id for the device's notification (the answer to Notify).
    void SetServerId(const std::string& key, uint32_t id);
    // The server closed a notification: it is not replaced any more.
    void Closed(uint32_t id);
    // The device whose notification has this id ("" none).
    std::string KeyOf(uint32_t id) const;
    uint32_t ServerId(const std::string& key) const;

  private:
    struct Entry {
        uint32_t server_id = 0;
        int64_t last_sent_ms = 0;
        int64_t last_alarm_ms = 0;
        int count = 0;
        bool held = false;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace vantor::client
