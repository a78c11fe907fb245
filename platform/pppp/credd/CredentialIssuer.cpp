/*
 * Decides how to answer a request for a relay credential. answer takes the account from the
 * request topic, requires the response topic to belong to that same account, applies the
 * configured account list and then has Credentials mint the credential. A false result means no
 * reply at all, while true with granted unset means a refusal is to be sent. The caller supplies
 * the time, and no state changes between calls.
 */
#include "CredentialIssuer.h"

#include <algorithm>

#include "platform/pppp/Credentials.h"

namespace vantor::pppp {
namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool isLowerHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

CredentialIssuer::CredentialIssuer(Config config) : config_(std::move(config)) {}

bool CredentialIssuer::answer(const std::string& topic, const std::string& responseTopic,
                              int64_t now, TurnGrant* out) const {
    *out = TurnGrant{};
    const std::string prefix = TurnGrant::requestTopic("");
    if (!startsWith(topic, prefix)) {
        return false;
    }
    const std::string account = topic.substr(prefix.size());
    if (!Credentials::validAccount(account)) {
        return false;
    }
    const std::string answerPrefix = "p2p/v1/cli/" + account + "/";
    const std::string suffix = "/turn";
    // The order of these tests matters: once the exact length is known, the suffix position cannot
    // underflow and substr covers just the nonce. For a four-character account the length is 16 +
    // 32 + 5 = 53. A nonce containing '/' fails the hex test, so no extra topic level gets
    // through.
    if (!startsWith(responseTopic, answerPrefix) ||
        responseTopic.size() != answerPrefix.size() + TurnGrant::kNonceChars + suffix.size() ||
        responseTopic.compare(responseTopic.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        !isLowerHex(responseTopic.substr(answerPrefix.size(), TurnGrant::kNonceChars))) {
        return false;
    }
    if (!config_.accounts.empty() && std::find(config_.accounts.begin(), config_.accounts.end(),
                                               account) == config_.accounts.end()) {
        // *out is still the default grant, which encodes as "status=refused".
        return true;  // refused
    }
    // Clamped here too, whatever the caller configured: 5 becomes 10 and 100000 becomes 86400.
    const long lifetime = std::clamp(config_.lifetime_s, kMinLifetime_s, kMaxLifetime_s);
    out->expires = now + lifetime;
    out->granted = Credentials::mintTurnCredential(config_.secret, account, out->expires,
                                                   &out->user, &out->password);
    // A failed mint is answered as a refusal, with the expiry and any partly written fields wiped.
    if (!out->granted) {
        *out = TurnGrant{};
    }
    return true;
}

}  // namespace vantor::pppp
