// Results and records of the ONVIF calls (Profile S/T subset): plain values, no ownership.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantor::onvif {

enum class OnvifStatus {
    kOk = 0,
    kConnectFailed,  // no TCP connection within the time-out
    kTimedOut,       // the answer did not end within the time-out
    kHttpError,      // an HTTP status other than 200 (and not an authentication refusal)
    kAuthRefused,    // 401 after our credentials, or a SOAP NotAuthorized fault
    kFault,          // a SOAP fault other than refused credentials
    kBadAnswer,      // not HTTP, not XML, not SOAP, or a required element missing
    kTooLarge,       // an answer over the size bound
    kNotOffered,     // the camera offers no such service
    kBadArgument,    // the caller's value cannot be sent (empty token, out of range)
};

const char* StatusName(OnvifStatus status);

struct OnvifResult {
    OnvifStatus status = OnvifStatus::kOk;
    std::string message;  // for the user: what failed, with the camera's own fault text
    bool ok() const { return status == OnvifStatus::kOk; }
    static OnvifResult Ok() { return {}; }
    static OnvifResult Fail(OnvifStatus s, std::string m) { return {s, std::move(m)}; }
};

struct DeviceInformation {
    std::string manufacturer, model, firmwareVersion, serialNumber, hardwareId;
};

// Service addresses (XAddr) by what GetCapabilities or GetServices named; empty: not offered.
struct ServiceAddresses {
    std::string device, media, ptz, events, imaging;
    bool pullPointSupported = false;
};

struct MediaProfile {
    std::string token, name;
    std::string encoding;  // "H264", "H265", "JPEG"...
    int width = 0, height = 0;
    std::string videoSourceToken;
    bool ptz = false;  // carries a PTZ configuration
};

struct PtzPreset {
    std::string token, name;
};

struct ImagingSettings {
    bool hasBrightness = false, hasContrast = false;
    double brightness = 0, contrast = 0;
};

// The ranges the imaging service takes (GetOptions). A camera that names none for a value, or
// a range that is empty or reversed, leaves it at 0-100, the common range.
struct ImagingRange {
    double min = 0, max = 100;
    bool given = false;
    // v in the range, as a fraction 0..1 (clamped), and back.
    double fraction(double v) const;
    double value(double fraction) const;
};
struct ImagingOptions {
    ImagingRange brightness, contrast;
};

// One notification of a pull point: the topic as the camera wrote it ("tns1:VideoSource/
// MotionAlarm"), its UTC time text and its simple items.
struct OnvifEvent {
    std::string topic;
    std::string utcTime;
    std::string propertyOperation;  // Initialized, Changed, Deleted
    std::vector<std::pair<std::string, std::string>> source, data;
    // A motion topic whose state item is true.
    bool isMotion() const;
    bool motionState() const;
};

// One camera found by WS-Discovery.
struct DiscoveredCamera {
    std::string endpoint;             // EndpointReference address (urn:uuid:...)
    std::vector<std::string> xaddrs;  // device service URLs
    std::vector<std::string> scopes;
    std::string name;      // from onvif://www.onvif.org/name/..., percent-decoded
    std::string hardware;  // from .../hardware/...
    std::string host;      // of the first XAddr
    int port = 80;
};

}  // namespace vantor::onvif
