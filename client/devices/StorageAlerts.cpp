/*
 * Keeps one map of the devices whose recording is paused and turns the reported states into change
 * events. Update compares a report with the stored cause, so repeated reports end early and
 * silently. A real change updates the map, decides whether the user is told, and then goes to the
 * listeners in the order they subscribed. The told flags and gone times are held per cause, across
 * all devices.
 */
#include "StorageAlerts.h"

#include <algorithm>

namespace vantor::client {

StorageAlerts& StorageAlerts::Instance() {
    static StorageAlerts alerts;
    return alerts;
}

int StorageAlerts::Subscribe(Listener listener) {
    const int id = next_id_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void StorageAlerts::Unsubscribe(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& l) { return l.first == id; }),
                     listeners_.end());
}

// Index 0 or below gives the bare ID; index 2 of device "A" gives "A#3".
std::string StorageAlerts::KeyOf(const std::string& device_id, int channel_index) {
    return channel_index > 0 ? device_id + "#" + std::to_string(channel_index + 1) : device_id;
}

StorageAlerts::Event StorageAlerts::Update(const std::string& device_id, Cause cause,
                                           int64_t now_ms) {
    if (static_cast<int>(cause) < 0 || static_cast<int>(cause) > 2) {
        cause = Cause::kNotWritable;  // a cause this client does not know is still a failure
    }
    Event e;
    e.device_id = device_id;
    e.previous = CauseOf(device_id);
    if (e.previous == cause) {
        return Event{};
    }
    e.cause = cause;
    const auto holders = [this](Cause c) {
        return std::count_if(causes_.begin(), causes_.end(),
                             [c](const auto& d) { return d.second == c; });
    };
    if (cause == Cause::kNone) {
        causes_.erase(device_id);
    } else {
        const int c = static_cast<int>(cause);
        // The device is not yet stored under the new cause, so holders counts only the others.
        // With the cause gone everywhere since 1,000,000 ms, a return at 1,300,000 is silent and
        // one at 1,600,000 is told again.
        e.tell = !told_[c] || (holders(cause) == 0 && now_ms - gone_since_ms_[c] >= kRetellAfterMs);
        told_[c] = true;
        causes_[device_id] = cause;
    }
    // Must follow the map change: only then has this device stopped counting as a holder of its
    // old cause.
    if (e.previous != Cause::kNone && holders(e.previous) == 0) {
        gone_since_ms_[static_cast<int>(e.previous)] = now_ms;
    }
    // A copy: a listener may subscribe or unsubscribe.
    const auto listeners = listeners_;
    for (const auto& l : listeners) {
        l.second(e);
    }
    return e;
}

StorageAlerts::Cause StorageAlerts::CauseOf(const std::string& device_id) const {
    const auto it = causes_.find(device_id);
    return it == causes_.end() ? Cause::kNone : it->second;
}

void StorageAlerts::Reset() {
    causes_.clear();
    for (int c = 0; c < 3; ++c) {
        told_[c] = false;
        gone_since_ms_[c] = 0;
    }
}

}  // namespace vantor::client
