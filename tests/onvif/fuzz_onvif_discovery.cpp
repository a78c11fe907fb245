// Fuzz target: any bytes as a WS-Discovery datagram (a ProbeMatches answer), with and without a
// probe ID to match, and as a scope's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "onvif/WsDiscovery.h"

using namespace vantor::onvif;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* id : {"", "urn:uuid:1"}) {
        std::vector<DiscoveredCamera> out;
        ParseProbeMatches(text, id, &out);
        if (out.size() > 64) {
            __builtin_trap();
        }
        for (const auto& c : out) {
            if (c.xaddrs.empty() || c.xaddrs.size() > 8 || c.port <= 0 || c.port > 65535) {
                __builtin_trap();
            }
        }
    }
    if (DecodeScopeText(text).size() > 128) {
        __builtin_trap();
    }
    return 0;
}
