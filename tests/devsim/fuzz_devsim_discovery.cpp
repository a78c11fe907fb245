// Fuzz target: any bytes as a datagram to the simulator's WS-Discovery responder. Whatever it
// answers is well-formed XML (the prober's MessageID, echoed in RelatesTo, cannot break out of
// its element), and there is at most one answer per camera.
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tools/devsim/OnvifDiscoveryResponder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<devsim::OnvifDiscoveryResponder::Entry> entries = {
        {"urn:uuid:6b3c1a2e-0000-4000-8000-00000000cafe",
         "http://127.0.0.9:8899/onvif/device_service", "Front door", "devsim"},
        {"urn:uuid:6b3c1a2e-0000-4000-8000-00000000beef",
         "http://127.0.0.10:8899/onvif/device_service", "Yard <&>", "devsim"},
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint64_t number = 0;
    const std::vector<std::string> answers =
        devsim::OnvifDiscoveryResponder::Answers(text, entries, 1, &number);
    if (answers.size() > entries.size() || number != answers.size()) {
        __builtin_trap();
    }
    for (const std::string& a : answers) {
        pugi::xml_document doc;
        if (!doc.load_buffer(a.data(), a.size())) {
            __builtin_trap();
        }
    }
    return 0;
}
