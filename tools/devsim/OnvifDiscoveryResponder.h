// WS-Discovery for the simulator's ONVIF cameras: answers a Probe for NetworkVideoTransmitter
// (or for any type) with one ProbeMatches datagram per camera the lister names, sent back to
// the prober. Listens on the loopback interface only (broadcasts to 127.255.255.255 and
// unicast to 127.x).
//
// Thread: start/stop on the owner's thread; one receive thread; the lister is called on it.
#pragma once

#include <atomic>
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

    // The ProbeMatches text for one entry, answering MessageID `relatesTo`.
    static std::string ProbeMatches(const Entry& e, const std::string& relatesTo);

  private:
    void loop();

    Lister lister_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> answered_{0};
    std::thread thread_;
};

}  // namespace devsim
