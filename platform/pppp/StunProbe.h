// Which of several STUN servers answers first: one binding request (RFC 5389) to each at
// once, repeated once, the first success response with our transaction ID wins. libnice asks a
// single STUN server for this host's public address; with relays that stand in for each other
// this keeps a relay that is down from taking that address away too.
// Thread: any. Blocking: up to timeout_ms (less when one answers).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantor::pppp {

class StunProbe {
  public:
    static constexpr int kResendMs = 150;

    // servers: "HOST", port (IPv4 or IPv6 addresses, without brackets, or names; a name is
    // asked over its first address). Returns the first that answered, or
    // servers[0] when none did in time (libnice then tries it as before). servers not empty.
    static std::pair<std::string, uint16_t> firstAnswering(
        const std::vector<std::pair<std::string, uint16_t>>& servers, int timeout_ms);
};

}  // namespace vantor::pppp
