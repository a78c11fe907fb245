// Settings of the transport taken from the environment at the moment they are needed, so a
// test may set them before it connects. Every value has a bounded range; out-of-range or
// unparsable values fall back to the default.
//   VANTOR_BROADCAST_ADDR          discovery destination (dotted IPv4), default 255.255.255.255
//   VANTOR_PPPP_DISCOVERY_PORT     discovery UDP port, default kDiscoveryPortDefault
//   VANTOR_PPPP_DISCOVERY_MS       discovery window of one connect, 100..60000, default 3000
//   VANTOR_PPPP_KEEPALIVE_MS       keep-alive interval, 50..10000, default 1000; a session is
//                                  declared dead after kDeadIntervals silent intervals
//   VANTOR_PPPP_ICE_ADDRS          comma-separated IPv4 or IPv6 addresses ICE gathers from (tests:
//   the
//                                  loopback or a lab address); unset: every interface
//   VANTOR_PPPP_ICE_FORCE_RELAY    1: ICE uses relayed candidates only (tests, diagnosis)
//   VANTOR_PPPP_SERVERS            a server initialisation string naming signalling brokers that
//                                  every connect adds after its own, and that every device
//                                  started in this process announces itself on
// Thread: any (read-only use of the environment).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ServerList.h"

namespace vantor::pppp {

class TransportConfig {
  public:
    static constexpr int kDefaultDiscoveryMs = 3000;
    static constexpr int kDefaultKeepAliveMs = 1000;

    static in_addr broadcastAddress();
    static uint16_t discoveryPort();
    static int discoveryWindowMs();
    static int keepAliveMs();
    static std::vector<std::string> iceAddresses();
    static bool iceForceRelay();
    // The brokers of VANTOR_PPPP_SERVERS (empty when unset or malformed).
    static std::vector<ServerList::Server> extraServers();
    static std::string extraServersText();
};

}  // namespace vantor::pppp
