#include "DeviceFingerprint.h"

namespace vantor::client {

bool DeviceFingerprint::Normalise(std::string_view text, std::string* out) {
    if (text.size() > kTextMaxBytes) {
        return false;
    }
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ' || c == '\t') {
            continue;
        }
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) || hex.size() == kHexDigits) {
            return false;
        }
        hex.push_back(c);
    }
    if (!hex.empty() && hex.size() != kHexDigits) {
        return false;
    }
    *out = std::move(hex);
    return true;
}

}  // namespace vantor::client
