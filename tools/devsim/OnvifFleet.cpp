/*
 * Builds one face for each device with an ONVIF port and runs them together with a shared
 * discovery responder. start() copies a device's profile into an OnvifConfig, creates the service,
 * starts its HTTP server and, unless the stream comes from elsewhere, its RTSP server. Discovery
 * starts last, because its lister reads the finished face list from the responder's thread; stop()
 * therefore ends discovery first. Motion events and control commands look faces up by device ID in
 * the same list.
 */
#include "OnvifFleet.h"

#include <algorithm>
#include <cstdio>

#include "SimDevice.h"
#include "VideoLoop.h"
#include "onvif/HttpDigest.h"

namespace devsim {

OnvifFleet::~OnvifFleet() {
    stop();
}

bool OnvifFleet::start(const std::vector<SimDevice*>& devices, const VideoContent& content,
                       int discoveryPort, std::string* error) {
    for (SimDevice* d : devices) {
        const DeviceProfile& p = d->profile();
        // Only a negative port leaves the device out.
        if (p.onvifPort < 0) {
            continue;
        }
        auto face = std::make_unique<Face>();
        face->id = p.id;
        OnvifConfig c;
        c.name = p.name;
        c.id = p.id;
        c.user = p.user;
        c.password = p.password;
        c.firmware = p.firmware;
        c.host = p.host;
        // Any value other than exactly "digest" turns digest authentication off.
        c.digestAuth = p.onvifAuth == "digest";
        c.clockOffsetS = p.onvifClockOffset;
        c.mainWidth = p.mainStream.width;
        c.mainHeight = p.mainStream.height;
        c.subWidth = p.subStream.width;
        c.subHeight = p.subStream.height;
        c.ptz = p.kind == DeviceKind::kCamera;
        // Encoded once here and kept in the config.
        c.snapshotJpeg = VideoLoop::EncodeJpeg(p.mainStream, p.name, 0, content);
        c.streamUri = p.onvifStreamUri;
        if (c.streamUri.empty()) {
            // What the face's own streams carry beside the picture (OnvifRtsp's mounts).
            c.mainAudio = {"G711", 64, 8};
            if (OnvifRtsp::HasAacEncoder()) {
                c.subAudio = {"AAC", OnvifRtsp::kAacBitrateKbps, 16};
            }
        }
        face->service = std::make_unique<OnvifService>(c);
        // The server gets a plain pointer to the service, which the face owns and which must
        // outlive it. On failure this face is not yet in the list: stop() ends the earlier ones,
        // and this one goes with its unique_ptr.
        if (!face->http.start(p.host, p.onvifPort, face->service.get(), error)) {
            stop();
            return false;
        }
        // Set after the start, when the server can report its port.
        face->service->setHttpPort(face->http.port());
        // A face whose stream comes from elsewhere runs no RTSP server of its own.
        if (c.streamUri.empty()) {
            std::string rtspError;
            // A failed RTSP start is only logged, and its text stays out of *error: the face goes
            // on serving HTTP, and start() can still succeed.
            if (face->rtsp.start(p.host, 0, d->loop(0), d->loop(1), &rtspError)) {
                face->service->setRtspPort(face->rtsp.port());
            } else {
                std::fprintf(stderr, "devsim: %s: no RTSP stream: %s\n", p.id.c_str(),
                             rtspError.c_str());
            }
        }
        faces_.push_back(std::move(face));
    }
    if (!faces_.empty() && discoveryPort != 0) {
        // A negative port is passed on as 0, which asks the responder for any free one. The lambda
        // runs on the receive thread without a lock, which works because no face is added after
        // this point and stop() joins that thread before clearing the list.
        bool ok = discovery_.start(discoveryPort < 0 ? 0 : discoveryPort, [this] {
            std::vector<OnvifDiscoveryResponder::Entry> out;
            for (const auto& f : faces_) {
                const OnvifConfig& c = f->service->config();
                OnvifDiscoveryResponder::Entry e;
                // A stable endpoint per device ID, as a camera keeps its own across restarts.
                const std::string h = vantor::onvif::HttpDigest::Md5Hex(f->id);
                // Cuts the 32 hex digits of the MD5 into the 8-4-4-4-12 groups of a UUID. The same
                // device ID gives the same endpoint in each run.
                e.endpoint = "urn:uuid:" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" +
                             h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
                // Uses the port the HTTP server reports, not the one in the profile.
                e.xaddr = "http://" + c.host + ":" + std::to_string(f->http.port()) +
                          "/onvif/device_service";
                e.name = c.name;
                e.hardware = "devsim";
                out.push_back(e);
            }
            return out;
        });
        if (!ok) {
            *error = "WS-Discovery port " + std::to_string(discoveryPort) + " cannot be bound";
            // The faces are already running here, so they are taken down again and a failed
            // start() leaves none behind.
            stop();
            return false;
        }
    }
    return true;
}

void OnvifFleet::stop() {
    // Must come first: the lister walks faces_ on the responder's thread, and the join in this
    // call ensures that it is done before the faces go. A second stop() finds an empty list and
    // does nothing more.
    discovery_.stop();
    for (auto& f : faces_) {
        f->service->shutdown();
        f->http.stop();
        f->rtsp.stop();
    }
    faces_.clear();
}

int OnvifFleet::raiseMotion(const std::string& id, uint32_t kind) {
    int n = 0;
    for (auto& f : faces_) {
        // "*" reaches every face. An unknown ID matches none and gives 0.
        if (id == "*" || f->id == id) {
            // Kind 1 passes false and every other kind true; the results are added up over the
            // faces.
            n += f->service->raiseMotion(kind != 1);
        }
    }
    return n;
}

std::string OnvifFleet::listing() const {
    std::string out;
    for (const auto& f : faces_) {
        out += f->id + " onvif=" + f->service->config().host + ":" +
               std::to_string(f->http.port()) + " rtsp=" + std::to_string(f->rtsp.port()) + "\n";
    }
    return out;
}

// Any command other than "onvif" is taken as the PTZ query for id, so the caller must pass only
// the commands meant for the fleet.
std::string OnvifFleet::execute(const std::string& cmd, const std::string& id) {
    if (cmd == "onvif") {
        return "ok\n" + listing();
    }
    Face* f = find(id);
    if (f == nullptr) {
        return "error no ONVIF face '" + id + "'";
    }
    const OnvifPtzState s = f->service->ptz();
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "ok moving=%d pan=%.2f tilt=%.2f zoom=%.2f moves=%llu stops=%llu presets=%llu "
                  "home=%llu",
                  s.moving ? 1 : 0, s.pan, s.tilt, s.zoom, static_cast<unsigned long long>(s.moves),
                  static_cast<unsigned long long>(s.stops),
                  static_cast<unsigned long long>(s.presetGotos),
                  static_cast<unsigned long long>(s.homeGotos));
    return buf;
}

// The returned pointer still belongs to the fleet and is valid only until stop() clears the list.
// If an ID occurs twice, the first face is returned.
OnvifFleet::Face* OnvifFleet::find(const std::string& id) {
    for (auto& f : faces_) {
        if (f->id == id) {
            return f.get();
        }
    }
    return nullptr;
}

}  // namespace devsim
