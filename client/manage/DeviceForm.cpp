/*
 * Converts a device between the text fields a dialog edits and the fixed-size DeviceIdentity
 * record. A form is filled from a search result or an existing identity, checked by Validate and
 * turned back by ToIdentity. ToIdentity reports no errors, so Validate has to come first.
 */
#include "DeviceForm.h"

#include <cstdio>

#include "client/core/DeviceFingerprint.h"
#include "client/core/TextField.h"

namespace vantor::client {

DeviceForm DeviceForm::FromSearchRow(const SearchResults::Row& row) {
    DeviceForm f;
    f.name = row.name;
    f.host = row.address;
    f.port_text = row.port;
    f.user = "admin";
    f.device_id = row.device_id;
    f.kind_text = row.kind_text;
    f.fingerprint = row.fingerprint;
    // An ONVIF camera is reached by its address only.
    f.p2p = row.kind_text != KindText(kKindOnvif);
    return f;
}

DeviceForm DeviceForm::FromIdentity(const DeviceIdentity& id, int32_t kind) {
    DeviceForm f;
    f.name = FieldText(id.name);
    f.host = FieldText(id.host);
    f.port_text = std::to_string(id.port);
    f.user = FieldText(id.user);
    f.password = FieldText(id.password);
    f.video_mode = id.video_mode;
    f.p2p = id.connection_mode == kConnectP2p;
    f.device_id = FieldText(id.device_id);
    f.kind_text = KindText(kind);
    f.rtsp_udp = id.rtsp_udp;
    f.fingerprint = FieldText(id.fingerprint);
    return f;
}

// Accepts one to five decimal digits and writes *port only on success. The length limit keeps the
// value at 99999 or less, so the sum cannot overflow; it counts leading zeros, so "000080" is
// refused.
bool DeviceForm::ParsePort(const std::string& text, int* port) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < kPortMin || value > kPortMax) {
        return false;
    }
    *port = value;
    return true;
}

// Returns the first problem found, so the order of the tests decides which one the user sees.
DeviceForm::Problem DeviceForm::Validate() const {
    int port = 0;
    // A P2P device is reached by its ID: the port field is not used and not checked.
    if (!p2p && !ParsePort(port_text, &port)) {
        return Problem::kPortRange;
    }
    if (name.empty() || user.empty()) {
        return Problem::kNameOrUserEmpty;
    }
    if (p2p && device_id.empty()) {
        return Problem::kIdEmpty;
    }
    if (!p2p && host.empty()) {
        return Problem::kHostEmpty;
    }
    // Both length limits apply to either connection type, because ToIdentity copies host and ID in
    // both cases. They count bytes, not characters.
    if (host.size() > kHostMaxBytes) {
        return Problem::kHostTooLong;
    }
    if (device_id.size() > kIdMaxBytes) {
        return Problem::kIdTooLong;
    }
    std::string hex;
    if (p2p && !DeviceFingerprint::Normalise(fingerprint, &hex)) {
        return Problem::kFingerprintMalformed;
    }
    return Problem::kNone;
}

// A P2P form may hold any port text, since Validate skips it. Unusable text and 0 both become
// kPortWhenZero.
uint16_t DeviceForm::StoredPort() const {
    int port = 0;
    if (!ParsePort(port_text, &port)) {
        port = 0;
    }
    return static_cast<uint16_t>(port == 0 ? kPortWhenZero : port);
}

DeviceIdentity DeviceForm::ToIdentity(uint32_t key) const {
    // Starting from zeros matters because ConnectionSame compares whole arrays with memcmp,
    // including the bytes behind the text.
    DeviceIdentity id{};
    id.key = key;
    CopyTextField(id.name, name);
    CopyTextField(id.host, host);
    id.port = StoredPort();
    CopyTextField(id.user, user);
    CopyTextField(id.password, password);
    id.video_mode = video_mode;
    id.connection_mode = p2p ? kConnectP2p : kConnectDirect;
    // An ID is made up only when an ONVIF form has none; an existing one is kept even if the
    // address changes.
    CopyTextField(id.device_id, device_id.empty() && KindFromText(kind_text) == kKindOnvif
                                    ? OnvifDeviceId(host, StoredPort())
                                    : device_id);
    id.rtsp_udp = rtsp_udp && KindFromText(kind_text) == kKindOnvif;
    // Only a P2P device is pinned; the field of a direct one is not read.
    std::string hex;
    if (p2p && DeviceFingerprint::Normalise(fingerprint, &hex)) {
        CopyTextField(id.fingerprint, hex);
    }
    return id;
}

// The same host and port give the same ID each time. The arithmetic wraps at 32 bits, as FNV-1a
// requires.
std::string DeviceForm::OnvifDeviceId(const std::string& host, uint16_t port) {
    uint32_t h = 2166136261u;  // FNV-1a
    const std::string key = host + ":" + std::to_string(port);
    for (unsigned char c : key) {
        h = (h ^ c) * 16777619u;
    }
    // "onvif-" and eight hex digits take 14 characters, 15 with the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "onvif-%08x", h);
    return text;
}

// Matches the exact spelling, including "alram_ipc"; unknown or empty text counts as a plain
// camera.
int32_t DeviceForm::KindFromText(const std::string& t) {
    if (t == "wvr") {
        return kKindRecorder;
    }
    if (t == "switch") {
        return kKindSwitch;
    }
    if (t == "alram_ipc") {
        return kKindAlarmCamera;
    }
    if (t == "door_bell") {
        return kKindDoorBell;
    }
    if (t == "no_ptz_ipc") {
        return kKindNoPtzCamera;
    }
    if (t == "onvif") {
        return kKindOnvif;
    }
    return kKindCamera;
}

}  // namespace vantor::client
