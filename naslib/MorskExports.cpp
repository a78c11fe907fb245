// The exported C interface of morsk: thin wrappers over the registry and the sessions.
#include <memory>

#include "BroadcastSearch.h"
#include "InstanceRegistry.h"
#include "PPPP_API.h"
#include "morsk.h"
#include "platform/sync/LockGuard.h"

using vantor::LockGuard;
using vantor::morsk::CAPNas;
using vantor::morsk::InstanceRegistry;

namespace {

// Maps an instance number to its session; nullptr becomes MORSK_ERR_BAD_ID in the exports below.
CAPNas* find(int instance) {
    return InstanceRegistry::Instance().Find(instance);
}

// The one search object of the library; created, used and destroyed under searchLock.
vantor::CriticalLock searchLock;
std::unique_ptr<vantor::morsk::BroadcastSearch> searchObject GUARDED_BY(searchLock);

}  // namespace

extern "C" {

// The table decides whether the lambda runs. A null initString is replaced by an empty one, so
// PPPP_Initialize never receives a null pointer.
MORSK_EXPORT int nas_net_work_init(const char* initString) {
    return InstanceRegistry::Instance().Init(
        [initString] { PPPP_Initialize(initString != nullptr ? initString : ""); });
}

MORSK_EXPORT int nas_net_work_deInit(void) {
    return InstanceRegistry::Instance().DeInit([] { PPPP_DeInitialize(); });
}

// The detected network info stays in the local struct and the return is 1 whatever was found, so
// callers learn nothing about the network from it.
MORSK_EXPORT int nas_net_work_NetworkDetect(void) {
    st_PPPP_NetInfo info{};
    PPPP_NetworkDetect(&info, 0);
    return 1;
}

MORSK_EXPORT int nas_net_work_GetAPIVersion(void) {
    return MORSK_API_VERSION;
}

// Returns string literals: they stay valid for the life of the library and the caller must not
// free them.
MORSK_EXPORT const char* morsk_result_text(int result) {
    switch (result) {
        case MORSK_OK:
            return "done";
        case MORSK_REFUSED:
            return "refused";
        case MORSK_ERR_NOT_INIT:
            return "library not initialised";
        case MORSK_ERR_FULL:
            return "no free instance slot";
        case MORSK_ERR_BAD_ID:
            return "no such instance";
        case MORSK_ERR_BAD_KIND:
            return "bad connection kind";
        case MORSK_ERR_NO_MEMORY:
            return "out of memory";
        default:
            return "unknown result";
    }
}

MORSK_EXPORT int nas_net_work_GetP2PVersion(void) {
    return static_cast<int>(PPPP_GetAPIVersion());
}

// The kind is checked here and passed as a bool, so the table can report a bad kind separately
// from a failed allocation, which the factory signals with nullptr. The lambda refers to info,
// this call's own copy, so it must not be kept beyond the call.
MORSK_EXPORT int nas_net_work_createInstance(DeviceConnectInfo info, int kind) {
    return InstanceRegistry::Instance().Create(
        kind == MORSK_KIND_TCP || kind == MORSK_KIND_P2P,
        [&info, kind] { return vantor::morsk::MakeRecorderSession(info, kind); });
}

MORSK_EXPORT int nas_net_work_destroyInstance(int instance) {
    return InstanceRegistry::Instance().Destroy(instance);
}

// 1 means that the instance exists and Start was called, not that the recorder is connected.
MORSK_EXPORT int nas_net_work_start(int instance) {
    CAPNas* s = find(instance);
    if (s == nullptr) {
        return MORSK_ERR_BAD_ID;
    }
    s->Start();
    return 1;
}

// As with start, 1 only confirms that the instance was found and Stop was called.
MORSK_EXPORT int nas_net_work_stop(int instance) {
    CAPNas* s = find(instance);
    if (s == nullptr) {
        return MORSK_ERR_BAD_ID;
    }
    s->Stop();
    return 1;
}

// The session's own result is passed through; the same holds for the other callback setters.
MORSK_EXPORT int nas_net_work_set_event_callback(int instance, MorskEventCallback cb, void* user) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SetEventCallback(cb, user);
}

MORSK_EXPORT int nas_net_work_set_p2pmode_callback(int instance, MorskP2pModeCallback cb,
                                                   void* user) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SetP2pModeCallback(cb, user);
}

MORSK_EXPORT int nas_net_work_set_alarmMessage_callback(int instance, MorskAlarmCallback cb,
                                                        void* user) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SetAlarmMessageCallback(cb, user);
}

// One user pointer serves both callbacks: recordCb for decoded records and resultCb for results.
MORSK_EXPORT int nas_net_work_param_callback(int instance, MorskParamRecordCallback recordCb,
                                             MorskParamResultCallback resultCb, void* user) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SetParamCallback(recordCb, resultCb, user);
}

MORSK_EXPORT int nas_net_work_set_param(int instance, int type, const void* record, int size) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SetParam(type, record, size);
}

// Same path as nas_net_work_set_param, for queries that carry a request record, such as type
// 0x211F, which sends a channel.
MORSK_EXPORT int nas_net_work_device_GetParamEx(int instance, int type, const void* record,
                                                int size) {
    return nas_net_work_set_param(instance, type, record, size);
}

