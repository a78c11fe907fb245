// The credential service's answer as a client reads it: any bytes give an answer or a refusal
// to use it, never a crash, and what is accepted encodes back to an accepted answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/pppp/TurnGrant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::pppp::TurnGrant;
    TurnGrant g;
    if (!TurnGrant::decode(std::string(reinterpret_cast<const char*>(data), size), &g)) {
        return 0;
    }
    TurnGrant again;
    if (!TurnGrant::decode(g.encode(), &again) || again.granted != g.granted ||
        again.user != g.user || again.password != g.password || again.expires != g.expires) {
        std::abort();
    }
    return 0;
}
