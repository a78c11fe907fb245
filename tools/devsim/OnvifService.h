// The ONVIF face of one simulated camera, without sockets: one HTTP request in, one answer
// out. Device, media, PTZ, imaging and PullPoint event services at /onvif/..., the snapshot at
// /onvif/snapshot.jpg.
//
// Authentication as cameras do it: a WS-Security UsernameToken with PasswordDigest whose
// Created time is within five minutes of the camera's clock (the real clock plus clockOffset),
// or, in digest mode, HTTP digest on every request; GetSystemDateAndTime needs neither. The
// snapshot always asks for HTTP digest.
//
// Thread: handle() from any number of connection threads (state under one lock); a PullMessages
// waits, without the lock, until an event or its time-out (at most kMaxPullWait_s).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

// A sound track an ONVIF profile's stream carries: Media's AudioEncoding ("G711", "AAC"), empty
// for none.
struct AudioTrack {
    std::string encoding;
    int bitrateKbps = 0, sampleRateKhz = 0;
};

struct OnvifConfig {
    std::string name = "Camera", id, user = "admin", password, firmware;
    std::string host = "127.0.0.1";
    int httpPort = 0;       // where the services are reached (for the addresses we hand out)
    int rtspPort = 0;       // 0: no stream URI
    std::string streamUri;  // set: every profile's stream URI, the RTSP port unused
    bool digestAuth = false;
    int64_t clockOffsetS = 0;
    int mainWidth = 640, mainHeight = 360, subWidth = 320, subHeight = 180;
    bool ptz = true;
    // The imaging service's ranges (GetOptions), deliberately not 0-100: a client that assumes
    // that range sets the wrong values.
    double brightnessMin = 0, brightnessMax = 255, contrastMin = -50, contrastMax = 50;
    std::string snapshotJpeg;
    AudioTrack mainAudio, subAudio;
};

struct OnvifPtzState {
    double pan = 0, tilt = 0, zoom = 0;           // last velocity asked for
    double posPan = 0, posTilt = 0, posZoom = 0;  // position (moved by presets and home)
    bool moving = false;
    uint64_t moves = 0, stops = 0, presetGotos = 0, homeGotos = 0;
};

class OnvifService {
  public:
    static constexpr int kMaxPullWait_s = 10;
    static constexpr size_t kMaxPresets = 32;
    static constexpr size_t kMaxQueuedEvents = 64;
    static constexpr size_t kMaxSubscriptions = 16;

    explicit OnvifService(OnvifConfig config);

    struct Answer {
        int status = 200;
        std::string contentType = "application/soap+xml; charset=utf-8";
        std::string extraHeaders;  // "Name: value\r\n" lines
        std::string body;
    };
    // method, path, the Authorization header ("" for none), the body.
    Answer handle(const std::string& method, const std::string& path,
                  const std::string& authorization, const std::string& body);

    // A motion event (state true, then false) to every live subscription; how many got it.
    int raiseMotion(bool cellMotion);
    OnvifPtzState ptz() const;
    void setRtspPort(int port);
    // The bound port, for the service addresses handed out (before the first request).
    void setHttpPort(int port) { httpPort_ = port; }
    void shutdown();  // ends waiting pulls at once
    const OnvifConfig& config() const { return config_; }

  private:
    struct Subscription {
        int64_t expires = 0;             // camera time, seconds
        std::deque<std::string> events;  // NotificationMessage texts
    };
    struct Preset {
        std::string token, name;
        double pan, tilt, zoom;
    };

    bool digestOk(const std::string& method, const std::string& path,
                  const std::string& authorization) const;
    Answer digestChallenge() const;
    Answer soap(const std::string& method, const std::string& path,
                const std::string& authorization, const std::string& body);
    int64_t cameraNow() const;
    std::string notification(const std::string& topic, bool state, bool cellMotion) const;

    OnvifConfig config_;
    std::atomic<int> httpPort_{0};
    std::string nonce_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool shutdown_ = false;
    OnvifPtzState ptz_;
    std::vector<Preset> presets_;
    int nextPreset_ = 1;
    double brightness_ = 128, contrast_ = 0;
    std::map<int, Subscription> subscriptions_;
    int nextSubscription_ = 1;
};

}  // namespace devsim
