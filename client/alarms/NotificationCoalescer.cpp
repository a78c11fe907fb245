/*
 * Keeps one entry per device key with its burst count, the time of the last send and the server's
 * id. Offer answers each alarm at once with send or hold; after a send the caller reports the id
 * through SetServerId, so later updates replace that notification. For held alarms, NextDueIn
 * tells how long to wait and Due hands them out. An alarm at 0 ms is sent, one at 1000 ms is held,
 * NextDueIn then gives 2000, and Due at 3000 returns a count of 2.
 */
#include "NotificationCoalescer.h"

#include <algorithm>

namespace vantor::client {

NotificationCoalescer::Send NotificationCoalescer::Offer(const std::string& key, int64_t now_ms) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (entries_.size() >= kMaxDevices) {
            // Makes room before inserting, so the map stays within kMaxDevices; the device quiet
            // for longest goes, along with any update held for it.
            auto oldest = std::min_element(
                entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                    return a.second.last_alarm_ms < b.second.last_alarm_ms;
                });
            entries_.erase(oldest);
        }
        it = entries_.emplace(key, Entry{}).first;
    }
    Entry& e = it->second;
    // A count of 0 marks a fresh entry or one reset by Closed. A clock set back also starts a new
    // burst, as the gap would otherwise be negative.
    const bool new_burst =
        e.count == 0 || now_ms < e.last_alarm_ms || now_ms - e.last_alarm_ms > kBurstGapMs;
    if (new_burst) {
        e.count = 0;
        e.held = false;
    }
    e.last_alarm_ms = now_ms;
    e.count = std::min(e.count + 1, 1000000);
    Send s;
    s.count = e.count;
    s.replaces_id = new_burst ? 0 : e.server_id;
    if (!new_burst && now_ms >= e.last_sent_ms && now_ms - e.last_sent_ms < kMinUpdateMs) {
        e.held = true;
        return s;
    }
    s.now = true;
    e.held = false;
    e.last_sent_ms = now_ms;
    if (new_burst) {
        e.server_id = 0;
    }
    return s;
}

std::vector<std::pair<std::string, NotificationCoalescer::Send>> NotificationCoalescer::Due(
    int64_t now_ms) {
    std::vector<std::pair<std::string, Send>> out;
    for (auto& [key, e] : entries_) {
        if (e.held && now_ms - e.last_sent_ms >= kMinUpdateMs) {
            e.held = false;
            e.last_sent_ms = now_ms;
            out.push_back({key, Send{true, e.server_id, e.count}});
        }
    }
    return out;
}

int64_t NotificationCoalescer::NextDueIn(int64_t now_ms) const {
    int64_t next = -1;
    for (const auto& [key, e] : entries_) {
        if (e.held) {
            const int64_t in = std::max<int64_t>(0, e.last_sent_ms + kMinUpdateMs - now_ms);
            next = next < 0 ? in : std::min(next, in);
        }
    }
    return next;
}

void NotificationCoalescer::SetServerId(const std::string& key, uint32_t id) {
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.server_id = id;
    }
}

void NotificationCoalescer::Closed(uint32_t id) {
    // 0 means no notification, so letting it through would reset the burst of every device that
    // has none.
    if (id == 0) {
        return;
    }
    for (auto& [key, e] : entries_) {
        if (e.server_id == id) {
            e.server_id = 0;
            e.count = 0;  // the next alarm starts a new notification
            e.held = false;
        }
    }
}

std::string NotificationCoalescer::KeyOf(uint32_t id) const {
    for (const auto& [key, e] : entries_) {
        if (id != 0 && e.server_id == id) {
            return key;
        }
    }
    return {};
}

uint32_t NotificationCoalescer::ServerId(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second.server_id;
}

}  // namespace vantor::client
