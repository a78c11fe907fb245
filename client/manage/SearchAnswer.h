// One answer of the LAN search, decoded from the reply payload the camera library hands over.
//
// Thread: any (plain value type, pure functions). Every text is read only inside its own field
// of the payload and cut there, so a reply without terminators can never run into the next
// field or past the payload; bytes that are not UTF-8 are replaced when shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor::client {

struct SearchAnswer {
    // Payload layout (offsets from the start of the payload, after the 4-byte reply head).
    static constexpr size_t kAddressOffset = 0;
    static constexpr size_t kAddressBytes = 86;
    static constexpr size_t kPortOffset = 86;
    static constexpr size_t kIdOffset = 88;
    static constexpr size_t kIdBytes = 32;
    static constexpr size_t kNameOffset = 120;
    static constexpr size_t kNameBytes = 186;
    static constexpr size_t kKindOffset = 306;
    static constexpr size_t kPayloadMinBytes = 307;  // the kind byte is the last field read
    // Optional, after the fields every device sends: a P2P device's certificate fingerprint
    // (SHA-256, 64 hex digits), which the device dialog pins. Answers without it, or with
    // anything but 64 hex digits there, carry none.
    static constexpr size_t kFingerprintOffset = 320;
    static constexpr size_t kFingerprintChars = 64;

    std::string address;  // trailing blanks removed: one row per address
    uint16_t port = 0;
    std::string device_id;
    std::string name;
    int kind = -1;            // the byte as sent; KindText gives "" outside 0-5
    std::string fingerprint;  // lower-case hex, or empty

    // false when the payload is shorter than kPayloadMinBytes or carries no address.
    static bool Parse(const char* payload, size_t length, SearchAnswer* out);

    bool operator==(const SearchAnswer&) const = default;
};

}  // namespace vantor::client
