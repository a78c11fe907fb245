/*
 * Decides whether an account may use an MQTT client ID, and splits the comma-separated list that
 * names the service accounts. ClientIdAllowed tries the account's own device and client forms
 * first, then shuts both namespaces to everyone else, and consults the service list last. That
 * order matters: with the list checked earlier, a service account could take another account's
 * "dev-" or "cli-" ID.
 */
#include "ClientIdRule.h"

#include <algorithm>

namespace vantor::pppp::broker {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool isLowerHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool ClientIdAllowed(const std::string& clientId, const std::string& user,
                     const std::vector<std::string>& serviceAccounts) {
    // An empty user would otherwise make the bare ID "dev-" acceptable.
    if (user.empty() || clientId.empty()) {
        return false;
    }
    if (clientId == "dev-" + user) {
        return true;
    }
    const std::string clientPrefix = "cli-" + user + "-";
    if (startsWith(clientId, clientPrefix)) {
        const std::string nonce = clientId.substr(clientPrefix.size());
        // The length test is needed because isLowerHex is true for an empty string.
        return nonce.size() == kClientNonceChars && isLowerHex(nonce);
    }
    if (startsWith(clientId, "dev-") || startsWith(clientId, "cli-")) {
        return false;  // another account's namespace
    }
    return std::find(serviceAccounts.begin(), serviceAccounts.end(), user) != serviceAccounts.end();
}

std::vector<std::string> SplitAccountList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        std::string item = list.substr(start, comma - start);
        // For an item of blanks both searches return npos: the first erase empties it, and npos +
        // 1 wraps to 0 in the second, which is then harmless.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) {
            out.push_back(item);
        }
        start = comma + 1;
    }
    return out;
}

}  // namespace vantor::pppp::broker
