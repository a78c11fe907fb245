// Presence of a device addressed directly (host and port, no P2P session): such a session
// reports no login and no loss, since every command is its own connection. The device object
// asks for its storage record at connect and then every kIntervalMs; the first answer brings
// the device online, and kMaxUnanswered probes in a row without any answer take it offline.
//
// Thread: OnTick and Reset on the user-interface thread (the probe timer); OnAnswer on
// library threads (any decoded answer of the device counts).
#pragma once

#include <atomic>

namespace vantor::client {

class DirectProbe {
  public:
    static constexpr int kIntervalMs = 10000;
    static constexpr int kMaxUnanswered = 3;

    enum class Action {
        kSend,            // send the next probe
        kSendAndOffline,  // too many unanswered: report the device offline, and keep probing
    };

    // A new session: no probe outstanding.
    void Reset() { unanswered_ = 0; }
    // One probe is about to be sent (at connect and at every tick).
    Action OnTick() {
        const int before = unanswered_.fetch_add(1);
        return before >= kMaxUnanswered ? Action::kSendAndOffline : Action::kSend;
    }
    void OnAnswer() { unanswered_ = 0; }
    int unanswered() const { return unanswered_.load(); }

  private:
    std::atomic<int> unanswered_{0};
};

}  // namespace vantor::client
