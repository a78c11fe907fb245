// Offers and answers exchanged over the signalling broker (topics in SignalTopics.h).
//
// A message is UTF-8 text of at most kMaxBytes: a first line "vantor-p2p 1 offer",
// "vantor-p2p 1 answer" or "vantor-p2p 1 ack" (the device got the offer and is working on its
// answer: nonce and id only; older clients drop it as unknown), then "key value" lines, each at
// most kMaxLineChars, '\n'-terminated:
//   nonce NONCE          8-32 characters of [0-9a-f]; the answer echoes the offer's
//   id DEVICEID          the device ID (pppp_wire.h rules)
//   lan N                offer: the lanSearch mode of the connect (0-255)
//   status N             answer: the hello-ack status (pppp_wire.h HelloStatus)
//   candidate tcp A.B.C.D PORT
//                        answer: an address where the device takes stage-1 sessions; at most
//                        kMaxCandidates, tried in order
//   ice-ufrag U, ice-pwd P
//                        the sender's ICE credentials (4-256 characters of [A-Za-z0-9+/])
//   ice-candidate SDP    an ICE candidate as an SDP "candidate:" attribute; at most
//                        kMaxCandidates
//   fingerprint HEX      SHA-256 of the sender's TLS certificate, 64 lower-case hex digits
//   turn HOST PORT USER PASSWORD
//                        offer: the relay and a time-limited credential for this session
//                        (user "expiry:subject", password base64 HMAC-SHA1 of it)
//   turn-alt HOST PORT   offer: another relay over UDP with the same credential, standing in
//                        for the turn line's (at most kMaxAlternates)
//   stun HOST PORT       offer: a STUN server for the device's public address (at most
//                        kMaxAlternates + 1), sent when there is no relay credential
//   turn-tcp HOST PORT, turn-tls HOST PORT
//                        offer: the same relay reached over TCP and over TLS, with the
//                        credential of the turn line (only beside one)
// An offer carrying ice-ufrag, ice-pwd, a fingerprint and candidates asks for an ICE session;
// the answer then carries the device's.
// Unknown keys are skipped, so later fields do not break older peers. A message with a bad
// first line, a missing nonce or id, a malformed known field, an overlong line or total, or
// more than kMaxCandidates candidates is refused whole.
// Thread: any (pure functions).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pppp_wire.h"

namespace vantor::pppp {

struct SignalMessage {
    static constexpr size_t kMaxBytes = 4096;
    static constexpr size_t kMaxLineChars = 300;
    static constexpr size_t kMaxCandidates = 8;
    static constexpr size_t kMinNonceChars = 8;
    static constexpr size_t kMaxNonceChars = 32;

    enum class Kind { kOffer, kAnswer, kAck };

    Kind kind = Kind::kOffer;
    std::string nonce;
    char deviceId[kDeviceIdFieldBytes] = {};
    uint8_t lanSearch = 0;                // offer
    uint16_t status = kHelloRefused;      // answer
    std::vector<sockaddr_in> candidates;  // answer

    std::string iceUfrag;
    std::string icePwd;
    std::vector<std::string> iceCandidates;
    std::string fingerprint;
    std::string turnHost;
    uint16_t turnPort = 0;
    std::string turnUser;
    std::string turnPassword;
    std::string turnTcpHost;  // empty: none
    uint16_t turnTcpPort = 0;
    std::string turnTlsHost;  // empty: none
    uint16_t turnTlsPort = 0;
    static constexpr size_t kMaxAlternates = 3;
    std::vector<std::pair<std::string, uint16_t>> turnAlternates;
    std::vector<std::pair<std::string, uint16_t>> stunServers;

    bool wantsIce() const {
        return !iceUfrag.empty() && !icePwd.empty() && !fingerprint.empty() &&
               !iceCandidates.empty();
    }

    std::string encode() const;
    // False for anything not exactly as described above; out is then left in no defined state.
    static bool decode(const uint8_t* data, size_t size, SignalMessage* out);
};

}  // namespace vantor::pppp
