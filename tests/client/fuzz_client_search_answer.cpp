// LAN search replies come from anyone on the network: any bytes must decode safely, every
// text must stay inside its own field, and the list must keep one row per address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/manage/SearchAnswer.h"
#include "client/manage/SearchResults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::client::SearchAnswer;
    using vantor::client::SearchResults;
    // The library hands over a zero-padded buffer; model it so the parser may read its minimum.
    std::string payload(reinterpret_cast<const char*>(data), size);
    const size_t given = payload.size();
    if (payload.size() < SearchAnswer::kPayloadMinBytes) {
        payload.resize(SearchAnswer::kPayloadMinBytes, '\0');
    }
    SearchAnswer a;
    if (!SearchAnswer::Parse(payload.data(), given, &a)) {
        return 0;
    }
    if (a.address.empty() || a.address.size() > SearchAnswer::kAddressBytes ||
        a.device_id.size() > SearchAnswer::kIdBytes || a.name.size() > SearchAnswer::kNameBytes ||
        a.kind < 0 || a.kind > 255) {
        std::abort();
    }
    // A fingerprint is none or exactly what the transport pins: 64 lower-case hex digits.
    if (!a.fingerprint.empty() &&
        (a.fingerprint.size() != SearchAnswer::kFingerprintChars ||
         a.fingerprint.find_first_not_of("0123456789abcdef") != std::string::npos)) {
        std::abort();
    }
    SearchResults r;
    if (!r.Add(a) || r.Add(a) || r.size() != 1) {
        std::abort();
    }
    return 0;
}
