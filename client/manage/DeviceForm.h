// The values of the add/edit device dialog, their checks, and the way they become a device's
// persistent block (and back).
//
// Thread: any (plain value type). Texts are UTF-8. A text that would be cut when stored or
// connected is refused instead: a cut address or device ID could reach another device.
#pragma once

#include <cstdint>
#include <string>

#include "SearchResults.h"
#include "client/core/DeviceIdentity.h"
#include "client/devices/StreamModes.h"

namespace vantor::client {

struct DeviceForm {
    static constexpr int kDefaultPort = 81;
    static constexpr int kPortMin = 1;
    static constexpr int kPortMax = 65534;
    static constexpr int kPortWhenZero = 80;
    // A new device follows its pane's size ("Auto"): sub-streams in the grid, the main
    // stream maximised or full screen.
    static constexpr int kDefaultVideoMode = kVideoModeAuto;
    // What a connection can carry: the connect record's host field holds 63 bytes, the
    // device ID field of the list 31.
    static constexpr size_t kHostMaxBytes = 63;
    static constexpr size_t kIdMaxBytes = kDeviceIdBytes - 1;

    std::string name;
    std::string host;
    std::string port_text = std::to_string(kDefaultPort);
    std::string user;
    std::string password;
    int video_mode = kDefaultVideoMode;
    bool p2p = true;
    std::string device_id;
    std::string kind_text = "ipc";
    bool rtsp_udp = false;  // ONVIF cameras only
    // The device certificate's fingerprint as typed or found (DeviceFingerprint's forms); empty:
    // not pinned.
    std::string fingerprint;

    // What the checks found, in the order they are made. The dialog shows the matching text.
    enum class Problem {
        kNone,
        kPortRange,        // direct connection only: port not an integer 1-65534
        kNameOrUserEmpty,  // DevNotify 2
        kIdEmpty,          // DevNotify 11
        kHostEmpty,        // DevNotify 12
        kHostTooLong,
        kIdTooLong,
        kFingerprintMalformed,  // P2P only: not 64 hex digits (colons and spaces allowed)
    };

    static DeviceForm ForAdd() { return DeviceForm{}; }
    // A found device: its row texts, user "admin", empty password, P2P ticked, video mode 1.
    static DeviceForm FromSearchRow(const SearchResults::Row& row);
    static DeviceForm FromIdentity(const DeviceIdentity& identity, int32_t kind);

    Problem Validate() const;
    // The port as stored: the typed integer, 0 becoming 80. Only meaningful after Validate
    // passed; a P2P device with an unreadable port keeps 80.
    uint16_t StoredPort() const;
    // The persistent block (Validate must have passed); key is the creation stamp.
    DeviceIdentity ToIdentity(uint32_t key) const;
    // An ONVIF camera has no device ID of its own: the one it is filed under (alarm photos,
    // the found list) comes from the address it was added with, and stays when it is edited.
    static std::string OnvifDeviceId(const std::string& host, uint16_t port);
    // "wvr" 1, "switch" 2, "alram_ipc" 3, "door_bell" 4, "no_ptz_ipc" 5, "onvif" 6, anything
    // else 0.
    static int32_t KindFromText(const std::string& kind_text);

    // The port text as a number in 1-65534; false for anything else (blanks, signs, digits
    // beyond the range).
    static bool ParsePort(const std::string& text, int* port);
};

}  // namespace vantor::client
