// The ONVIF faces of a simulator run: for every device whose profile has an onvifPort, its
// services on that HTTP port, its stream over RTSP, and one WS-Discovery responder for all.
// Control: "onvif" lists the faces; the "alarm" command reaches their event subscriptions.
//
// Thread: start/stop on the owner's thread; raiseMotion/listing/find from any thread after
// start (the set of faces does not change until stop). Ownership: owns the faces; does not own
// the devices, which must outlive stop().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OnvifDiscoveryResponder.h"
#include "OnvifHttpServer.h"
#include "OnvifRtsp.h"
#include "OnvifService.h"

namespace devsim {

class SimDevice;
struct VideoContent;

class OnvifFleet {
  public:
    struct Face {
        std::string id;
        std::unique_ptr<OnvifService> service;
        OnvifHttpServer http;
        OnvifRtsp rtsp;
    };

    ~OnvifFleet();
    // discoveryPort: 0 off, -1 any free port. No faces (nothing asks for one): nothing starts.
    bool start(const std::vector<SimDevice*>& devices, const VideoContent& content,
               int discoveryPort, std::string* error);
    void stop();

    // kind as the alarm command's (1 motion: the video-source topic; 7... others: the cell
    // motion rule's topic). Subscriptions reached.
    int raiseMotion(const std::string& id, uint32_t kind);
    std::string listing() const;  // "ID onvif=HOST:PORT rtsp=PORT" per face
    // Control commands "onvif" (the listing) and "onvif-ptz ID"; the reply starts with "ok" or
    // "error".
    std::string execute(const std::string& cmd, const std::string& id);
    Face* find(const std::string& id);
    int discoveryPort() const { return discovery_.port(); }
    bool empty() const { return faces_.empty(); }

  private:
    std::vector<std::unique_ptr<Face>> faces_;
    OnvifDiscoveryResponder discovery_;
};

}  // namespace devsim
