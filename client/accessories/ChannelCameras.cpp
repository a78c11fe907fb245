#include "ChannelCameras.h"

#include <algorithm>
#include <cstring>

#include "client/core/TextField.h"

namespace vantor::client {

void ChannelCameras::Load(const unsigned char* data, size_t length) {
    cameras_ = NasCameras{};
    if (data != nullptr) {
        std::memcpy(&cameras_, data, std::min(length, sizeof cameras_));
    }
    loaded_ = true;
}

std::vector<FoundCamera> ChannelCameras::ParseFound(const unsigned char* data, size_t length) {
    NasCameraSearch found{};
    if (data != nullptr) {
        std::memcpy(&found, data, std::min(length, sizeof found));
    }
    // The count is the device's word: -3 gives no cameras, and one above the array gives
    // NAS_CAMERA_SEARCH_MAX.
    const int count = std::clamp(found.count, 0, NAS_CAMERA_SEARCH_MAX);
    std::vector<FoundCamera> out;
    for (int i = 0; i < count; ++i) {
        const NasFoundCamera& c = found.camera[i];
        FoundCamera f;
        f.alias = FieldText(c.alias);
        f.address = FieldText(c.ipAddr);
        f.mac = FieldText(c.mac);
        f.device_id = FieldText(c.deviceId);
        f.raw = c;
        out.push_back(std::move(f));
    }
    return out;
}

// A channel outside 0-3 counts as empty, which is what keeps Describe and ProposeDelete from
// indexing past the array.
bool ChannelCameras::Empty(int channel) const {
    if (channel < 0 || channel >= kChannels) {
        return true;
    }
    return FieldText(cameras_.camera[channel].host).empty();
}

std::string ChannelCameras::Describe(int channel) const {
    if (Empty(channel)) {
        return {};
    }
    // What a person reads: the camera's name and where it is, the MAC only when known.
    const NasCamera& c = cameras_.camera[channel];
    const std::string alias = FieldText(c.alias);
    const std::string mac = FieldText(c.mac);
    std::string text = alias.empty() ? FieldText(c.host) : alias + " \u2014 " + FieldText(c.host);
    if (!mac.empty()) {
        text += " (MAC " + mac + ")";
    }
    return text;
}

int ChannelCameras::ChannelOf(const std::string& device_id) const {
    // Cameras without an ID must not match each other, or the first one assigned would block the
    // rest.
    if (device_id.empty()) {
        return -1;
    }
    for (int k = 0; k < kChannels; ++k) {
        if (!Empty(k) && FieldText(cameras_.camera[k].deviceId) == device_id) {
            return k;
        }
    }
    return -1;
}

std::optional<ChannelChange> ChannelCameras::ProposeAssign(const FoundCamera& camera) const {
    if (!loaded_ || ChannelOf(camera.device_id) >= 0) {
        return std::nullopt;
    }
    for (int k = 0; k < kChannels; ++k) {
        if (!Empty(k)) {
            continue;
        }
        // The whole record is copied, so the other three channels are written back unchanged, as
        // are fields of this channel not set below. With cameras on channels 0, 1 and 3, k is 2
        // here.
        ChannelChange change{k, cameras_};
        NasCamera& c = change.record.camera[k];
        const NasFoundCamera& f = camera.raw;
        std::memcpy(c.alias, f.alias, sizeof c.alias);
        std::memcpy(c.deviceId, f.deviceId, sizeof c.deviceId);
        std::memcpy(c.mac, f.mac, sizeof c.mac);
        std::memcpy(c.host, f.ipAddr, sizeof c.host);
        std::memcpy(c.user, f.user, sizeof c.user);
        std::memcpy(c.pwd, f.pwd, sizeof c.pwd);
        // A found record may lack its terminators; the recorder reads them as texts.
        for (char* field : {c.alias, c.deviceId, c.mac, c.host, c.user, c.pwd}) {
            field[sizeof c.alias - 1] = '\0';
        }
        c.port = f.port;
        c.dhcp = f.dhcp;
        return change;
    }
    return std::nullopt;
}

std::optional<ChannelChange> ChannelCameras::ProposeDelete(int channel) const {
    if (!loaded_ || Empty(channel)) {
        return std::nullopt;
    }
    // Later channels do not move up: deleting channel 1 leaves 2 and 3 in place, and the next
    // assignment fills 1.
    ChannelChange change{channel, cameras_};
    change.record.camera[channel] = NasCamera{};
    return change;
}

}  // namespace vantor::client
