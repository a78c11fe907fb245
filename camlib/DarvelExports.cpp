// The C face of the camera library: every export checks the user id, then forwards to the
// session. Contract: include/darvel.h.
#include <cstring>
#include <new>

#include "CAPCamera.h"
#include "CAPP2pCamera.h"
#include "InstanceRegistry.h"
#include "LanSearcher.h"
#include "PPPP_API.h"
#include "darvel.h"
#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"

using vantor::darvel::CAPCamera;
using vantor::darvel::InstanceRegistry;

namespace {

// Null when the registry has no session for the id; DARVEL_SESSION_OR_BAD_ID turns that into
// DARVEL_ERR_BAD_ID.
CAPCamera* Find(int userId) {
    return InstanceRegistry::Instance().Find(userId);
}

// N is deduced from the array, so the bound follows the field if its size changes; a plain pointer
// will not compile here. A 32-byte field takes at most 31 characters and byte 31 is always the
// terminator, so longer text is cut. A null text leaves the field as it was, so the caller must
// have zeroed the record beforehand.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    if (text != nullptr) {
        strncpy(field, text, N - 1);
        field[N - 1] = '\0';
    }
}

// The one search object of the library; created, used and destroyed under searchLock.
vantor::CriticalLock searchLock;
// Null means that no search is open; the initialise, search and uninitialise exports decide by
// this pointer.
vantor::darvel::LanSearcher* searcher = nullptr;

}  // namespace

// Expands to several statements: it declares `cam` in the calling function and may return from
// that function. Use it once per function, at statement level, in functions returning int; it
// cannot be the body of an if without braces.
#define DARVEL_SESSION_OR_BAD_ID(id) \
    CAPCamera* cam = Find(id);       \
    if (cam == nullptr) {            \
        return DARVEL_ERR_BAD_ID;    \
    }

