/*
 * Races a binding request to several STUN servers and returns the one whose answer arrives first.
 * Names are resolved and sockets opened up front, then one loop sends, waits and reads until an
 * answer matches or the deadline passes. Request, address and usable flag share the server's
 * index, which is how a matching answer leads back to its server.
 */
#include "StunProbe.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <random>

#include "Trace.h"
#include "UniqueFd.h"

namespace vantor::pppp {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kHeaderBytes = 20;

bool resolve(const std::string& host, uint16_t port, sockaddr_storage* out, socklen_t* len) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 ||
        res == nullptr) {
        return false;
    }
    // Only the first address found is looked at. On failure out stays untouched, so the caller's
    // zeroed entry keeps family 0.
    const bool fits =
        res->ai_addrlen <= sizeof *out && (res->ai_family == AF_INET || res->ai_family == AF_INET6);
    if (fits) {
        *out = sockaddr_storage{};
        std::memcpy(out, res->ai_addr, res->ai_addrlen);
        *len = res->ai_addrlen;
    }
    freeaddrinfo(res);
    return fits;
}

}  // namespace

std::pair<std::string, uint16_t> StunProbe::firstAnswering(
    const std::vector<std::pair<std::string, uint16_t>>& servers, int timeout_ms) {
    // With a single server there is nothing to choose, so it is returned without being asked.
    if (servers.size() < 2) {
        return servers.front();
    }
    // One socket per address family, made only when a server needs it.
    UniqueFd udp4, udp6;
    std::vector<sockaddr_storage> to(servers.size());
    std::vector<socklen_t> toLen(servers.size());
    std::vector<bool> known(servers.size());
    for (size_t i = 0; i < servers.size(); ++i) {
        known[i] = resolve(servers[i].first, servers[i].second, &to[i], &toLen[i]);
        UniqueFd& s = to[i].ss_family == AF_INET6 ? udp6 : udp4;
        if (known[i] && !s.valid()) {
            s = UniqueFd(::socket(to[i].ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        }
        // A server also drops out when no socket of its family could be made; the others are still
        // asked.
        known[i] = known[i] && s.valid();
    }
    // One transaction ID per server: the answer names the server whatever address it came from.
    std::random_device rd;
    std::vector<std::array<uint8_t, kHeaderBytes>> requests(servers.size());
    for (auto& r : requests) {
        r.fill(0);
        r[0] = 0x00;
        r[1] = 0x01;  // binding request, no attributes
        r[4] = 0x21;
        r[5] = 0x12;
        r[6] = 0xA4;
        r[7] = 0x42;
        for (size_t b = 8; b < kHeaderBytes; ++b) {
            r[b] = static_cast<uint8_t>(rd());
        }
    }
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    auto nextSend = start;
    // With a timeout of 500 ms, requests go out at 0 and 150 ms, and the last wait runs to 500.
    for (int sends = 0; Clock::now() < deadline;) {
        if (sends < 2 && Clock::now() >= nextSend) {
            for (size_t i = 0; i < servers.size(); ++i) {
                if (known[i]) {
                    ::sendto((to[i].ss_family == AF_INET6 ? udp6 : udp4).get(), requests[i].data(),
                             kHeaderBytes, 0, reinterpret_cast<const sockaddr*>(&to[i]), toLen[i]);
                }
            }
            ++sends;
            nextSend += std::chrono::milliseconds(kResendMs);
        }
        auto wake = sends < 2 ? std::min(nextSend, deadline) : deadline;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        struct pollfd p[2] = {{udp4.get(), POLLIN, 0}, {udp6.get(), POLLIN, 0}};
        // The clamp matters when wake has just passed: a negative timeout would make poll wait
        // without limit. A negative descriptor in p is ignored by poll.
        if (::poll(p, 2, static_cast<int>(std::max<int64_t>(ms.count(), 0))) <= 0) {
            continue;
        }
        // Even turns read IPv4, odd ones IPv6, at most 16 datagrams each, so stray traffic cannot
        // hold off the deadline check.
        for (int n = 0; n < 32; ++n) {
            uint8_t buf[548];
            const int from = n % 2 == 0 ? udp4.get() : udp6.get();
            ssize_t got = from >= 0 ? ::recv(from, buf, sizeof buf, 0) : -1;
            if (got < static_cast<ssize_t>(kHeaderBytes)) {
                continue;  // this socket is drained (or sent a runt); the other may hold one
            }
            if (buf[0] != 0x01 || buf[1] != 0x01) {  // binding success response only
                continue;
            }
            for (size_t i = 0; i < servers.size(); ++i) {
                // A response repeats the request's bytes 4 to 19, the fixed cookie and the random
                // ID, so a late answer to the first send still counts.
                if (std::memcmp(buf + 4, requests[i].data() + 4, kHeaderBytes - 4) == 0) {
                    if (i != 0) {
                        Trace("STUN: %s:%u did not answer first; using %s:%u",
                              servers[0].first.c_str(), servers[0].second, servers[i].first.c_str(),
                              servers[i].second);
                    }
                    return servers[i];
                }
            }
        }
    }
    Trace("STUN: none of %zu servers answered in %d ms", servers.size(), timeout_ms);
    return servers.front();
}

}  // namespace vantor::pppp
