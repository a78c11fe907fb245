// Fuzz target for LAN search answers: one datagram as the receive thread gets it (at most
// kSearchReplyBytes in a zeroed buffer one byte larger), and, when accepted, the fields a
// reader takes from the payload (address text, HTTP port, ID, name, kind byte at 306).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "camlib/LanSearcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t buf[vantor::kLanSearchReplyBytes + 1] = {};
    const size_t n = std::min(size, vantor::kLanSearchReplyBytes);
    if (n > 0) {
        std::memcpy(buf, data, n);
    }
    const char* p = vantor::darvel::LanSearcher::ReplyPayload(buf, n);
    if (p == nullptr) {
        return 0;
    }
    const size_t payload =
        sizeof buf - static_cast<size_t>(reinterpret_cast<const uint8_t*>(p) - buf);
    // Texts must end inside the buffer, fixed fields must lie inside it.
    if (payload < vantor::darvel::kSearchReplyPayloadMin || strlen(p) >= payload ||
        strlen(p + 88) >= payload - 88 || strlen(p + 120) >= payload - 120) {
        __builtin_trap();
    }
    uint16_t port = 0;
    std::memcpy(&port, p + 86, sizeof port);
    volatile uint32_t sink = port + static_cast<uint8_t>(p[306]);
    (void)sink;
    return 0;
}
