#include "SearchAnswer.h"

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
    a.port = static_cast<uint16_t>(static_cast<uint8_t>(payload[kPortOffset]) |
                                   (static_cast<uint8_t>(payload[kPortOffset + 1]) << 8));
    a.device_id = Field(payload, kIdOffset, kIdBytes);
    a.name = Field(payload, kNameOffset, kNameBytes);
    a.kind = static_cast<uint8_t>(payload[kKindOffset]);
    *out = std::move(a);
    return true;
}

}  // namespace vantor::client
