/*
 * Runs a recorder session over a P2P link, with one long-lived thread that connects, sends queued
 * requests and reconnects after a loss. Once a connection passes its check, that thread starts the
 * worker threads, which read one channel each or verify the account, and it stops them before the
 * next attempt. Requests enter through AddCommandToBuf, wait in queue_ and leave through SendLoop;
 * answers come back through the command reader and the dispatcher. The threads share handle_,
 * connected_ and the account result. Closing the session comes before joining its readers, so that
 * they are not left on a live handle.
 */
#include "CAPP2pNas.h"

#include <pthread.h>
#include <signal.h>

#include <climits>
#include <cstring>

#include "platform/sync/LockGuard.h"
#include "protocol/CommandFraming.h"
#include "protocol/DebugOut.h"
#include "protocol/DeviceFamilies.h"
#include "protocol/MediaFrameHead.h"
#include "protocol/ReaderDrain.h"

namespace vantor::morsk {
namespace {

// Stands for "no answer yet" and differs from both 1 (accepted) and kNasAccountStopped (-2), so
// the check can tell silence from a result.
constexpr int kAccountPending = INT_MIN;
// Holds a head plus the longest text AddCommandToBuf accepts, so a packet that was queued also
// fits when it is taken out.
constexpr size_t kSendBufferBytes = sizeof(NasCmdHead) + kNasP2pMaxCommandLen + 20;

enum class StreamKind { kLiveStart, kLiveStop, kAudioStart, kAudioStop };

}  // namespace

// The buffer may be null after a failed allocation; SendLoop tests for that and ends the thread.
CAPP2pNas::CAPP2pNas(const DeviceConnectInfo& info, const P2pTransport& transport)
    : CAPNas(info),
      transport_(transport),
      sendBuffer_(new(std::nothrow) uint8_t[kSendBufferBytes]) {
    packet_.setTcpMode(0);
}

// Stop has to run here and not in the base destructor: by then the thread bodies overridden in
// this class and the members they use would be gone.
CAPP2pNas::~CAPP2pNas() {
    Stop();
    DebugOut("---------------CAPP2pNas::~CAPP2pNas begin destroy sessionLock------------");
    DebugOut("-----------------free CAPP2pNas succ-------");
}

// Starts just the send thread; the workers need a handle and follow from SendCommand after a
// connection is made.
int CAPP2pNas::Start() {
    LockGuard g(startStopLock_);
    CAPNas::Start();
    StartSendCommandThread();
    return 1;
}

// The order matters. The run flag is cleared before the wake and the close, so the send thread
// finds it cleared when its sleep or connect returns. That thread is joined before the workers are
// stopped, because it is the one that starts workers and could otherwise bring up a new set.
int CAPP2pNas::Stop() {
    LockGuard g(startStopLock_);
    CAPNas::Stop();
    DebugOut("-----------------CAPP2pNas stop begin PPPPClose()-------");
    ClearRunFlag(kSendThread);
    wakeEvent_.set();
    CloseSession();
    StopSendCommandThread();
    DebugOut("-----------------CAPP2pNas stop SendCommand thread ok-------");
    StopWorkerThreads();
    connected_ = 0;
    DebugOut("CAPP2pNas::Stop");
    return 1;
}

// Can be called by Stop and by the send thread at once. The exchange hands the handle to one of
// them: with handle 5, the first caller gets 5 and closes it, the second gets -1 and skips the
// close. The connect break comes first because a connect in progress has no stored handle yet.
void CAPP2pNas::CloseSession() {
    LockGuard g(handleLock_);
    transport_.connectBreak();
    int h = handle_.exchange(-1);
    if (h > 0) {
        transport_.forceClose(h);
    }
    connected_ = 0;
}

void CAPP2pNas::StartWorkerThreads() {
    LockGuard g(workerLock_);
    StartCheckAccountThread();
    StartRecvCommandThread();
    StartVideoThread();
    StartAudioThread();
    StartPlaybackThread();
    StartAlarmThread();
}

void CAPP2pNas::StopWorkerThreads() {
    LockGuard g(workerLock_);
    DebugOut("-----------------P2PNas StopWorkerThread-------");
    // The check thread may be waiting up to 15 seconds for an answer. Clearing its flag and then
    // posting kNasAccountStopped ends that wait, so the join below is short. The flag must go
    // first: if the thread resets the event after the post, it still sees the cleared flag.
    ClearRunFlag(kCheckThread);
    SetAccountResult(kNasAccountStopped);
    StopCheckAccountThread();
    StopRecvCommandThread();
    StopVideoThread();
    StopAudioThread();
    StopAlarmThread();
    StopPlaybackThread();
}

// Returns a session handle, or a negative error code that SendCommand sorts into retry or give up.
// An ID of a known family connects with that family's server string, any other with the plain
// connect.
int CAPP2pNas::ConnectOnce() {
    const char* id = info_.deviceId;
    if (id[0] == 0) {
        return ERROR_PPPP_INVALID_ID;
    }
    int family = FamilyIndexOf(id);
    const char* servers = family >= 0 ? FamilyInitString(family) : nullptr;
    if (servers != nullptr) {
        return transport_.connectByServer(id, 1, 0, servers);
    }
    return transport_.connect(id, 1, 0);
}

// Each turn of the loop tears down a lost session, waits out the pause, connects, checks the
// session, starts the workers and stays in SendLoop until the link fails or a stop comes.
// Time-outs and lost sessions lead to another turn; other connect errors end the thread.
void CAPP2pNas::SendCommand() {
    // A write to a session whose peer has gone must fail with an error on this thread, not
    // raise SIGPIPE in the client's process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    int timeouts = 0;
    int pauseTurns = 0;
    bool reinit = false;
    bool pause = false;
    while (running(kSendThread)) {
        // A lost session is cleaned up here before the pause, so no reader keeps running on the
        // old handle while this thread waits.
        if (reinit) {
            DebugOut("bReInitThread=%d\n", 1);
            CloseSession();
            StopWorkerThreads();
            reinit = false;
        }
        // The pause is cut into kNasPauseTurns short waits, and each one goes back to the loop
        // condition, so a stop is noticed after one turn at most.
        if (pause && pauseTurns < kNasPauseTurns) {
            ++pauseTurns;
            IdleWait(transport_.pauseTurn_ms);
            continue;
        }
        pauseTurns = 0;
        pause = false;

        EmitEvent(MORSK_EVENT_CONNECTING);
        int h = ConnectOnce();
        DebugOut("SessionHandle=%d\n", h);
        if (h < 0) {
            bool stillRunning = running(kSendThread);
            if (h == ERROR_PPPP_TIME_OUT || (h == ERROR_PPPP_USER_CONNECT_BREAK && stillRunning)) {
                // Counts time-outs in a row, since a session that passes its check sets the count
                // to 0. Counts 1 to 6 pause and retry; the seventh exceeds
                // kNasConnectTimeoutsBeforeEvent and ends the thread. A connect broken while the
                // thread should still run counts too.
                if (++timeouts > kNasConnectTimeoutsBeforeEvent) {
                    EmitEvent(MORSK_EVENT_TIMEOUT);
                    return;
                }
                pause = true;
                continue;
            }
            // The run flag is already cleared here, so the break came from a stop and the thread
            // ends without an event.
            if (h == ERROR_PPPP_USER_CONNECT_BREAK) {
                return;
            }
            if (h == ERROR_PPPP_INVALID_ID || h == ERROR_PPPP_INVALID_PREFIX ||
                h == ERROR_PPPP_ID_OUT_OF_DATE) {
                EmitEvent(MORSK_EVENT_INVALID_ID);
            } else if (h == ERROR_PPPP_DEVICE_NOT_ONLINE) {
                EmitEvent(MORSK_EVENT_NOT_ONLINE);
            } else {
                EmitEvent(MORSK_EVENT_CONNECT_FAIL);
            }
            return;
        }
        {
            // Stop clears the run flag before it takes this lock to close. Either its close finds
            // the handle stored here, or the flag test below sees the stop; no order of the two
            // leaks the session.
            LockGuard g(handleLock_);
            handle_ = h;
        }
        if (!running(kSendThread)) {
            // Stop came while connecting: its close may have missed this handle.
            CloseSession();
            return;
        }
        st_PPPP_Session si{};
        int c = transport_.check(h, &si);
        if (c < 0) {
            if (c != ERROR_PPPP_SESSION_CLOSED_CALLED) {
                CloseSession();
            }
            EmitEvent(MORSK_EVENT_LOST);
            reinit = pause = true;
            continue;
        }
        // A nonzero mode decides for relay whatever lan says. With mode 0, lan 1 reports LAN and
        // lan 0 reports direct.
        EmitP2pMode(si.mode != 0  ? MORSK_P2P_MODE_RELAY
                    : si.lan != 0 ? MORSK_P2P_MODE_LAN
                                  : MORSK_P2P_MODE_DIRECT);
        timeouts = 0;
        // Must be set before the workers start: the account check queues its request at once, and
        // AddCommandToBuf refuses everything while this is 0.
        connected_ = 1;
        StartWorkerThreads();
        bool lost = false;
        if (!SendLoop(h, &lost)) {
            return;
        }
        if (lost && running(kSendThread)) {
            EmitEvent(MORSK_EVENT_LOST);
            reinit = pause = true;
        }
    }
}

void CAPP2pNas::LetCommandReaderDrain(int h) {
    AwaitReaderDrained([this, h] {
        uint32_t unread = 0;
        transport_.checkBuffer(h, kNasCommandChannel, nullptr, &unread);
        return unread;
    });
}

// Returns false when the thread must end, true otherwise. With true, *lost tells a failed link
// from an ordinary stop; the caller sets it to false beforehand.
bool CAPP2pNas::SendLoop(int h, bool* lost) {
    int failure = 0;
    while (running(kSendThread)) {
        uint32_t unsent = 0;
        int r = transport_.checkBuffer(h, kNasCommandChannel, &unsent, nullptr);
        if (r < 0) {
            failure = r;
            break;
        }
        // Above the limit, packets stay in queue_ instead of piling up in the transport. The test
        // comes before the write, so with 1048575 bytes unsent one more packet still goes out.
        if (unsent >= kNasUnsentLimitBytes) {
            IdleWait(kNasIdleSleep_ms);
            continue;
        }
        CmdQueueEntry entry{};
        // Without a send buffer nothing can be taken out, so this is handled like a cleared queue
        // and ends the thread.
        DequeueResult d = sendBuffer_
                              ? DequeuePacket(queue_, &entry, sendBuffer_.get(), kSendBufferBytes)
                              : DequeueResult::kCleared;
        if (d == DequeueResult::kEmpty) {
            IdleWait(kNasIdleSleep_ms);
            continue;
        }
        if (d == DequeueResult::kCleared) {
            connected_ = 0;
            return false;
        }
        if (d == DequeueResult::kDropped) {
            continue;
        }
        int w = transport_.write(h, kNasCommandChannel,
                                 reinterpret_cast<const char*>(sendBuffer_.get()),
                                 static_cast<int>(entry.packetLen));
        if (w < 0) {
            failure = w;
            break;
        }
    }
    if (failure == 0) {
        return true;  // told to stop
    }
    // If this side closed the session there is nothing left to drain or close. If the device ended
    // it, its last answer may still be unread, and closing first would lose it.
    if (failure != ERROR_PPPP_SESSION_CLOSED_CALLED) {
        LetCommandReaderDrain(h);
        CloseSession();
    }
    *lost = true;
    return true;
}

// The transport head carries value but not type, because the type has no part in this framing. The
// result counts entry, head and text together, so it is above 0 even for an empty text.
int CAPP2pNas::AddCommandToBuf(int, const char* text, int length, int value) {
    if (!connected_ || text == nullptr || length < 0) {
        return 0;
    }
    if (static_cast<size_t>(length) > kNasP2pMaxCommandLen) {
        DebugOut("command large than MAX_COMMAND_LEN");
        return 0;
    }
    // The packet length covers head and text but not the entry, which serves the queue alone and
    // is not sent. For a text of 100 bytes it is 100 plus the head size.
    CmdQueueEntry entry{0, 0, static_cast<uint32_t>(length + sizeof(NasCmdHead)), 0, 0};
    NasCmdHead head{
        kNasStartCode, 0, static_cast<uint32_t>(length), 0, static_cast<uint16_t>(value), 0, 0};
    CommandQueue::Part parts[] = {
        {&entry, sizeof entry}, {&head, sizeof head}, {text, static_cast<size_t>(length)}};
    if (queue_.writeParts(parts, 3) == 0) {
        return 0;
    }
    // The send thread may be in its 100 ms idle wait; this lets the new packet go out without that
    // delay.
    wakeEvent_.set();
    return length + static_cast<int>(sizeof entry + sizeof head);
}

// The command lock stays held until the text is queued, because out points to the shared request
// buffer that the next request overwrites.
int CAPP2pNas::QueueStreamRequest(int kind, int streamId, int channel) {
    LockGuard g(commandLock_);
    char* out = requestText();
    if (out == nullptr) {
        return 0;
    }
    int len = 0;
    int ok = 0;
    switch (static_cast<StreamKind>(kind)) {
        case StreamKind::kLiveStart:
            ok = packet_.BuildNasLiveStart(streamId, channel, out, kRequestTextBytes, &len);
            break;
        case StreamKind::kLiveStop:
            ok = packet_.BuildNasLiveStop(channel, out, kRequestTextBytes, &len);
            break;
        case StreamKind::kAudioStart:
            ok = packet_.BuildNasAudioStart(streamId, channel, out, kRequestTextBytes, &len);
            break;
        case StreamKind::kAudioStop:
            ok = packet_.BuildNasAudioStop(channel, out, kRequestTextBytes, &len);
            break;
    }
    return ok ? AddCommandToBuf(0, out, len, 0) : 0;
}

int CAPP2pNas::StartStream(int streamId, int channel) {
    return QueueStreamRequest(static_cast<int>(StreamKind::kLiveStart), streamId, channel);
}
int CAPP2pNas::StopStream(int channel) {
    return QueueStreamRequest(static_cast<int>(StreamKind::kLiveStop), 0, channel);
}
int CAPP2pNas::StartAudio(int streamId, int channel) {
    return QueueStreamRequest(static_cast<int>(StreamKind::kAudioStart), streamId, channel);
}
int CAPP2pNas::StopAudio(int channel) {
    return QueueStreamRequest(static_cast<int>(StreamKind::kAudioStop), 0, channel);
}

// Talk needs no request on this link, so starting and stopping just report whether a session is
// up.
int CAPP2pNas::StartTalk() {
    return connected_.load();
}
int CAPP2pNas::StopTalk() {
    return connected_.load();
}

int CAPP2pNas::SendTalkData(int, const char* data, int length) {
    if (!connected_) {
        return 0;
    }
    // A block of another size is dropped but reported as 1; 0 is kept for a missing session, null
    // data or a failed write.
    if (length != kNasTalkBlockBytes) {
        return 1;
    }
    if (data == nullptr) {
        return 0;
    }
    int h = handle_;
    uint32_t unsent = 0;
    // A block is dropped when the channel is backed up, since live speech is worth little once
    // late. The limit of 8192 bytes equals the payload of 32 blocks.
    if (transport_.checkBuffer(h, kNasTalkChannel, &unsent, nullptr) < 0 ||
        unsent >= kNasTalkUnsentLimitBytes) {
        return 1;
    }
    // The head goes out first, zero but for the frame kind in byte 4, a 1 in byte 5 and the
    // payload length, 256, in bytes 16 to 19.
    char head[kMediaFrameHeadBytes] = {};
    head[4] = static_cast<char>(kFrameTalk);
    head[5] = 1;
    uint32_t len = kNasTalkBlockBytes;
    std::memcpy(head + 16, &len, sizeof len);
    if (transport_.write(h, kNasTalkChannel, head, sizeof head) < 0) {
        return 0;
    }
    if (transport_.write(h, kNasTalkChannel, data, length) < 0) {
        return 0;
    }
    return 1;
}

// The result is stored before the event is set, so the woken check reads the new value.
void CAPP2pNas::SetAccountResult(int result) {
    accountResult_ = result;
    accountEvent_.set();
}

void CAPP2pNas::CheckAccountProcess() {
    // A wake left over from an earlier stop or connection must not end this check.
    accountEvent_.reset();
    accountResult_ = kAccountPending;
    if (!running(kCheckThread)) {
        EmitEvent(MORSK_EVENT_LOST);
        return;
    }
    EmitEvent(MORSK_EVENT_CHECKING);
    GetParam(NAS_CHECK_USER);
    int waited = accountEvent_.wait(kNasAccountCheckWait_ms);
    int result = accountResult_;
    // The result is tested as well as the wait, so an answer that lands just as the time runs out
    // still counts.
    if (waited != 0 && result == kAccountPending) {
        EmitEvent(MORSK_EVENT_TIMEOUT);
        return;
    }
    if (result == 1) {
        EmitEvent(MORSK_EVENT_ONLINE);
        GetParam(NAS_GET_USERS);
    } else if (result == kNasAccountStopped || result == NasAnswerSink::kAccountUnreadable) {
        EmitEvent(MORSK_EVENT_LOST);  // the client starts the session again, with its back-off
    } else {
        EmitEvent(MORSK_EVENT_REJECTED);
    }
}

// The handle is captured by value, so a reader keeps to the session it was started for even after
// handle_ changes.
ChannelReadFn CAPP2pNas::channelRead(int h) {
    return [this, h](int channel, char* data, int* size, uint32_t timeout_ms) {
        return transport_.read(h, static_cast<uint8_t>(channel), data, size, timeout_ms);
    };
}

// Answers here name themselves: head.cmd selects the decoder, and the outcome returns through this
// object's sink methods. The account answer arrives this way too and ends the wait in
// CheckAccountProcess, so this thread must run beside that one.
void CAPP2pNas::RecvCommandProcess() {
    commandReader_.Run(channelRead(handle_), kNasCommandChannel, runFlag(kRecvThread),
                       [this](const NasCmdHead& head, const char* payload, int) {
                           AnswerDispatcher::DispatchAnswerId(packet_, head.cmd, payload, *this);
                       });
}

void CAPP2pNas::VideoReader() {
    videoReader_.Run(channelRead(handle_), kNasVideoChannel, runFlag(kVideoThread),
                     [this](const char* frame, int length) { EmitVideo(frame, length); });
}

void CAPP2pNas::AudioReader() {
    audioReader_.Run(channelRead(handle_), kNasAudioChannel, runFlag(kAudioThread),
                     [this](const char* frame, int length) { EmitAudio(frame, length); });
}

// Pacing waits inside the frame handler, which holds back this thread's next read and leaves the
// other channels alone.
void CAPP2pNas::PlaybackProcess() {
    playbackReader_.Run(
        channelRead(handle_), kNasPlaybackChannel, runFlag(kPlaybackThread),
        [this](const char* frame, int length) { PacePlaybackFrame(frame, length); });
}

void CAPP2pNas::AlarmReader() {
    alarmReader_.Run(channelRead(handle_), kNasAlarmChannel, runFlag(kAlarmThread),
                     [this](const NasCmdHead& head, const char* payload, int length) {
                         int code = 0;
                         // A payload that yields no alarm code is skipped. The channel comes from
                         // the head, not from the payload.
                         if (NasAlarmFromPayload(payload, length, &code)) {
                             EmitAlarm(head.channel, code);
                         }
                     });
}

}  // namespace vantor::morsk