extern "C" {

// The transport call is handed to the registry as a callable, so the registry decides whether it
// runs. The lambda keeps only the pointer, not a copy of the text.
DARVEL_EXPORT int device_net_work_init(const char* initString) {
    // The transport carries its own default for an empty text.
    return InstanceRegistry::Instance().Init(
        [initString] { PPPP_Initialize(initString != nullptr ? initString : ""); });
}

DARVEL_EXPORT int device_net_work_deInit(void) {
    return InstanceRegistry::Instance().DeInit([] { PPPP_DeInitialize(); });
}

DARVEL_EXPORT int device_net_work_NetworkDetect(void) {
    st_PPPP_NetInfo info;
    memset(&info, 0, sizeof(info));
    PPPP_NetworkDetect(&info, 0);
    return 1;
}

DARVEL_EXPORT int device_net_work_GetAPIVersion(void) {
    return DARVEL_API_VERSION;
}

DARVEL_EXPORT const char* darvel_result_text(int result) {
    switch (result) {
        case DARVEL_OK:
            return "done";
        case DARVEL_REFUSED:
            return "refused";
        case DARVEL_ERR_NOT_INIT:
            return "library not initialised";
        case DARVEL_ERR_FULL:
            return "no free instance slot";
        case DARVEL_ERR_BAD_ID:
            return "no such instance";
        case DARVEL_ERR_BAD_KIND:
            return "bad session kind";
        case DARVEL_ERR_NO_MEMORY:
            return "out of memory";
        case DARVEL_ERR_NO_RECORD:
            return "no record";
        case DARVEL_ERR_BUSY:
            return "busy";
        default:
            return "unknown result";
    }
}

// Version of the underlying transport, asked at run time; device_net_work_GetAPIVersion gives this
// library's own compile-time constant.
DARVEL_EXPORT int device_net_work_GetP2PVersion(void) {
    return static_cast<int>(PPPP_GetAPIVersion());
}

// The kind is judged here and passed on as a plain bool, while the lambda does the construction.
// The lambda refers to `info`, this function's own by-value copy, so it must have run before
// Create returns and must not be stored for later.
DARVEL_EXPORT int device_net_work_createInstance(DeviceConnectInfo info, int kind) {
    return InstanceRegistry::Instance().Create(
        kind == DARVEL_KIND_TCP || kind == DARVEL_KIND_P2P,
        [&info, kind] { return vantor::darvel::MakeCameraSession(info, kind); });
}

// Flat-argument form for callers that cannot pass the struct by value. Texts too long for their
// field are cut, and a null text becomes an empty field.
DARVEL_EXPORT int device_net_work_createInstanceEx(const char* user, const char* password,
                                                   const char* deviceId, const char* host, int port,
                                                   int kind) {
    DeviceConnectInfo info;
    // Must come before the copies: CopyText skips null arguments, and without the zero fill those
    // fields would hold leftover stack bytes.
    memset(&info, 0, sizeof(info));
    CopyText(info.user, user);
    CopyText(info.password, password);
    CopyText(info.deviceId, deviceId);
    CopyText(info.host, host);
    info.port = port;
    return device_net_work_createInstance(info, kind);
}

DARVEL_EXPORT int device_net_work_destroyInstance(int userId) {
    vantor::DebugOut("device_net_work_destroyInstance find object. userid:%d", userId);
    int r = InstanceRegistry::Instance().Destroy(userId);
    if (r == 1) {
        vantor::DebugOut("device_net_work_destroyInstance delete object succ. userid:%d", userId);
    }
    return r;
}

DARVEL_EXPORT int device_broadcast_Initialization(void) {
    return device_broadcast_InitializationEx(vantor::darvel::kDefaultSearchPort);
}
// Repeated calls are harmless: while a searcher exists the result is 1 and the new port is
// ignored. To change from one port to another, call device_broadcast_unInitialization in between.
DARVEL_EXPORT int device_broadcast_InitializationEx(int port) {
    vantor::LockGuard g(searchLock);
    if (searcher != nullptr) {
        return 1;
    }
    // With nothrow a failed allocation gives null and so the result 0, where plain new would throw
    // std::bad_alloc towards a C caller.
    searcher = new (std::nothrow) vantor::darvel::LanSearcher(port);
    if (searcher == nullptr) {
        return 0;
    }
    return searcher->Open();
}
DARVEL_EXPORT int device_broadcast_search(DarvelSearchCallback callback, void* user) {
    vantor::LockGuard g(searchLock);
    if (searcher == nullptr) {
        return 0;
    }
    // The lock stays held for the whole Search call, so another thread's uninitialise waits for it
    // and cannot delete the searcher while it is in use.
    return searcher->Search(callback, user);
}
DARVEL_EXPORT int device_broadcast_unInitialization(void) {
    vantor::LockGuard g(searchLock);
    // Deleting null does nothing, so this export also returns 1 when no search was open or when it
    // is called twice.
    delete searcher;
    // Without this the next initialise would take the deleted object for a live one and return 1.
    searcher = nullptr;
    return 1;
}
DARVEL_EXPORT int device_broadcast_ModifyDeviceParam(const void*) {
    return 1;
}

DARVEL_EXPORT int device_net_work_set_event_callback(int userId, DarvelEventCallback cb,
                                                     void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SetEventCallback(cb, user);
}

DARVEL_EXPORT int device_net_work_set_p2pmode_callback(int userId, DarvelP2pModeCallback cb,
                                                       void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SetP2pModeCallback(cb, user);
}

DARVEL_EXPORT int device_net_work_set_alarmMessage_callback(int userId, DarvelAlarmCallback cb,
                                                            void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SetAlarmMessageCallback(cb, user);
}

// Both callbacks are registered in one call and share the single `user` pointer, so a client
// needing separate contexts has to reach them through that one.
DARVEL_EXPORT int device_net_work_param_callback(int userId, DarvelParamDataCallback dataCb,
                                                 DarvelParamResultCallback resultCb, void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SetParamCallback(dataCb, resultCb, user);
}

DARVEL_EXPORT int device_net_work_start(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->Start();
}

DARVEL_EXPORT int device_net_work_startEx(int userId, int reconnect, int lanSearch) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->StartEx(reconnect, lanSearch);
}

DARVEL_EXPORT int device_net_work_startBat(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    vantor::DebugOut("------------device_net_work_startBat------------------\n");
    return cam->StartBat();
}

DARVEL_EXPORT int device_net_work_Connect(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->Connect();
}

DARVEL_EXPORT int device_net_work_stop(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->Stop();
}

DARVEL_EXPORT int device_net_work_set_fingerprint(int userId, const char* fingerprint) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    auto* p2p = dynamic_cast<vantor::darvel::CAPP2pCamera*>(cam);
    if (p2p == nullptr) {
        return DARVEL_ERR_BAD_KIND;
    }
    return p2p->SetFingerprint(fingerprint) ? DARVEL_OK : DARVEL_REFUSED;
}

// The older form is the V2 call with sub stream 0, so a change to the V2 order or results applies
// here too.
DARVEL_EXPORT int device_net_work_startStream(int userId, int streamId, DarvelFrameCallback cb,
                                              void* user) {
    return device_net_work_startStreamV2(userId, streamId, 0, cb, user);
}

// The callback is registered before the stream is requested, so that the first frames already have
// a receiver. If registering gives 0 or less, no start request is made.
DARVEL_EXPORT int device_net_work_startStreamV2(int userId, int streamId, int subStream,
                                                DarvelFrameCallback cb, void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    if (cam->SetVideoCallback(cb, user) <= 0) {
        return 0;
    }
    return cam->StartStream(streamId, subStream) > 0 ? 1 : 0;
}