MORSK_EXPORT int nas_net_work_get_param(int instance, int type) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->GetParam(type);
}

// The session takes the channel first and the command second, the reverse of this function's
// order. Both are ints, so the compiler would not notice a swap.
MORSK_EXPORT int nas_net_work_ptz(int instance, int command, int channel) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->Ptz(channel, command);
}

MORSK_EXPORT int nas_net_work_startStream(int instance, int streamid, int channel,
                                          MorskFrameCallback cb, void* user) {
    CAPNas* s = find(instance);
    if (s == nullptr) {
        return MORSK_ERR_BAD_ID;
    }
    // The callback is installed before the stream is requested, so that the first frames already
    // have somewhere to go. If it is refused, no stream is started.
    if (s->SetVideoCallback(cb, user) <= 0) {
        return 0;
    }
    // The caller's stream number is shifted by kNasStreamOffset before it reaches the session. Any
    // positive session result becomes 1 and the rest become 0, so detailed errors do not pass this
    // point.
    return s->StartStream(streamid + vantor::morsk::kNasStreamOffset, channel) > 0 ? 1 : 0;
}

MORSK_EXPORT int nas_net_work_stopStream(int instance, int channel) {
    CAPNas* s = find(instance);
    if (s == nullptr) {
        return MORSK_ERR_BAD_ID;
    }
    return s->StopStream(channel) > 0 ? 1 : 0;
}

MORSK_EXPORT int nas_net_work_startAudio(int instance, int streamid, int channel,
                                         MorskFrameCallback cb, void* user) {
    CAPNas* s = find(instance);
    if (s == nullptr) {
        return MORSK_ERR_BAD_ID;
    }
    // Same order as for video: callback first, then the request.
    if (s->SetAudioCallback(cb, user) <= 0) {
        return 0;
    }
    // Unlike video, the audio stream number goes through without an offset.
    return s->StartAudio(streamid, channel) > 0 ? 1 : 0;
}

MORSK_EXPORT int nas_net_work_stopAudio(int instance, int channel) {
    CAPNas* s = find(instance);
    if (s == nullptr) {
        return MORSK_ERR_BAD_ID;
    }
    return s->StopAudio(channel) > 0 ? 1 : 0;
}

MORSK_EXPORT int nas_net_work_startTalk(int instance) {
    return find(instance) == nullptr ? MORSK_ERR_BAD_ID : 0;
}

MORSK_EXPORT int nas_net_work_stopTalk(int instance) {
    return find(instance) == nullptr ? MORSK_ERR_BAD_ID : 0;
}

// The session's result is returned as it is, not folded to 1 or 0 as in the stream and audio
// calls.
MORSK_EXPORT int nas_net_work_sendTalkData(int instance, int channel, const char* data,
                                           int length) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SendTalkData(channel, data, length);
}

MORSK_EXPORT int nas_record_file_callback(int instance, MorskRecordFileCallback cb, void* user) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SetRecordFileCallback(cb, user);
}

MORSK_EXPORT int nas_record_file_search(int instance, const NasRecordSearch* request) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SearchRecordFile(request);
}

// Sets the receiver of playback frames, separate from the live video and audio callbacks; install
// it before nas_record_playback_control asks for data.
MORSK_EXPORT int nas_record_data_callback(int instance, MorskFrameCallback cb, void* user) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->SetRecordDataCallback(cb, user);
}

MORSK_EXPORT int nas_record_playback_control(int instance, const NasPlayback* request) {
    CAPNas* s = find(instance);
    return s == nullptr ? MORSK_ERR_BAD_ID : s->PlaybackControl(request);
}

MORSK_EXPORT int nas_net_work_set_channel_param(void) {
    return 0;
}
MORSK_EXPORT int nas_net_work_get_channel_param(void) {
    return 0;
}
MORSK_EXPORT int nas_net_work_channel_param_callback(void) {
    return 0;
}

MORSK_EXPORT int nas_broadcast_Initialization(void) {
    LockGuard g(searchLock);
    auto& search = searchObject;
    // The object is created on first use and kept, so a repeated call only runs Open again on the
    // same object.
    if (!search) {
        search.reset(new (std::nothrow) vantor::morsk::BroadcastSearch(MORSK_SEARCH_PORT));
    }
    // A failed allocation leaves the pointer empty and is reported as 0.
    return search ? search->Open() : 0;
}

MORSK_EXPORT int nas_broadcast_search(MorskSearchCallback cb, void* user) {
    LockGuard g(searchLock);
    auto& search = searchObject;
    // Without an earlier nas_broadcast_Initialization there is no object and the answer is 0. The
    // lock is held for the whole of Search, so an uninitialise from another thread waits and
    // cannot destroy the object under it.
    return search ? search->Search(cb, user) : 0;
}

MORSK_EXPORT int nas_broadcast_unInitialization(void) {
    LockGuard g(searchLock);
    // Resetting an empty pointer does nothing, so calling this twice or before initialisation
    // still returns 1. A later initialisation builds a new object.
    searchObject.reset();
    return 1;
}

}  // extern "C"
