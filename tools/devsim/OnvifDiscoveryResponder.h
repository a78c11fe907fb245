// WS-Discovery for the simulator's ONVIF cameras: answers a Probe for NetworkVideoTransmitter
// (or for any type) with one ProbeMatches datagram per camera the lister names, sent back to
// the prober. Listens on the loopback interface only (broadcasts to 127.255.255.255 and
// unicast to 127.x).
//
// Thread: start/stop on the owner's thread; one receive thread; the lister is called on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

class OnvifDiscoveryResponder {
  public:
    struct Entry {
        std::string endpoint;  // urn:uuid:...
        std::string xaddr;     // http://host:port/onvif/device_service
        std::string name, hardware;
    };
    using Lister = std::function<std::vector<Entry>()>;

    ~OnvifDiscoveryResponder();
    // port 0: any free port. False when the socket cannot be bound.
    bool start(int port, Lister lister);
    void stop();
    int port() const { return port_; }
    uint64_t probesAnswered() const { return answered_.load(); }

    // The ProbeMatches text for one entry, answering MessageID `relatesTo`: a MessageID of its
    // own, and the AppSequence of this responder's instance with message number `number`.
    static std::string ProbeMatches(const Entry& e, const std::string& relatesTo,
                                    uint64_t instance = 1, uint64_t number = 1);
    // The scopes an entry is found by: type, profile, name and hardware.
    static std::vector<std::string> Scopes(const Entry& e);
    // The answers to one datagram: one ProbeMatches per entry that the Probe's Types (none,
    // dn:NetworkVideoTransmitter or tds:Device, by namespace, not prefix) and Scopes (each
    // matched by the rule its MatchBy names: RFC 3986/2396 segment prefixes, the default, or
    // strcmp0) select; none for anything that is not a Probe or names a rule not known here.
    static std::vector<std::string> Answers(const std::string& datagram,
                                            const std::vector<Entry>& entries, uint64_t instance,
                                            uint64_t* number);

  private:
    void loop();

    Lister lister_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> answered_{0};
    uint64_t instance_ = 1;  // the AppSequence's instance: the start time
    uint64_t number_ = 0;    // the AppSequence's last message number (receive thread)
    std::thread thread_;
};

}  // namespace devsim
