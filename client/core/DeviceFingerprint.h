// The SHA-256 fingerprint of a P2P device's certificate, as the device's label, its LAN search
// answer or a tool prints it, in the one form the list file keeps and the transport pins: 64
// lower-case hex digits.
//
// Thread: any (pure functions).
#pragma once

#include <string>
#include <string_view>

namespace vantor::client {

class DeviceFingerprint {
  public:
    static constexpr size_t kHexDigits = 64;
    static constexpr size_t kTextMaxBytes = 256;  // typed text longer than this is refused

    // 64 hex digits in either case, with colons, spaces or tabs anywhere between them (and
    // around them), as "AB:CD:..." or groups of four; *out gets them lower-cased. An empty
    // text (only separators) is no fingerprint: true with *out empty. false for anything else
    // (a digit too many or too few, another character), *out untouched.
    static bool Normalise(std::string_view text, std::string* out);
};

}  // namespace vantor::client
