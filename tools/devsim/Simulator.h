// A simulator run: the devices of the fleet, their shared video loops, the LAN search
// responder, and the control commands that tests and demos send (one line in, one line out).
//
// Thread: start/stop on the owner's thread; execute() from any thread (commands are
// serialised). Ownership: owns the devices; stop() or the destructor ends all their threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LanSearchResponder.h"
#include "OnvifFleet.h"
#include "SimDevice.h"
#include "platform/sync/CriticalLock.h"

namespace devsim {

class Simulator {
  public:
    static constexpr size_t kMaxCommandBytes = 1024;

    ~Simulator();
    // Creates and starts every device; lanSearchPort 0 disables the search responder, a
    // negative one takes any free port (see lanSearchPort()). False
    // with a message when a device cannot start (everything started so far is stopped).
    bool start(const std::vector<DeviceProfile>& devices, int lanSearchPort, std::string* error);
    // What the devices' video shows; before start().
    void setContent(const VideoContent& content) { loops_.setContent(content); }
    void stop();
    // The WS-Discovery port of the ONVIF faces (0 off, -1 any free); before start().
    void setOnvifDiscoveryPort(int port) { onvifDiscoveryPort_ = port; }
    OnvifFleet& onvif() { return onvif_; }

    // One control command; the reply starts with "ok" or "error". "quit" sets quitRequested.
    std::string execute(const std::string& line);
    bool quitRequested() const { return quit_; }
    static const char* CommandHelp();

    // One line per device: id kind p2p-port http-host:port.
    std::string listing();
    SimDevice* find(const std::string& id);
    size_t deviceCount() const { return devices_.size(); }
    uint16_t lanSearchPort() const { return lan_.port(); }

  private:
    std::vector<SimDevice*> select(const std::string& id);

    VideoLoopCache loops_;
    std::vector<std::unique_ptr<SimDevice>> devices_;
    LanSearchResponder lan_;
    OnvifFleet onvif_;
    int onvifDiscoveryPort_ = 3702;
    vantor::CriticalLock commandMutex_;
    bool quit_ = false;
};

}  // namespace devsim
