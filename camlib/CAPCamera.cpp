/*
 * Carries the transport-independent half of a camera session: client calls become request texts
 * that a derived class queues, and answers and frames come back as client callbacks. Request calls
 * build through the shared packet object and pass the text to AddCommandToBuf under one hold of
 * the main lock. On the way back a delivery method checks the stop flag where that rule applies,
 * copies the callback set and calls out from the copy. Several operations are plain defaults that
 * return a fixed value.
 */
#include "CAPCamera.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "CameraCommandTable.h"
#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"

namespace vantor::darvel {

CAPCamera::CAPCamera(const DeviceConnectInfo& info) : info_(info) {
    // The record's texts need not be terminated: terminate them at their last byte.
    info_.user[sizeof(info_.user) - 1] = '\0';
    info_.password[sizeof(info_.password) - 1] = '\0';
    info_.host[sizeof(info_.host) - 1] = '\0';
    info_.deviceId[sizeof(info_.deviceId) - 1] = '\0';
    // Follows the terminators above because the texts are passed without their lengths; a text
    // that filled its field has lost its last byte by then.
    packet_.SetUser(info_.user, info_.password);
    packet_.SetHost(info_.host, info_.port);
    queue_ = std::make_unique<CommandQueue>(kCommandQueueBytes);
    for (int i = 0; i < kThreadCount; ++i) {
        threadState_[i] = -1;
        running_[i].store(false);
        threadArgs_[i] = ThreadArg{this, static_cast<ThreadIndex>(i)};
    }
}

CAPCamera::~CAPCamera() {
    queue_.reset();
    DebugOut("free CAPCamera");
}

int CAPCamera::Start() {
    ClearStopFlag();
    return 1;
}

int CAPCamera::StartEx(int reconnect, int lanSearch) {
    reconnect_.store(reconnect);
    lanSearch_.store(lanSearch);
    ClearStopFlag();
    return 1;
}

int CAPCamera::StartBat() {
    ClearStopFlag();
    return 1;
}

int CAPCamera::Connect() {
    return 0;
}
int CAPCamera::InitWakeupServer(const char*, int, const char*, int) {
    return 1;
}
int CAPCamera::QueryDeviceStatus(const char*) {
    return 1;
}
int CAPCamera::WakeupDevice(const char*) {
    return 1;
}

int CAPCamera::Stop() {
    SetStopFlag();
    return 1;
}

int CAPCamera::SetVideoCallback(DarvelFrameCallback cb, void* user) {
    // Function and user pointer change under one hold of the lock, so a copy taken by snapshot
    // does not pair a new function with an old pointer.
    LockGuard g(callbackLock_);
    cb_.video = cb;
    cb_.videoUser = user;
    return 1;
}

int CAPCamera::StartStream(int, int) {
    return 1;
}
int CAPCamera::StopStream() {
    return 1;
}

int CAPCamera::SetAudioCallback(DarvelFrameCallback cb, void* user) {
    LockGuard g(callbackLock_);
    cb_.audio = cb;
    cb_.audioUser = user;
    return 1;
}

int CAPCamera::StartAudio(int) {
    return 1;
}
int CAPCamera::StopAudio() {
    return 1;
}
int CAPCamera::StartTalk() {
    return 1;
}
int CAPCamera::StopTalk() {
    return 1;
}
int CAPCamera::SendTalkData(const char*, int) {
    return 1;
}

// One hold of the main lock covers both the shared packet object and the queueing. A command for
// which no request can be built answers 1 with nothing queued, so 1 is no proof of sending;
// otherwise the result is that of AddCommandToBuf.
int CAPCamera::Ptz(int command) {
    LockGuard g(mainLock_);
    char text[kGetParamTextBytes];
    int len = 0;
    if (packet_.BuildPtzRequest(command, text, sizeof(text), &len) == 0) {
        return 1;
    }
    return AddCommandToBuf(command, text, static_cast<unsigned>(len));
}

int CAPCamera::SetEventCallback(DarvelEventCallback cb, void* user) {
    LockGuard g(callbackLock_);
    cb_.event = cb;
    cb_.eventUser = user;
    return 1;
}

int CAPCamera::SetP2pModeCallback(DarvelP2pModeCallback cb, void* user) {
    LockGuard g(callbackLock_);
    cb_.p2pMode = cb;
    cb_.p2pModeUser = user;
    return 1;
}

int CAPCamera::SetAlarmMessageCallback(DarvelAlarmCallback cb, void* user) {
    LockGuard g(callbackLock_);
    cb_.alarm = cb;
    cb_.alarmUser = user;
    return 1;
}

int CAPCamera::SearchDeviceLog(const DarvelRecordSearch* query, DarvelDeviceLogCallback cb,
                               void* user) {
    {
        // Stored before the request is queued so that the first answer already finds it, and
        // released before BuildAndQueue takes the main lock, so the two locks are not nested here.
        LockGuard g(callbackLock_);
        cb_.deviceLog = cb;
        cb_.deviceLogUser = user;
    }
    return BuildAndQueue(DARVEL_DEVICE_LOG, query, query != nullptr ? sizeof(*query) : 0,
                         kGetParamTextBytes);
}

int CAPCamera::SearchRecordFile(const void* record, int length) {
    std::string cgi;
    // This text serves only the printed line and the early refusal; BuildAndQueue builds it again
    // from the record. The length is tested first because a negative one would turn into a huge
    // size_t.
    if (length < 0 || !CameraCommandTable::BuildCgi(DARVEL_RECORD_SEARCH, record,
                                                    static_cast<size_t>(length), cgi)) {
        return 0;
    }
    printf("**%s*\n", cgi.c_str());
    return BuildAndQueue(DARVEL_RECORD_SEARCH, record, length, kGetParamTextBytes);
}

// The page request has its own builder in the packet object, so it cannot go through BuildAndQueue
// and repeats that method's lock, build and queue steps with a stack text.
int CAPCamera::SearchRecordFileB(const void* record, int length) {
    LockGuard g(mainLock_);
    char text[kGetParamTextBytes];
    int len = 0;
    if (packet_.BuildRecordPageCommand(record, length, text, sizeof(text), &len) == 0) {
        return 0;
    }
    return AddCommandToBuf(DARVEL_RECORD_PAGE, text, static_cast<unsigned>(len));
}

int CAPCamera::SetRecordFileCallback(DarvelRecordFileCallback cb, void* user) {
    LockGuard g(callbackLock_);
    cb_.recordFile = cb;
    cb_.recordFileUser = user;
    return 1;
}

int CAPCamera::SetRecordNameCallback(DarvelRecordFileCallback cb, void* user) {
    LockGuard g(callbackLock_);
    cb_.recordName = cb;
    cb_.recordNameUser = user;
    return 1;
}

int CAPCamera::SetRecordDataCallback(DarvelFrameCallback cb, void* user) {
    LockGuard g(callbackLock_);
    cb_.recordData = cb;
    cb_.recordDataUser = user;
    return 1;
}

int CAPCamera::PlaybackControl(const void* record, int length) {
    // Noted before the request is queued, so that the pacing is set when the first frame of this
    // playback arrives.
    NotePlaybackKind(record, length);
    return BuildAndQueue(DARVEL_PLAYBACK, record, length, kGetParamTextBytes);
}

void CAPCamera::NotePlaybackKind(const void* record, int length) {
    // A null record or one of another size leaves the pacing as it was. The record is copied out
    // because the caller's pointer need not be aligned for the struct.
    if (record != nullptr && length == static_cast<int>(sizeof(DarvelPlaybackRecord))) {
        DarvelPlaybackRecord r;
        memcpy(&r, record, sizeof(r));
        pacer_.SetUnpaced(r.streamId == DARVEL_PLAYBACK_DOWNLOAD);
    }
}

int CAPCamera::SetParamCallback(DarvelParamDataCallback dataCb, DarvelParamResultCallback resultCb,
                                void* user) {
    LockGuard g(callbackLock_);
    cb_.paramData = dataCb;
    cb_.paramResult = resultCb;
    cb_.paramUser = user;
    return 1;
}

int CAPCamera::SetParam(int type, const void* record, int length) {
    DebugOut("CAPCamera::SetParam == 0x%x \n", type);
    return BuildAndQueue(type, record, length, kSetParamTextBytes);
}

int CAPCamera::GetParam(int type) {
    return BuildAndQueue(type, nullptr, 0, kGetParamTextBytes);
}

int CAPCamera::GetParamEx(int type, const void* record, int length) {
    return BuildAndQueue(type, record, length, kGetParamExTextBytes);
}

int CAPCamera::TransmitFile(const DarvelTransferRecord*) {
    return 0;
}
void CAPCamera::SetAccountResult(int) {}
void CAPCamera::SetTransferResult(int) {}

// The text lives on the heap because the bound reaches 65536 bytes for SetParam, much for a
// thread's stack, and it is allocated before the lock to keep the hold short. A failed allocation,
// a refused build and a refused queueing all give 0.
int CAPCamera::BuildAndQueue(int type, const void* record, int length, size_t textBytes) {
    std::unique_ptr<char[]> text(new (std::nothrow) char[textBytes]);
    if (!text) {
        return 0;
    }
    LockGuard g(mainLock_);
    int len = 0;
    if (packet_.BuildCommand(type, record, length, text.get(), textBytes, &len) == 0) {
        return 0;
    }
    return AddCommandToBuf(type, text.get(), static_cast<unsigned>(len));
}

// ---- answers ----

void CAPCamera::OnParamData(int type, const char* record, int length) {
    // The flag is read after the shared lock is taken: read before it, a stop could set the flag
    // and pass its exclusive lock between the check and the call, and the callback would then run
    // after Stop returned. Shared holds let several reader threads deliver at once.
    std::shared_lock lk(deliveryLock_);
    if (stopped()) {
        return;
    }
    Callbacks c = snapshot();
    if (c.paramData != nullptr) {
        c.paramData(type, record, length, c.paramUser);
    }
}

void CAPCamera::OnParamResult(int type, int result) {
    std::shared_lock lk(deliveryLock_);
    if (stopped()) {
        return;
    }
    Callbacks c = snapshot();
    if (c.paramResult != nullptr) {
        c.paramResult(type, result, c.paramUser);
    }
}

void CAPCamera::OnRecordFile(const DarvelRecordListEntry& entry) {
    std::shared_lock lk(deliveryLock_);
    if (stopped()) {
        return;
    }
    Callbacks c = snapshot();
    if (c.recordFile != nullptr) {
        c.recordFile(&entry, c.recordFileUser);
    }
}

void CAPCamera::OnDeviceLog(int logType, int count, int index, int time) {
    Callbacks c = snapshot();
    if (c.deviceLog != nullptr) {
        c.deviceLog(logType, count, index, time, c.deviceLogUser);
    }
}

void CAPCamera::OnAccountAccepted() {
    DeliverEvent(DARVEL_EVENT_ONLINE);
}

void CAPCamera::OnAccountRefused() {
    DeliverEvent(DARVEL_EVENT_ACCOUNT_REFUSED);
}

// The session cannot be trusted: the client stops and starts it again, with its back-off.
void CAPCamera::OnAccountAnswerUnreadable() {
    DeliverEvent(DARVEL_EVENT_LOST);
}

void CAPCamera::OnTransferStep(int result) {
    SetTransferResult(result);
}

void CAPCamera::QueueFollowUp(int type) {
    GetParam(type);
}

// ---- delivery ----

CAPCamera::Callbacks CAPCamera::snapshot() {
    // The copy lets a callback replace or clear callbacks without blocking on this lock. It also
    // means that a callback removed meanwhile can still run once from an older copy, so its user
    // pointer has to outlive calls in progress.
    LockGuard g(callbackLock_);
    return cb_;
}

void CAPCamera::ClearCallbacks() {
    LockGuard g(callbackLock_);
    cb_.video = nullptr;
    cb_.audio = nullptr;
    cb_.event = nullptr;
    cb_.p2pMode = nullptr;
    cb_.alarm = nullptr;
    cb_.paramData = nullptr;
    cb_.paramResult = nullptr;
    cb_.recordData = nullptr;
}

void CAPCamera::ClearEventCallbacks() {
    LockGuard g(callbackLock_);
    cb_.event = nullptr;
    cb_.p2pMode = nullptr;
}

void CAPCamera::DeliverEvent(int event) {
    DebugOut("EventMessageCB %d\n", event);
    // Called without the delivery lock, so an event callback can call Stop without waiting for
    // itself in SetStopFlag.
    Callbacks c = snapshot();
    if (c.event != nullptr) {
        c.event(event, c.eventUser);
    }
}

void CAPCamera::DeliverP2pMode(int mode) {
    Callbacks c = snapshot();
    if (c.p2pMode != nullptr) {
        c.p2pMode(mode, c.p2pModeUser);
    }
}

void CAPCamera::DeliverAlarm(int code) {
    std::shared_lock lk(deliveryLock_);
    if (stopped()) {
        return;
    }
    Callbacks c = snapshot();
    if (c.alarm != nullptr) {
        c.alarm(code, c.alarmUser);
    }
}

void CAPCamera::DeliverVideo(const char* frame, int length) {
    std::shared_lock lk(deliveryLock_);
    if (stopped()) {
        return;
    }
    Callbacks c = snapshot();
    if (c.video != nullptr) {
        c.video(frame, length, c.videoUser);
    }
}

void CAPCamera::DeliverAudio(const char* frame, int length) {
    std::shared_lock lk(deliveryLock_);
    if (stopped()) {
        return;
    }
    Callbacks c = snapshot();
    if (c.audio != nullptr) {
        c.audio(frame, length, c.audioUser);
    }
}

void CAPCamera::DeliverRecordData(const char* frame, int length) {
    std::shared_lock lk(deliveryLock_);
    if (stopped()) {
        return;
    }
    Callbacks c = snapshot();
    if (c.recordData != nullptr) {
        c.recordData(frame, length, c.recordDataUser);
    }
}

void CAPCamera::SetStopFlag() {
    // The flag comes first: from here each new delivery under the lock turns back at its check, so
    // the exclusive lock below waits only for those already inside. A callback that runs under the
    // delivery lock must not get here, since it would wait for its own return.
    stopFlag_.store(1);
    // Wait out deliveries already past their check: none runs once this returns.
    std::unique_lock lk(deliveryLock_);
}

void CAPCamera::ClearStopFlag() {
    stopFlag_.store(0);
}

// ---- threads ----

void CAPCamera::ThreadEntry(void* arg) {
    auto* a = static_cast<ThreadArg*>(arg);
    CAPCamera* self = a->self;
    switch (a->which) {
        case kConnThread:
            self->ConnectionThread();
            break;
        case kRecvThread:
            self->RecvCommandProcess();
            break;
        case kVideoThread:
            self->VideoReader();
            break;
        case kAudioThread:
            self->AudioReader();
            break;
        case kAlarmThread:
            self->AlarmReader();
            break;
        case kPlaybackThread:
            self->PlaybackProcess();
            break;
        case kAccountThread:
            self->CheckAccountProcess();
            break;
        default:
            break;
    }
}

int CAPCamera::StartThread(ThreadIndex which) {
    // A body that has returned by itself still counts as started until StopThread joins it, so a
    // restart has to go through StopThread first.
    if (threadState_[which] != -1) {
        return 1;
    }
    static constexpr const char* kNames[kThreadCount] = {
        "darvel-conn",  "darvel-command",  "darvel-video",  "darvel-audio",
        "darvel-alarm", "darvel-playback", "darvel-account"};
    // Set before the start because the new thread may test its flag at once and would leave on
    // false; taken back below when the start fails.
    running_[which].store(true);
    int r = threads_[which].start(&CAPCamera::ThreadEntry, &threadArgs_[which], kNames[which]);
    if (r == 1) {
        threadState_[which] = 1;
    } else {
        running_[which].store(false);
    }
    return r;
}

void CAPCamera::StopThread(ThreadIndex which) {
    // Cleared before the join, which would otherwise wait for a body that has no reason to end. A
    // thread that was not started only gets its flag cleared.
    running_[which].store(false);
    if (threadState_[which] == 1) {
        threads_[which].stop();
        threadState_[which] = -1;
    }
}

}  // namespace vantor::darvel
