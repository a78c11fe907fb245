// What one simulated device is: identity, kind, account, media formats and which fronts it
// offers. Filled from the fleet file or the command line; immutable once the device runs.
#pragma once

#include <cstdint>
#include <string>

namespace devsim {

// Kind codes as the client stores them (0 camera, 1 NAS/WVR recorder, 2 switch, 3 alarm
// camera, 4 door-bell, 5 camera without pan/tilt).
enum class DeviceKind : int {
    kCamera = 0,
    kNas = 1,
    kSwitch = 2,
    kAlarmCamera = 3,
    kDoorBell = 4,
    kCameraNoPtz = 5,
};

struct StreamFormat {
    int width = 640;
    int height = 360;
    int fps = 25;
    bool h265 = false;  // H.265 instead of H.264 (fleet attribute codec="h265")
};

struct DeviceProfile {
    static constexpr size_t kMaxIdBytes = 31;
    static constexpr size_t kMaxNameBytes = 63;
    static constexpr size_t kMaxAccountBytes = 31;

    std::string id;  // device ID, 3-31 characters
    std::string name = "Camera";
    DeviceKind kind = DeviceKind::kCamera;
    std::string user = "admin";
    std::string password;
    std::string firmware = "48.53.64.1";
    std::string mac = "00:11:22:33:44:55";
    StreamFormat mainStream;
    StreamFormat subStream{320, 180, 15};
    std::string host = "127.0.0.1";  // loopback address of the HTTP front and search replies
    bool p2p = true;                 // reachable by device ID through the transport
    int httpPort = -1;               // -1: no HTTP front; 0: any free port on 127.0.0.1
    bool battery = false;            // accepts only the battery connection attempts
    int sleepAfterMs = 10000;        // battery devices: idle time before going back to sleep
    int alarmIntervalMs = 0;         // 0: alarms only on command
    int recordings = 6;              // files on the simulated memory card
    int recordEveryMin = 60;         // minutes between the starts of the card's recordings
    bool chunked = false;            // HTTP answers in chunked transfer coding
    int onvifPort = -1;              // ONVIF face: -1 none, 0 any free port (OnvifFleet)
    std::string onvifAuth = "wsse";  // ONVIF login: "wsse" (UsernameToken) or "digest" (HTTP)
    int onvifClockOffset = 0;        // seconds the ONVIF face's clock is off
    // The stream address GetStreamUri hands out instead of the face's own RTSP server (an
    // RTSP source of another make, for the client's tests); empty: the face's own.
    std::string onvifStreamUri;
};

const char* KindName(DeviceKind kind);
// Accepts the names ("camera", "camera-noptz", "alarm-camera", "doorbell", "switch", "nas",
// "wvr") and the
// numeric codes; false for anything else.
bool ParseKind(const std::string& text, DeviceKind* kind);

}  // namespace devsim
