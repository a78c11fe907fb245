// The certificate fingerprints this process expects of devices, by device ID.
//
// A device's fingerprint travels in its answer through the broker, so trusting whatever the
// answer says lets a broker (or whoever runs it) answer for the device with its own certificate
// and sit in the middle. A fingerprint learnt when the device was added (on the LAN or from its
// label) and pinned here does not rest on the broker: an answer that names another one is
// refused.
// Thread: any (one lock). Ownership: copies of the strings given.
#pragma once

#include <map>
#include <string>

#include "platform/sync/CriticalLock.h"

namespace vantor::pppp {

class DevicePins {
  public:
    // fingerprint: 64 hex digits (either case, colons between byte pairs allowed, as tools print
    // them), or empty to forget the pin. False for anything else (the pin is left as it was).
    static bool set(const std::string& deviceId, const std::string& fingerprint);
    // The pinned fingerprint (64 lower-case hex digits), or empty when none is pinned.
    static std::string lookup(const std::string& deviceId);
    // Normalised form of a fingerprint as set() takes it, or empty when malformed.
    static std::string normalise(const std::string& fingerprint);

  private:
    static vantor::CriticalLock mutex_;
    static std::map<std::string, std::string> pins_;  // key: topicId(); guarded by mutex_
};

}  // namespace vantor::pppp
