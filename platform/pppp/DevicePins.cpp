/*
 * Process-wide table of pinned certificate fingerprints: set() stores each in the single spelling
 * normalise() produces, under the key lookup() derives the same way.
 */
#include "DevicePins.h"

#include "Credentials.h"
#include "TlsIdentity.h"
#include "platform/sync/LockGuard.h"

namespace vantor::pppp {

vantor::CriticalLock DevicePins::mutex_;
std::map<std::string, std::string> DevicePins::pins_;

std::string DevicePins::normalise(const std::string& fingerprint) {
    std::string out;
    for (size_t i = 0; i < fingerprint.size(); ++i) {
        char c = fingerprint[i];
        if (c == ':') {
            // Only between byte pairs: "ab:cd", never leading, trailing or doubled.
            if (out.empty() || out.size() % 2 != 0 || i + 1 == fingerprint.size() ||
                fingerprint[i + 1] == ':') {
                return {};
            }
            continue;
        }
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        // The length test comes before the append, so a 65th digit fails at once and out never
        // outgrows a fingerprint.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) ||
            out.size() >= TlsIdentity::kFingerprintChars) {
            return {};
        }
        out.push_back(c);
    }
    // Too few digits, or none, also give the empty string.
    return out.size() == TlsIdentity::kFingerprintChars ? out : std::string();
}

bool DevicePins::set(const std::string& deviceId, const std::string& fingerprint) {
    const std::string key = topicId(deviceId.c_str());
    if (key.empty()) {
        return false;
    }
    // Handled before normalise(), whose empty result for an empty string would read as malformed
    // and leave the old pin in place.
    if (fingerprint.empty()) {
        vantor::LockGuard lock(mutex_);
        pins_.erase(key);
        return true;
    }
    std::string pin = normalise(fingerprint);
    if (pin.empty()) {
        return false;
    }
    vantor::LockGuard lock(mutex_);
    pins_[key] = std::move(pin);
    return true;
}

std::string DevicePins::lookup(const std::string& deviceId) {
    const std::string key = topicId(deviceId.c_str());
    vantor::LockGuard lock(mutex_);
    auto it = pins_.find(key);
    // The copy is made before the lock is released, so a concurrent set() cannot change the string
    // midway. An empty key finds nothing, since set() refuses to store one.
    return it != pins_.end() ? it->second : std::string();
}

}  // namespace vantor::pppp
