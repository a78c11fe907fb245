// Which MQTT client IDs an account may sign in with on a signalling broker.
//
// A broker disconnects the holder of a client ID when another connection presents the same ID,
// and a persistent session (a sleeping battery device's queued offers) belongs to the ID, not
// to the account. Bound to accounts, an ID cannot be taken by anyone else:
//   "dev-" + USER                  a device (its account is its upper-cased device ID)
//   "cli-" + USER + "-" + NONCE    a client's connect attempt, NONCE 32 lower-case hex digits
//                                  (so "cli-bob-x-..." is never an ID of account "bob")
// Service accounts named in the plugin's options (a watcher, an operator's monitor) may also
// use any ID outside the two namespaces above. Everything else is refused.
// Thread: any; no state.
#pragma once

#include <string>
#include <vector>

namespace vantor::pppp::broker {

inline constexpr size_t kClientNonceChars = 32;

bool ClientIdAllowed(const std::string& clientId, const std::string& user,
                     const std::vector<std::string>& serviceAccounts);

// "a,b,c" -> {"a","b","c"}; empty items are dropped.
std::vector<std::string> SplitAccountList(const std::string& list);

}  // namespace vantor::pppp::broker
