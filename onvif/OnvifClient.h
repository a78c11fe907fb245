// A client of one ONVIF camera (Profile S/T subset): device and media services, PTZ, imaging
// and a PullPoint event subscription, over SOAP 1.2 on HTTP.
//
// Authentication: every request carries a WS-Security UsernameToken with PasswordDigest, its
// Created time corrected by the camera's clock offset (connect() measures it with the
// unauthenticated GetSystemDateAndTime); a camera that answers 401 with a digest challenge gets
// HTTP digest as well.
//
// Thread: one thread at a time per object (not internally locked); different objects are
// independent. Blocking: every call blocks its caller for at most Options::timeout_ms per
// request it sends (connect() sends up to three). Ownership: plain value data only; the
// subscription is the camera's, ended by unsubscribe() or its own termination time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HttpExchange.h"
#include "OnvifTypes.h"

namespace vantor::onvif {

class OnvifClient {
  public:
    struct Options {
        std::string host;
        int port = 80;
        // The device service's URL as discovery named it (an XAddr); empty:
        // http://host:port/onvif/device_service, the usual path.
        std::string deviceServiceUrl;
        std::string user, password;
        int timeout_ms = 10000;
        // Measure the camera's clock in connect(); off, the token uses this machine's clock.
        bool syncClock = true;
        size_t maxBodyBytes = 4 * 1024 * 1024;  // snapshots; SOAP answers stop at kMaxSoapBytes
    };

    explicit OnvifClient(Options options);

    // Clock offset, then the service addresses (GetCapabilities, else GetServices). Must
    // succeed before the other calls; a camera without a media service is kNotOffered.
    OnvifResult connect();
    // Camera clock minus this machine's, in seconds (0 before connect()).
    int64_t clockOffsetSeconds() const { return clockOffset_; }
    void setClockOffsetSeconds(int64_t s) { clockOffset_ = s; }
    const ServiceAddresses& services() const { return services_; }

    OnvifResult getDeviceInformation(DeviceInformation* out);
    OnvifResult getProfiles(std::vector<MediaProfile>* out);
    // rtsp:// URI of a profile, RTP over RTSP (the camera streams over TCP interleaved or UDP,
    // the player's choice).
    OnvifResult getStreamUri(const std::string& profileToken, std::string* uri);
    OnvifResult getSnapshotUri(const std::string& profileToken, std::string* uri);
    // GetSnapshotUri, then the image over HTTP (digest when asked); checks it is a JPEG.
    OnvifResult fetchSnapshot(const std::string& profileToken, std::string* jpeg);

    // PTZ, velocities in -1..1 (the generic velocity space); needs services().ptz.
    OnvifResult continuousMove(const std::string& profileToken, double pan, double tilt,
                               double zoom);
    OnvifResult stop(const std::string& profileToken);
    OnvifResult getPresets(const std::string& profileToken, std::vector<PtzPreset>* out);
    // A new preset named `name` at the current position; its token.
    OnvifResult setPreset(const std::string& profileToken, const std::string& name,
                          std::string* presetToken);
    OnvifResult gotoPreset(const std::string& profileToken, const std::string& presetToken);
    OnvifResult gotoHome(const std::string& profileToken);

    // Imaging of a video source; setImagingSettings sends only the values given.
    OnvifResult getImagingSettings(const std::string& videoSourceToken, ImagingSettings* out);
    // The ranges the values take (imaging GetOptions).
    OnvifResult getImagingOptions(const std::string& videoSourceToken, ImagingOptions* out);
    OnvifResult setImagingSettings(const std::string& videoSourceToken,
                                   std::optional<double> brightness,
                                   std::optional<double> contrast);

    // Events: one PullPoint subscription per object (a new one replaces the old address).
    OnvifResult createPullPoint(int terminationSeconds);
    // Waits on the camera up to waitSeconds (the request's own time-out is extended by it).
    OnvifResult pullMessages(int waitSeconds, int limit, std::vector<OnvifEvent>* out);
    OnvifResult renew(int terminationSeconds);
    OnvifResult unsubscribe();
    const std::string& subscriptionAddress() const { return subscription_; }

  private:
    OnvifResult call(const std::string& url, const std::string& body, std::string* answer,
                     const std::string& wsaHeaders = "", int extraWait_ms = 0);
    OnvifResult needPtz() const;
    // An imaging operation whose one argument is the video source's token (Get...).
    OnvifResult askImaging(const char* operation, const std::string& source, std::string* answer);
    time_t cameraNow() const;

    Options options_;
    std::string deviceUrl_;
    ServiceAddresses services_;
    int64_t clockOffset_ = 0;
    bool connected_ = false;
    std::string subscription_;
};

}  // namespace vantor::onvif
