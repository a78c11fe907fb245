/*
 * Hides the differences between the camera and the recorder library behind one set of calls, each
 * of which picks its branch from the request. No state is kept here: the caller holds the handle
 * from Open and must pass it back with the same request, since a handle means something only to
 * the library that made it. The order is Open, then Ask, then StopAsking if the stream should end,
 * and finally Close. Events go to the caller raw, and Classify turns them into verdicts both
 * libraries share.
 */
#include "DownloadLibrary.h"

#include <cstdio>
#include <cstring>

#include "RecordAssembler.h"
#include "darvel.h"
#include "morsk.h"

namespace pellion {

using vantor::client::kPellionKindDirect;
using vantor::client::kPellionLibraryRecorder;
using vantor::client::PellionRequest;

namespace {

// Handed to RecordAssembler through EndKind; the camera's counterpart is defined there.
constexpr uint8_t kRecorderEndKind = 6;
constexpr int kMorskTcp = 0;
constexpr int kMorskP2p = 1;
constexpr int32_t kRecorderPlayMode = 0;

bool Recorder(const PellionRequest& r) {
    return r.library == kPellionLibraryRecorder;
}

// Copies into a fixed library field, whose size N is deduced from the array. Text of N characters
// or more is cut to N - 1, so the field is terminated in every case.
template <size_t N>
void Put(char (&to)[N], const std::string& from) {
    std::snprintf(to, N, "%s", from.c_str());
}

// The library fields are signed 32-bit. A larger value is held at the maximum instead of wrapping
// to a negative one: 3000000000 becomes 2147483647.
int32_t Clamp32(uint64_t v) {
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

// Event codes belong to the library that sent them, so the request must be the one the instance
// was opened with. Codes not listed give kNone, which DownloadJob ignores.
DownloadLibrary::Verdict DownloadLibrary::Classify(const PellionRequest& request, int event) {
    if (Recorder(request)) {
        switch (event) {
            case MORSK_EVENT_ONLINE:
                return Verdict::kOnline;
            case MORSK_EVENT_REJECTED:
                return Verdict::kRefused;
            // A failed connect counts as an invalid ID here, and DownloadJob::Connect treats that
            // verdict as final and does not try again.
            case MORSK_EVENT_INVALID_ID:
            case MORSK_EVENT_CONNECT_FAIL:
                return Verdict::kInvalidId;
            case MORSK_EVENT_NOT_ONLINE:
                return Verdict::kNotOnline;
            case MORSK_EVENT_LOST:
            case MORSK_EVENT_TIMEOUT:
                return Verdict::kLost;
            default:
                return Verdict::kNone;
        }
    }
    switch (event) {
        case DARVEL_EVENT_ONLINE:
            return Verdict::kOnline;
        case DARVEL_EVENT_ACCOUNT_REFUSED:
            return Verdict::kRefused;
        case DARVEL_EVENT_INVALID_ID:
        case DARVEL_EVENT_NO_FAMILY:
            return Verdict::kInvalidId;
        case DARVEL_EVENT_NOT_ONLINE:
            return Verdict::kNotOnline;
        case DARVEL_EVENT_LOST:
        case DARVEL_EVENT_TIMEOUTS:
            return Verdict::kLost;
        default:
            return Verdict::kNone;
    }
}

int DownloadLibrary::Open(const PellionRequest& request, EventCallback on_event,
                          FrameCallback on_frame, void* user, std::string* error) {
    const bool direct = request.kind == kPellionKindDirect;
    if (Recorder(request)) {
        // Zeroed first, so the address fields of the way not taken stay empty.
        DeviceConnectInfo info{};
        Put(info.user, request.user);
        Put(info.password, request.password);
        if (direct) {
            Put(info.host, request.host);
            info.port = request.port;
        } else {
            Put(info.deviceId, request.device_id);
        }
        const int h = nas_net_work_createInstance(info, direct ? kMorskTcp : kMorskP2p);
        if (h < 0) {
            *error =
                std::string("the recorder library refused an instance: ") + morsk_result_text(h);
            return -1;
        }
        // Both callbacks are set before the start, so that no early event or frame is missed.
        nas_net_work_set_event_callback(h, on_event, user);
        nas_record_data_callback(h, on_frame, user);
        if (nas_net_work_start(h) != 1) {
            *error = "cannot start the connection to " + request.Label();
            // The instance already exists at this point, and the caller gets only -1, so it has to
            // be destroyed here.
            Close(request, h);
            return -1;
        }
        return h;
    }
    const int h = device_net_work_createInstanceEx(
        request.user.c_str(), request.password.c_str(), direct ? "" : request.device_id.c_str(),
        direct ? request.host.c_str() : "", direct ? request.port : 0,
        direct ? DARVEL_KIND_TCP : DARVEL_KIND_P2P);
    if (h < 0) {
        *error = std::string("the camera library refused an instance: ") + darvel_result_text(h);
        return -1;
    }
    device_net_work_set_event_callback(h, on_event, user);
    device_record_data_callback(h, on_frame, user);
    if (device_net_work_start(h) != 1) {
        *error = "cannot start the connection to " + request.Label();
        Close(request, h);
        return -1;
    }
    return h;
}

// The frame callback is removed first, then the instance is stopped, and destroyed last; the
// handle must not be used afterwards.
void DownloadLibrary::Close(const PellionRequest& request, int instance) {
    if (Recorder(request)) {
        nas_record_data_callback(instance, nullptr, nullptr);
        nas_net_work_set_event_callback(instance, nullptr, nullptr);
        nas_net_work_stop(instance);
        nas_net_work_destroyInstance(instance);
        return;
    }
    device_record_data_callback(instance, nullptr, nullptr);
    device_net_work_stop(instance);
    device_net_work_destroyInstance(instance);
}

// An offset of 0 asks for the whole recording, a larger one continues it. True means only that the
// library accepted the request, which the recorder library shows by a positive result and the
// camera library by exactly 1.
bool DownloadLibrary::Ask(const PellionRequest& request, int instance, uint64_t offset) {
    if (Recorder(request)) {
        NasPlayback r{};
        r.partition = request.partition;
        Put(r.fileName, request.file_name);
        r.fileSize = Clamp32(request.size_bytes);
        r.fileOffset = Clamp32(offset);
        r.mode = kRecorderPlayMode;
        return nas_record_playback_control(instance, &r) > 0;
    }
    DarvelPlaybackRecord control{};
    Put(control.fileName, request.file_name);
    control.offset = Clamp32(offset);
    control.streamId = DARVEL_PLAYBACK_DOWNLOAD;
    return device_record_playback_control(instance, &control, sizeof control) == 1;
}

// Sent through the same control call as Ask, with the field that selected playing or downloading
// now set to stop. The result is ignored, as DownloadJob closes the instance next in any case.
void DownloadLibrary::StopAsking(const PellionRequest& request, int instance) {
    if (Recorder(request)) {
        NasPlayback r{};
        r.partition = request.partition;
        Put(r.fileName, request.file_name);
        r.mode = NAS_PLAYBACK_MODE_END;
        nas_record_playback_control(instance, &r);
        return;
    }
    DarvelPlaybackRecord stop{};
    Put(stop.fileName, request.file_name);
    stop.streamId = DARVEL_PLAYBACK_STOP;
    device_record_playback_control(instance, &stop, sizeof stop);
}

uint8_t DownloadLibrary::EndKind(const PellionRequest& request) {
    return Recorder(request) ? kRecorderEndKind : RecordAssembler::kCameraEndKind;
}

const char* DownloadLibrary::Name(const PellionRequest& request) {
    return Recorder(request) ? "recorder" : "camera";
}

}  // namespace pellion
