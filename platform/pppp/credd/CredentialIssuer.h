// What the relay credential service answers (TurnGrant.h has the messages): a credential for
// the account named by the request topic, bound to that account and valid for the configured
// lifetime from now, or a refusal for an account the service does not serve. Requests whose
// topic or response topic is not the asking account's own are dropped unanswered: the broker
// already refuses a request written under another account's name, and an answer sent anywhere
// but the asker's own answer topic could hand its credential to someone else.
// Thread: any; the issuer is immutable after construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pppp/TurnGrant.h"

namespace vantor::pppp {

class CredentialIssuer {
  public:
    static constexpr long kMinLifetime_s = 10;
    static constexpr long kMaxLifetime_s = 24 * 3600;

    struct Config {
        std::string secret;
        long lifetime_s = 600;
        std::vector<std::string> accounts;  // empty: every account the broker lets ask
    };

    explicit CredentialIssuer(Config config);

    // False: drop the request. True: publish *out on responseTopic.
    bool answer(const std::string& topic, const std::string& responseTopic, int64_t now,
                TurnGrant* out) const;

  private:
    const Config config_;
};

}  // namespace vantor::pppp
