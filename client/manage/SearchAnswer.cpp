/*
 * Decodes a fixed-layout reply into a SearchAnswer. Everything is built in a local value and moved
 * to the caller at the end, so a refused payload leaves the output untouched.
 */
#include "SearchAnswer.h"

#include <cctype>
#include <cstring>

#include "client/core/TextField.h"

namespace vantor::client {

namespace {

// The field's text up to its terminator or its end, cut at a character boundary.
std::string Field(const char* payload, size_t offset, size_t bytes) {
    return std::string(CutUtf8(FieldText(payload + offset, bytes), bytes));
}

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool SearchAnswer::Parse(const char* payload, size_t length, SearchAnswer* out) {
    if (payload == nullptr || length < kPayloadMinBytes) {
        return false;
    }
    SearchAnswer a;
    a.address = TrimRight(Field(payload, kAddressOffset, kAddressBytes));
    if (a.address.empty()) {
        return false;
    }
    // Low byte first: 0x51 0x00 gives 81. The unsigned casts stop a byte of 0x80 or more from
    // being sign-extended into the other half.
    a.port = static_cast<uint16_t>(static_cast<uint8_t>(payload[kPortOffset]) |
                                   (static_cast<uint8_t>(payload[kPortOffset + 1]) << 8));
    a.device_id = Field(payload, kIdOffset, kIdBytes);
    a.name = Field(payload, kNameOffset, kNameBytes);
    a.kind = static_cast<uint8_t>(payload[kKindOffset]);
    // Needs 320 + 64 = 384 bytes. A shorter payload is still accepted, without a fingerprint, and
    // one character that is not a hex digit leaves the field empty.
    if (length >= kFingerprintOffset + kFingerprintChars) {
        std::string fp(payload + kFingerprintOffset, kFingerprintChars);
        bool hex = true;
        for (char& c : fp) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        }
        if (hex) {
            a.fingerprint = std::move(fp);
        }
    }
    *out = std::move(a);
    return true;
}

}  // namespace vantor::client
