// Fuzz target: any bytes as a camera's SOAP answer to every reader, and as an HTTP answer (whole
// and cut at a point) to the response reader and the digest challenge parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "onvif/HttpDigest.h"
#include "onvif/HttpExchange.h"
#include "onvif/Soap.h"

using namespace vantor::onvif;

// Runs one input through the parsers in turn and mostly ignores their results, since the aim is
// that no bytes make them crash. Where a result has a bound, exceeding it calls __builtin_trap,
// which the fuzzer reports as a crash. Output objects are local, so a finding depends on its input
// alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    time_t t = 0;
    ParseSystemDateAndTime(text, &t);
    DeviceInformation info;
    ParseDeviceInformation(text, &info);
    ServiceAddresses s;
    ParseCapabilities(text, &s);
    // Shares its output with the call above, so it also runs on an object already filled.
    ParseServices(text, &s);
    std::vector<MediaProfile> profiles;
    if (ParseProfiles(text, &profiles).ok() && profiles.size() > kMaxListItems) {
        __builtin_trap();
    }
    std::string uri;
    ParseMediaUri(text, &uri);
    std::vector<PtzPreset> presets;
    ParsePresets(text, &presets);
    std::string token;
    ParseSetPreset(text, &token);
    ImagingSettings img;
    ParseImagingSettings(text, &img);
    std::string addr;
    ParseSubscription(text, &addr);
    std::vector<OnvifEvent> events;
    if (ParsePullMessages(text, &events).ok()) {
        if (events.size() > kMaxListItems) {
            __builtin_trap();
        }
        for (const auto& e : events) {
            (void)e.motionState();
        }
    }
    HttpLimits limits;
    // Low limits let short inputs reach the too-large paths.
    limits.maxHeaderBytes = 2048;
    limits.maxBodyBytes = 2048;
    for (bool closed : {false, true}) {
        HttpResponse r;
        bool complete = false;
        if (ParseHttpResponse(text, closed, limits, &r, &complete).ok() && complete &&
            r.body.size() > limits.maxBodyBytes) {
            __builtin_trap();
        }
    }
    HttpDigest d;
    // An answer is built only from an accepted challenge; the fixed client nonce keeps runs
    // repeatable.
    if (d.parse(text)) {
        (void)d.authorization("POST", "/onvif/device_service", "admin", "pw", "0a4f113b");
    }
    Url u;
    ParseUrl(text, &u);
    return 0;
}
