/*
 * Converts a relay credential to "key=value" lines and back. decode resets its output, splits the
 * payload at newlines, and passes each value through cleanField before looking at its key. Whether
 * the fields fit together is checked after the last line, so their order is free. When decode
 * returns false, *out may still hold fields from earlier lines and must not be used.
 */
#include "TurnGrant.h"

#include <cstdlib>
#include <string_view>

namespace vantor::pppp {
namespace {

bool cleanField(std::string_view v) {
    if (v.empty() || v.size() > TurnGrant::kMaxFieldChars) {
        return false;
    }
    for (char c : v) {
        // The cast keeps bytes from 0x80 up from being negative where char is signed, which would
        // reject them as control characters. The bound 0x21 excludes the space too.
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string TurnGrant::encode() const {
    if (!granted) {
        return "status=refused\n";
    }
    return "status=ok\nuser=" + user + "\npassword=" + password +
           "\nexpires=" + std::to_string(expires) + "\n";
}

bool TurnGrant::decode(const std::string& payload, TurnGrant* out) {
    *out = TurnGrant{};
    if (payload.size() > kMaxMessageBytes) {
        return false;
    }
    std::string_view rest(payload);
    bool haveStatus = false;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // When the last line has no newline, end is npos, and end + 1 would wrap to 0 and loop
        // forever on the same line.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty()) {
            continue;
        }
        // The first '=' splits the line, so base64 padding stays in the value: "password=ab=="
        // gives "ab==".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            return false;
        }
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        // Applies to unknown keys as well: one with an empty value fails the whole message.
        if (!cleanField(value)) {
            return false;
        }
        if (key == "status") {
            if (value != "ok" && value != "refused") {
                return false;
            }
            out->granted = value == "ok";
            haveStatus = true;
        } else if (key == "user") {
            out->user.assign(value);
        } else if (key == "password") {
            out->password.assign(value);
        } else if (key == "expires") {
            std::string digits(value);
            char* endp = nullptr;
            long long e = std::strtoll(digits.c_str(), &endp, 10);
            if (endp == digits.c_str() || *endp != '\0' || e <= 0) {
                return false;
            }
            out->expires = e;
        }
    }
    if (!haveStatus) {
        return false;
    }
    if (out->granted && (out->user.empty() || out->password.empty() || out->expires <= 0)) {
        return false;
    }
    // A refusal carries no credential, so any user, password or expiry sent with it is discarded.
    if (!out->granted) {
        *out = TurnGrant{};
    }
    return true;
}

}  // namespace vantor::pppp
