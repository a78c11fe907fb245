// A relay credential handed out by the credential service (platform/pppp/credd), and the
// message that carries it from the service to the account that asked.
//
// Request: an empty QoS 1 publish on p2p/v1/svc/turn/ACCOUNT (the broker's ACL lets each
// account write only under its own name), its MQTT 5 response topic
// p2p/v1/cli/ACCOUNT/NONCE/turn (NONCE: 32 lower-case hex digits) and any correlation data.
// Answer, on that response topic with the same correlation data, "key=value" lines:
//   status=ok | status=refused
//   user=EXPIRY:ACCOUNT       coturn's REST scheme: EXPIRY in Unix seconds
//   password=BASE64           base64(HMAC-SHA1(relay secret, user))
//   expires=EXPIRY
// Unknown keys are skipped, so a later service may add some.
// Thread: any (plain values).
#pragma once

#include <cstdint>
#include <string>

namespace vantor::pppp {

struct TurnGrant {
    static constexpr size_t kMaxMessageBytes = 1024;
    static constexpr size_t kMaxFieldChars = 128;
    static constexpr size_t kNonceChars = 32;

    bool granted = false;
    std::string user;
    std::string password;
    int64_t expires = 0;  // Unix seconds

    std::string encode() const;
    // False for a message that is not a whole answer (too long, a line that is not key=value,
    // a field that is empty, too long or holds control characters, an ok without a credential).
    static bool decode(const std::string& payload, TurnGrant* out);

    static std::string requestTopic(const std::string& account) {
        return "p2p/v1/svc/turn/" + account;
    }
    static std::string answerTopic(const std::string& account, const std::string& nonce) {
        return "p2p/v1/cli/" + account + "/" + nonce + "/turn";
    }
};

}  // namespace vantor::pppp