// Both steps run whatever the first one gives, and the result is 1 only if both succeed. With sent
// = 0 and cleared = 1 the caller gets 0, although the callback has already been removed.
DARVEL_EXPORT int device_net_work_stopStream(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    int sent = cam->StopStream();
    int cleared = cam->SetVideoCallback(nullptr, nullptr);
    return sent > 0 && cleared > 0 ? 1 : 0;
}

// Same order as for video: callback first, then the request, and no request when the callback was
// not accepted.
DARVEL_EXPORT int device_net_work_startAudio(int userId, int streamId, DarvelFrameCallback cb,
                                             void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    if (cam->SetAudioCallback(cb, user) <= 0) {
        return 0;
    }
    return cam->StartAudio(streamId) > 0 ? 1 : 0;
}

// Here the callback is cleared before the stop request, the reverse of device_net_work_stopStream.
// Both results are again collected first and combined afterwards, so a failed clear does not keep
// the stop request from being made.
DARVEL_EXPORT int device_net_work_stopAudio(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    int cleared = cam->SetAudioCallback(nullptr, nullptr);
    int sent = cam->StopAudio();
    return sent > 0 && cleared > 0 ? 1 : 0;
}

DARVEL_EXPORT int device_net_work_startTalk(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->StartTalk();
}

DARVEL_EXPORT int device_net_work_stopTalk(int userId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->StopTalk();
}

// Neither the pointer nor the length is checked at this level; the session receives them as given
// and its result is returned unchanged.
DARVEL_EXPORT int device_net_work_sendTalkData(int userId, const char* data, int length) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SendTalkData(data, length);
}

// Any positive session result is narrowed to 1 and anything else to 0, while an unknown id still
// gives DARVEL_ERR_BAD_ID. The parameter and record-file requests below follow the same pattern,
// so session error codes do not reach their callers.
DARVEL_EXPORT int device_net_work_ptz(int userId, int command) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->Ptz(command) > 0 ? 1 : 0;
}

// `record` is untyped: its layout depends on `type`, and this level does not compare `length` with
// either.
DARVEL_EXPORT int device_net_work_set_param(int userId, int type, const void* record, int length) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SetParam(type, record, length) > 0 ? 1 : 0;
}

DARVEL_EXPORT int device_net_work_get_param(int userId, int type) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->GetParam(type) > 0 ? 1 : 0;
}

// Differs from device_net_work_get_param in handing a record to the session along with the type,
// for queries that need arguments.
DARVEL_EXPORT int device_net_work_GetParamEx(int userId, int type, const void* record, int length) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->GetParamEx(type, record, length) > 0 ? 1 : 0;
}

DARVEL_EXPORT int device_record_file_search(int userId, const void* record, int length) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SearchRecordFile(record, length) > 0 ? 1 : 0;
}

DARVEL_EXPORT int device_record_file_searchB(int userId, const void* record, int length) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SearchRecordFileB(record, length) > 0 ? 1 : 0;
}

DARVEL_EXPORT int device_record_file_callback(int userId, DarvelRecordFileCallback cb, void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SetRecordFileCallback(cb, user);
}

// Uses the same callback type as live video and audio but has its own setter, so registering it
// here makes no call to the live ones.
DARVEL_EXPORT int device_record_data_callback(int userId, DarvelFrameCallback cb, void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SetRecordDataCallback(cb, user);
}

DARVEL_EXPORT int device_record_playback_control(int userId, const void* record, int length) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->PlaybackControl(record, length) > 0 ? 1 : 0;
}

DARVEL_EXPORT int device_record_file_set_pos(int userId) {
    return Find(userId) != nullptr ? 1 : DARVEL_ERR_BAD_ID;
}

DARVEL_EXPORT int device_record_file_start(int userId) {
    return device_record_file_set_pos(userId);
}

DARVEL_EXPORT int device_record_file_stop(int userId) {
    return device_record_file_set_pos(userId);
}

// The result is passed through without narrowing, so a caller must test for a positive value and
// not merely for non-zero.
DARVEL_EXPORT int device_net_work_transmit_file(int userId, const DarvelTransferRecord* record) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->TransmitFile(record);
}

// The callback comes with each query and has no setter of its own. The session's result is
// narrowed to 1 or 0.
DARVEL_EXPORT int device_net_work_search_device_log_callback(int userId,
                                                             const DarvelRecordSearch* query,
                                                             DarvelDeviceLogCallback cb,
                                                             void* user) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->SearchDeviceLog(query, cb, user) > 0 ? 1 : 0;
}

DARVEL_EXPORT int device_net_init_wakeup_server(int userId, const char* server, int port,
                                                const char* key, int flags) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->InitWakeupServer(server, port, key, flags);
}

DARVEL_EXPORT int device_net_query_device_status(int userId, const char* deviceId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->QueryDeviceStatus(deviceId);
}

DARVEL_EXPORT int device_net_wakeup_device(int userId, const char* deviceId) {
    DARVEL_SESSION_OR_BAD_ID(userId);
    return cam->WakeupDevice(deviceId);
}

}  // extern "C"
