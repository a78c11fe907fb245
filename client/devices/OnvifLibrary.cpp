#include "OnvifLibrary.h"

#include <cstring>
#include <thread>
#include <vector>

#include "OnvifSession.h"
#include "darvel_records.h"

namespace vantor::client {

namespace {

constexpr int kParamPresence = DARVEL_GET_RECORD_SCHEDULE;
constexpr int kParamSnapshot = DARVEL_SNAPSHOT;
constexpr int kParamImage = DARVEL_GET_CAMERA_PARAMS;
constexpr int kCameraControl = DARVEL_CAMERA_CONTROL;

}  // namespace

OnvifLibrary::OnvifLibrary() = default;

OnvifLibrary::~OnvifLibrary() {
    DeInit();
}

int OnvifLibrary::DeInit() {
    std::map<int, std::shared_ptr<OnvifSession>> sessions;
    {
        std::lock_guard lock(mu_);
        sessions.swap(sessions_);
    }
    for (auto& [handle, s] : sessions) {
        s->Silence();
        s->Shutdown();
    }
    std::vector<Reaper> reapers;
    {
        std::lock_guard lock(reap_mu_);
        reapers.swap(reapers_);
    }
    for (Reaper& r : reapers) {
        r.thread.join();
    }
    return 1;
}

std::shared_ptr<OnvifSession> OnvifLibrary::Find(int handle) const {
    std::lock_guard lock(mu_);
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second;
}

int OnvifLibrary::Create(const DeviceConnectInfo& info, int /*connection_mode*/) {
    auto session = std::make_shared<OnvifSession>(info);
    std::lock_guard lock(mu_);
    const int handle = next_handle_++;
    sessions_[handle] = std::move(session);
    return handle;
}

int OnvifLibrary::SetCallbacks(int handle, const DeviceCallbacks& callbacks) {
    const auto s = Find(handle);
    if (!s) {
        return -1;
    }
    s->SetCallbacks(callbacks);
    return 1;
}

int OnvifLibrary::Start(int handle) {
    const auto s = Find(handle);
    if (!s) {
        return -1;
    }
    s->Start();
    return 1;
}

int OnvifLibrary::Stop(int handle) {
    const auto s = Find(handle);
    if (!s) {
        return -1;
    }
    s->Stop();
    return 1;
}

int OnvifLibrary::Destroy(int handle) {
    std::shared_ptr<OnvifSession> s;
    {
        std::lock_guard lock(mu_);
        const auto it = sessions_.find(handle);
        if (it == sessions_.end()) {
            return -1;
        }
        s = std::move(it->second);
        sessions_.erase(it);
    }
    // No callback after this; the threads end behind the caller's back.
    s->Silence();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(reap_mu_);
    // Those that have ended are joined here, so a camera reconnecting all day leaves none.
    for (auto it = reapers_.begin(); it != reapers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = reapers_.erase(it);
        } else {
            ++it;
        }
    }
    reapers_.push_back({std::thread([s = std::move(s), done]() mutable {
                            s->Shutdown();
                            s.reset();
                            done->store(true);
                        }),
                        done});
    return 1;
}

int OnvifLibrary::GetParam(int handle, int type) {
    const auto s = Find(handle);
    if (!s) {
        return -1;
    }
    if (type == kParamPresence) {
        s->CheckPresence(type);
        return 1;
    }
    if (type == kParamSnapshot) {
        s->Snapshot(type);
        return 1;
    }
    if (type == kParamImage && s->offersImaging()) {
        s->Imaging(type);
        return 1;
    }
    return 0;  // the native records have no ONVIF counterpart
}

int OnvifLibrary::SetParam(int handle, int type, const void* record, int size) {
    const auto s = Find(handle);
    if (!s || type != kCameraControl || record == nullptr ||
        size < static_cast<int>(2 * sizeof(int32_t))) {
        return -1;
    }
    int32_t control[2];
    std::memcpy(control, record, sizeof control);
    s->SetImaging(control[0], control[1]);
    return 1;
}

int OnvifLibrary::Ptz(int handle, int command, int /*channel*/) {
    const auto s = Find(handle);
    return s ? s->Ptz(command) : 0;
}

int OnvifLibrary::StartStream(int handle, int /*stream_id*/, int sub_stream, int /*channel*/,
                              FrameCallback callback, void* user) {
    const auto s = Find(handle);
    if (!s) {
        return -1;
    }
    s->StartStream(sub_stream, callback, user);
    return 1;
}

int OnvifLibrary::StopStream(int handle, int /*channel*/) {
    const auto s = Find(handle);
    if (!s) {
        return -1;
    }
    s->StopStream();
    return 1;
}

OnvifLibrary::Offers OnvifLibrary::CameraOffers(int handle) const {
    Offers o;
    if (const auto s = Find(handle)) {
        o.ptz = s->offersPtz();
        o.events = s->offersEvents();
        o.imaging = s->offersImaging();
    }
    return o;
}

std::string OnvifLibrary::LastError(int handle) const {
    const auto s = Find(handle);
    return s ? s->lastError() : std::string();
}

void OnvifLibrary::SetRtspOverUdp(int handle, bool udp) {
    if (const auto s = Find(handle)) {
        s->SetRtspOverUdp(udp);
    }
}

bool OnvifLibrary::RtspFellBackToTcp(int handle) const {
    const auto s = Find(handle);
    return s && s->fellBackToTcp();
}

void OnvifLibrary::StreamSize(int handle, int* width, int* height) const {
    *width = *height = 0;
    if (const auto s = Find(handle)) {
        s->streamSize(width, height);
    }
}

}  // namespace vantor::client
