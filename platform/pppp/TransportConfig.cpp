/*
 * Reads the transport's settings from the environment on every call and caches nothing, so a
 * change takes effect at the next call. Numbers, the relay switch included, go through envNumber;
 * addresses are checked with inet_pton and the server string by ServerList::parse. Values that
 * fail are dropped or replaced by a default, without telling the caller. extraServersText hands
 * back its variable unchecked.
 */
#include "TransportConfig.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "pppp_wire.h"

namespace vantor::pppp {
namespace {

long envNumber(const char* name, long lo, long hi, long fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return fallback;
    }
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    // end == v means no digits were found, and a non-zero *end means trailing text, as in "80x".
    // On overflow strtol returns LONG_MIN or LONG_MAX, which the bounds used in this file reject.
    // A value out of range gives the fallback, not the nearest bound: port 65536 becomes the
    // default port.
    if (end == v || *end != '\0' || n < lo || n > hi) {
        return fallback;
    }
    return n;
}

}  // namespace

in_addr TransportConfig::broadcastAddress() {
    in_addr a{};
    a.s_addr = htonl(INADDR_BROADCAST);
    const char* v = std::getenv("VANTOR_BROADCAST_ADDR");
    in_addr parsed{};
    // Parsed into a separate variable so that a malformed address leaves the broadcast default in
    // place.
    if (v != nullptr && inet_pton(AF_INET, v, &parsed) == 1) {
        a = parsed;
    }
    return a;
}

uint16_t TransportConfig::discoveryPort() {
    return static_cast<uint16_t>(
        envNumber("VANTOR_PPPP_DISCOVERY_PORT", 1, 65535, kDiscoveryPortDefault));
}

int TransportConfig::discoveryWindowMs() {
    return static_cast<int>(envNumber("VANTOR_PPPP_DISCOVERY_MS", 100, 60000, kDefaultDiscoveryMs));
}

std::vector<std::string> TransportConfig::iceAddresses() {
    std::vector<std::string> out;
    const char* v = std::getenv("VANTOR_PPPP_ICE_ADDRS");
    if (v == nullptr) {
        return out;
    }
    std::string all(v);
    size_t start = 0;
    // Stops after 8 accepted addresses; rejected entries do not count. The <= lets a trailing
    // comma yield one last empty entry, which inet_pton rejects.
    while (start <= all.size() && out.size() < 8) {
        size_t comma = all.find(',', start);
        std::string one =
            all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        in6_addr a{};
        if (inet_pton(AF_INET, one.c_str(), &a) == 1 || inet_pton(AF_INET6, one.c_str(), &a) == 1) {
            out.push_back(one);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

std::vector<ServerList::Server> TransportConfig::extraServers() {
    std::vector<ServerList::Server> out;
    const char* v = std::getenv("VANTOR_PPPP_SERVERS");
    // Cleared on failure so that a malformed string yields no servers, whatever parse had already
    // stored.
    if (v != nullptr && *v != '\0' && !ServerList::parse(v, &out)) {
        out.clear();
    }
    return out;
}

std::string TransportConfig::extraServersText() {
    const char* v = std::getenv("VANTOR_PPPP_SERVERS");
    return v != nullptr ? v : "";
}

bool TransportConfig::iceForceRelay() {
    return envNumber("VANTOR_PPPP_ICE_FORCE_RELAY", 0, 1, 0) == 1;
}

int TransportConfig::keepAliveMs() {
    return static_cast<int>(envNumber("VANTOR_PPPP_KEEPALIVE_MS", 50, 10000, kDefaultKeepAliveMs));
}

}  // namespace vantor::pppp
