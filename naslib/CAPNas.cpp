/*
 * Holds what a recorder session needs whatever its transport: the login data, the registered
 * callbacks, the worker threads and the building of requests. Outgoing calls format their text
 * into one shared buffer and hand it to AddCommandToBuf under commandLock_. Incoming data takes
 * the opposite path through the Emit and On methods, which copy the callback under that same lock
 * and call it after release. Start and Stop only open and shut a gate that most of these
 * deliveries check.
 */
#include "CAPNas.h"

#include <cstring>

#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"

namespace vantor::morsk {

// The request buffer is allocated without throwing; if that fails it stays null, and Ptz and
// BuildAndQueue return 0.
CAPNas::CAPNas(const DeviceConnectInfo& info)
    : info_(info), requestText_(new(std::nothrow) char[kRequestTextBytes]) {
    // The caller's texts need not be terminated: cut each at its field.
    info_.user[sizeof info_.user - 1] = 0;
    info_.password[sizeof info_.password - 1] = 0;
    info_.host[sizeof info_.host - 1] = 0;
    info_.deviceId[sizeof info_.deviceId - 1] = 0;
    // Follows the cuts above, so the packet is given terminated texts only.
    packet_.SetUser(info_.user, info_.password);
    packet_.SetHost(info_.host, info_.port);
}

CAPNas::~CAPNas() {
    // Wakes a playback thread that may be waiting in PacePlaybackFrame, so that stopping it
    // needn't sit out the pause.
    pacingEvent_.pulse();
    for (auto& t : threads_) {
        t.stop();
    }
}

// Through the setters, which a transport may extend.
void CAPNas::ClearCallbacks() {
    SetVideoCallback(nullptr, nullptr);
    SetAudioCallback(nullptr, nullptr);
    SetEventCallback(nullptr, nullptr);
    SetP2pModeCallback(nullptr, nullptr);
    SetAlarmMessageCallback(nullptr, nullptr);
    SetParamCallback(nullptr, nullptr, nullptr);
    SetRecordDataCallback(nullptr, nullptr);
}

// These two deliveries ignore the gate that Stop shuts, so clearing their callbacks is what
// silences them.
void CAPNas::ClearEventCallbacks() {
    SetEventCallback(nullptr, nullptr);
    SetP2pModeCallback(nullptr, nullptr);
}

// A thread entry receives a single pointer, which is taken by the object, so the thread's index is
// fixed at compile time instead.
template <int I>
void CAPNas::ThreadEntry(void* self) {
    static_cast<CAPNas*>(self)->RunThread(static_cast<ThreadIndex>(I));
}

void CAPNas::RunThread(ThreadIndex i) {
    switch (i) {
        case kSendThread:
            SendCommand();
            break;
        case kRecvThread:
            RecvCommandProcess();
            break;
        case kVideoThread:
            VideoReader();
            break;
        case kAudioThread:
            AudioReader();
            break;
        case kPlaybackThread:
            PlaybackProcess();
            break;
        case kAlarmThread:
            AlarmReader();
            break;
        case kCheckThread:
            CheckAccountProcess();
            break;
        case kThreadCount:
            break;
    }
    // A thread that ended by itself can be started again without a stop first.
    run_[i] = false;
}

// Returns 1 when the thread is already at work, otherwise what the start returned. A thread can
// have finished while its handle still counts as running; run_ tells the two apart.
int CAPNas::StartThread(ThreadIndex i) {
    // Entries and names are both indexed by ThreadIndex, so a new thread needs its place in each
    // table and a case in RunThread.
    static constexpr WorkerThread::Entry kEntries[kThreadCount] = {
        &ThreadEntry<0>, &ThreadEntry<1>, &ThreadEntry<2>, &ThreadEntry<3>,
        &ThreadEntry<4>, &ThreadEntry<5>, &ThreadEntry<6>};
    if (threads_[i].running()) {
        if (run_[i]) {
            return 1;
        }
        threads_[i].stop();  // ended by itself: join before starting anew
    }
    static constexpr const char* kNames[kThreadCount] = {
        "morsk-send",     "morsk-command", "morsk-video", "morsk-audio",
        "morsk-playback", "morsk-alarm",   "morsk-check"};
    // Raised before the start: set afterwards, it could overwrite the false that a quickly ending
    // thread leaves in RunThread.
    run_[i] = true;
    int r = threads_[i].start(kEntries[i], this, kNames[i]);
    if (r != 1) {
        run_[i] = false;
    }
    return r;
}

void CAPNas::StopThread(ThreadIndex i) {
    // Lowered before the stop waits, so that a loop testing the flag can leave.
    run_[i] = false;
    threads_[i].stop();
}

// ---- slots 1-22 ----

int CAPNas::Start() {
    // Starts no thread; it only lets deliveries through again.
    callbacksDisabled_ = false;
    return 1;
}

int CAPNas::Stop() {
    callbacksDisabled_ = true;
    return 1;
}

int CAPNas::SetVideoCallback(MorskFrameCallback cb, void* user) {
    LockGuard g(commandLock_);
    videoCb_ = cb;
    videoUser_ = user;
    return 1;
}

// The stream, audio and talk calls do nothing at this level and report 0.
int CAPNas::StartStream(int, int) {
    return 0;
}
int CAPNas::StopStream(int) {
    return 0;
}

int CAPNas::SetAudioCallback(MorskFrameCallback cb, void* user) {
    LockGuard g(commandLock_);
    audioCb_ = cb;
    audioUser_ = user;
    return 1;
}

int CAPNas::StartAudio(int, int) {
    return 0;
}
int CAPNas::StopAudio(int) {
    return 0;
}
int CAPNas::StartTalk() {
    return 0;
}
int CAPNas::StopTalk() {
    return 0;
}
int CAPNas::SendTalkData(int, const char*, int) {
    return 0;
}

int CAPNas::SetEventCallback(MorskEventCallback cb, void* user) {
    LockGuard g(commandLock_);
    eventCb_ = cb;
    eventUser_ = user;
    return 1;
}

// A command outside the PTZ set returns 1 with nothing queued, while 0 means that the text
// couldn't be built.
int CAPNas::Ptz(int channel, int command) {
    if (!CAPNasPacket::IsPtzCommand(command)) {
        return 1;
    }
    // Held from building to queueing, because requestText_ is shared with BuildAndQueue and
    // another caller could overwrite the text in between.
    LockGuard g(commandLock_);
    int len = 0;
    if (!requestText_ ||
        packet_.BuildNasPtz(command, channel, requestText_.get(), kRequestTextBytes, &len) == 0) {
        return 0;
    }
    return AddCommandToBuf(command, requestText_.get(), len, 0);
}

int CAPNas::SetRecordFileCallback(MorskRecordFileCallback cb, void* user) {
    LockGuard g(commandLock_);
    recordFileCb_ = cb;
    recordFileUser_ = user;
    return 1;
}

// The size is fixed here, so the caller must pass a complete NasRecordSearch.
int CAPNas::SearchRecordFile(const void* request) {
    return BuildAndQueue(NAS_SEARCH_RECORD_FILE, request, sizeof(NasRecordSearch));
}

int CAPNas::SetRecordDataCallback(MorskFrameCallback cb, void* user) {
    LockGuard g(commandLock_);
    recordDataCb_ = cb;
    recordDataUser_ = user;
    return 1;
}

int CAPNas::PlaybackControl(const void* request) {
    // The pacer restarts before the request is queued, so frames of the new playback aren't timed
    // against those of the last one.
    pacer_.Restart();
    return BuildAndQueue(NAS_RECORD_PLAY, request, sizeof(NasPlayback));
}

int CAPNas::SetP2pModeCallback(MorskP2pModeCallback cb, void* user) {
    LockGuard g(commandLock_);
    p2pModeCb_ = cb;
    p2pModeUser_ = user;
    return 1;
}

int CAPNas::SetAlarmMessageCallback(MorskAlarmCallback cb, void* user) {
    LockGuard g(commandLock_);
    alarmCb_ = cb;
    alarmUser_ = user;
    return 1;
}

// Records and results share one user pointer, so both callbacks are replaced together.
int CAPNas::SetParamCallback(MorskParamRecordCallback recordCb, MorskParamResultCallback resultCb,
                             void* user) {
    LockGuard g(commandLock_);
    recordCb_ = recordCb;
    resultCb_ = resultCb;
    paramUser_ = user;
    return 1;
}

int CAPNas::SetParam(int type, const void* record, int size) {
    return BuildAndQueue(type, record, size);
}

// A null record of size 0 asks for a request that carries no data.
int CAPNas::GetParam(int type) {
    return BuildAndQueue(type, nullptr, 0);
}

void CAPNas::SetAccountResult(int) {}

// The common path of the parameter, search and playback requests. A text that can't be built
// returns 0 and queues nothing; otherwise the result is that of AddCommandToBuf, which runs with
// commandLock_ held.
int CAPNas::BuildAndQueue(int type, const void* record, int size) {
    LockGuard g(commandLock_);
    int len = 0;
    if (!requestText_ || packet_.BuildCommand(type, record, size, requestText_.get(),
                                              kRequestTextBytes, &len) == 0) {
        return 0;
    }
    return AddCommandToBuf(type, requestText_.get(), len, 0);
}

// ---- delivery ----

void CAPNas::EmitEvent(int code) {
    // Stored even when no callback is registered.
    lastEvent_ = code;
    MorskEventCallback cb;
    void* user;
    {
        // Callback and user are copied as a pair under the lock, so a concurrent setter can't mix
        // old and new. The call follows after release, which lets the callback use the setters or
        // queue a request. A call already under way isn't recalled by clearing the callback.
        LockGuard g(commandLock_);
        cb = eventCb_;
        user = eventUser_;
    }
    if (cb != nullptr) {
        cb(code, user);
    }
}

void CAPNas::EmitP2pMode(int mode) {
    MorskP2pModeCallback cb;
    void* user;
    {
        LockGuard g(commandLock_);
        cb = p2pModeCb_;
        user = p2pModeUser_;
    }
    if (cb != nullptr) {
        cb(mode, user);
    }
}

void CAPNas::EmitVideo(const char* frame, int length) {
    // Checked before the lock is taken; a delivery already past this point still completes after
    // Stop.
    if (callbacksDisabled_) {
        return;
    }
    MorskFrameCallback cb;
    void* user;
    {
        LockGuard g(commandLock_);
        cb = videoCb_;
        user = videoUser_;
    }
    if (cb != nullptr) {
        cb(frame, length, user);
    }
}

void CAPNas::EmitAudio(const char* frame, int length) {
    if (callbacksDisabled_) {
        return;
    }
    MorskFrameCallback cb;
    void* user;
    {
        LockGuard g(commandLock_);
        cb = audioCb_;
        user = audioUser_;
    }
    if (cb != nullptr) {
        cb(frame, length, user);
    }
}

void CAPNas::EmitAlarm(int channel, int code) {
    if (callbacksDisabled_) {
        return;
    }
    MorskAlarmCallback cb;
    void* user;
    {
        LockGuard g(commandLock_);
        cb = alarmCb_;
        user = alarmUser_;
    }
    if (cb != nullptr) {
        cb(channel, code, user);
    }
}

// Hands over the frame first and then holds the calling thread for as long as the pacer asks,
// which slows the reading of further frames. Anything shorter than a frame head is dropped, as its
// time stamps couldn't be read.
void CAPNas::PacePlaybackFrame(const char* frame, int length) {
    if (frame == nullptr || length < static_cast<int>(kMediaFrameHeadBytes)) {
        return;
    }
    // The gate covers the callback alone; pacing goes on while deliveries are disabled.
    if (!callbacksDisabled_) {
        MorskFrameCallback cb;
        void* user;
        {
            LockGuard g(commandLock_);
            cb = recordDataCb_;
            user = recordDataUser_;
        }
        if (cb != nullptr) {
            cb(frame, length, user);
        }
    }
    MediaFrameHead head;
    // Copied out because the frame pointer needn't be aligned for the head's fields.
    std::memcpy(&head, frame, sizeof head);
    int pause_ms = pacer_.Next(head.kind, head.seconds, head.millis, head.sequence);
    if (pause_ms > 0) {
        // Waits on an event rather than sleeping, so the destructor can cut the pause short.
        pacingEvent_.wait(pause_ms);
    }
}

void CAPNas::OnRecord(int type, const void* record, int size) {
    if (callbacksDisabled_) {
        return;
    }
    MorskParamRecordCallback cb;
    void* user;
    {
        LockGuard g(commandLock_);
        cb = recordCb_;
        user = paramUser_;
    }
    if (cb != nullptr) {
        // The pointer is passed on without a copy; records from AnswerDispatcher sit in its stack
        // buffer, so the callback must copy what it keeps.
        cb(type, static_cast<const char*>(record), size, user);
    }
}

void CAPNas::OnResult(int type, int result) {
    if (callbacksDisabled_) {
        return;
    }
    MorskParamResultCallback cb;
    void* user;
    {
        LockGuard g(commandLock_);
        cb = resultCb_;
        user = paramUser_;
    }
    if (cb != nullptr) {
        cb(type, result, user);
    }
}

void CAPNas::OnRecordFile(const NasRecordFileEntry& entry) {
    if (callbacksDisabled_) {
        return;
    }
    MorskRecordFileCallback cb;
    void* user;
    {
        LockGuard g(commandLock_);
        cb = recordFileCb_;
        user = recordFileUser_;
    }
    if (cb != nullptr) {
        // Passes the address of the caller's entry, which the callback shouldn't hold on to after
        // returning.
        cb(&entry, user);
    }
}

}  // namespace vantor::morsk
