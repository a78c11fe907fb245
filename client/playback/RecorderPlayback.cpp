#include "RecorderPlayback.h"

#include <cstdio>
#include <cstring>

#include "client/devices/CCDevInfo.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

template <size_t N>
void CopyText(char (&to)[N], const char* from, size_t from_bytes) {
    size_t n = 0;
    while (n < from_bytes && n + 1 < N && from[n] != '\0') {
        ++n;
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

constexpr int kMorskTcp = 0;
constexpr int kMorskP2p = 1;
constexpr int32_t kPlayMode = 0;

}  // namespace

int RecorderPlayback::Open(const CCDevInfo& device, MorskEventCallback on_event, void* user,
                           bool* direct) {
    const DeviceIdentity& id = device.identity;
    DeviceConnectInfo info{};
    CopyText(info.user, id.user, sizeof id.user);
    CopyText(info.password, id.password, sizeof id.password);
    CopyText(info.host, id.host, sizeof id.host);
    // A connected channel's record has the ID as the library wants it.
    CopyText(info.deviceId,
             device.connect_info.deviceId[0] != '\0' ? device.connect_info.deviceId : id.device_id,
             sizeof info.deviceId);
    info.port = id.port;
    *direct = id.connection_mode == kConnectDirect;
    const int handle = nas_net_work_createInstance(info, *direct ? kMorskTcp : kMorskP2p);
    if (handle < 0) {
        DebugOut("recorder playback: no instance (%d)\n", handle);
        return -1;
    }
    nas_net_work_set_event_callback(handle, on_event, user);
    nas_net_work_start(handle);
    return handle;
}

bool RecorderPlayback::Control(int handle, int partition, const std::string& file_name,
                               uint32_t size_bytes, uint32_t offset, bool play) {
    NasPlayback r{};
    r.partition = partition;
    std::snprintf(r.fileName, sizeof r.fileName, "%s", file_name.c_str());
    r.fileSize = static_cast<int32_t>(size_bytes > INT32_MAX ? INT32_MAX : size_bytes);
    r.fileOffset = static_cast<int32_t>(offset > INT32_MAX ? INT32_MAX : offset);
    r.mode = play ? kPlayMode : NAS_PLAYBACK_MODE_END;
    return nas_record_playback_control(handle, &r) > 0;
}

void RecorderPlayback::SetData(int handle, MorskFrameCallback cb, void* user) {
    nas_record_data_callback(handle, cb, user);
}

void RecorderPlayback::Close(int handle) {
    nas_record_data_callback(handle, nullptr, nullptr);
    nas_net_work_set_event_callback(handle, nullptr, nullptr);
    nas_net_work_stop(handle);
    nas_net_work_destroyInstance(handle);
}

bool RecorderPlayback::IsOffline(int event) {
    return event == MORSK_EVENT_LOST || event == MORSK_EVENT_NOT_ONLINE ||
           event == MORSK_EVENT_REJECTED || event == MORSK_EVENT_INVALID_ID ||
           event == MORSK_EVENT_TIMEOUT || event == MORSK_EVENT_CONNECT_FAIL;
}

}  // namespace vantor::client
