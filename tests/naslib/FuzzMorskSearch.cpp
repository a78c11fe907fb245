// Fuzz target for recorder LAN search answers: one datagram as the receive thread gets it (at
// most kNasSearchReplyBytes, the rest of the buffer zeroed) and, when accepted, its payload read
// as text up to the buffer's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "naslib/BroadcastSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char buf[vantor::kLanSearchReplyBytes + 1] = {};
    const size_t n = std::min(size, vantor::kLanSearchReplyBytes);
    if (n > 0) {
        std::memcpy(buf, data, n);
    }
    const char* p = vantor::morsk::BroadcastSearch::ReplyPayload(buf, n);
    if (p == nullptr) {
        return 0;
    }
    if (p < buf || p >= buf + sizeof buf ||
        strlen(p) >= static_cast<size_t>(buf + sizeof buf - p)) {
        __builtin_trap();
    }
    return 0;
}
