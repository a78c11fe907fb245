// WS-Discovery of network video transmitters: a Probe for dn:NetworkVideoTransmitter sent to
// 239.255.255.250:3702 (or to the override in VANTOR_ONVIF_DISCOVERY_ADDR, "host" or
// "host:port", which tests point at loopback), and the ProbeMatches answers read until the
// time-out. Without that override, VANTOR_BROADCAST_ADDR (the LAN search's address) is used
// with port 3702 when set.
//
// Thread: Discover blocks the calling thread for timeout_ms; the parsers are reentrant.
#pragma once

#include <string>
#include <vector>

#include "OnvifTypes.h"

namespace vantor::onvif {

inline constexpr const char* kDiscoveryAddress = "239.255.255.250";
inline constexpr int kDiscoveryPort = 3702;
inline constexpr size_t kMaxDiscoveryAnswers = 256;

// The Probe message with the given MessageID (urn:uuid:...).
std::string ProbeMessage(const std::string& messageId);
// Reads a ProbeMatches datagram; false for anything else (including an answer to another
// probe when relatesTo is not empty and does not match). Appends every match.
bool ParseProbeMatches(const std::string& datagram, const std::string& relatesTo,
                       std::vector<DiscoveredCamera>* out);
// Percent-decoding of a scope's last segment ("Front%20door" -> "Front door").
std::string DecodeScopeText(const std::string& text);

// Sends the probe (twice, 100 ms apart, as UDP may drop one) and collects answers for
// timeout_ms; one entry per endpoint. kOk with an empty list when nothing answered.
OnvifResult Discover(int timeout_ms, std::vector<DiscoveredCamera>* out);

}  // namespace vantor::onvif
