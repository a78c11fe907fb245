/*
 * Runs a recorder session over plain TCP, where each command gets its own HTTP connection and live
 * video, audio and playback each hold a separate stream. Commands wait in queue_ until the send
 * thread connects, sends one, reads its response and dispatches it before taking the next. Stream
 * requests bypass the queue: the caller's thread builds the text, opens the stream and sends it
 * there. streamLock_ guards the three streams, and commandLock_ is taken inside it just while a
 * request text is built.
 */
#include "CAPTcpNas.h"

#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string>

#include "NasCmdHead.h"
#include "platform/sync/LockGuard.h"
#include "protocol/CommandFraming.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"

namespace vantor::morsk {

CAPTcpNas::CAPTcpNas(const DeviceConnectInfo& info) : CAPNas(info) {
    packet_.setTcpMode(1);
}

// Stops the threads while this class's overrides and members still exist; the base destructor
// would be too late.
CAPTcpNas::~CAPTcpNas() {
    Stop();
}

int CAPTcpNas::Start() {
    LockGuard g(startStopLock_);
    // Set before the thread starts, so commands are accepted at once. No connection is needed for
    // that, as each command makes its own.
    started_ = true;
    CAPNas::Start();
    StartSendCommandThread();
    return 1;
}

int CAPTcpNas::Stop() {
    LockGuard g(startStopLock_);
    CAPNas::Stop();
    {
        // Takes the lock that opening a stream holds from start to end, so an open in progress
        // finishes first and its stream is then stopped here.
        LockGuard s(streamLock_);
        playback_.Stop();
        live_.Stop();
        audio_.Stop();
    }
    ClearRunFlag(kSendThread);
    wakeEvent_.set();
    // Shut down (wakes a pending read) but close only after the join: closing under a connect
    // in progress would leave the command thread polling a dead descriptor for the whole
    // connect time-out.
    int fd = http_.socket().fd();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
    StopSendCommandThread();
    http_.Close();
    started_ = false;
    return 1;
}

int CAPTcpNas::AddCommandToBuf(int type, const char* text, int length, int value) {
    if (!started_ || text == nullptr || length < 0) {
        return 0;
    }
    if (static_cast<size_t>(length) > kNasTcpMaxCommandLen) {
        DebugOut("command large than MAX_COMMAND_LEN");
        return 0;
    }
    DebugOut("%.*s", length, text);
    // The text is queued without a transport head, so the packet length is the text length. The
    // type travels in the entry because SendCommand needs it later to choose the decoder for the
    // response.
    CmdQueueEntry entry{0, static_cast<uint32_t>(type), static_cast<uint32_t>(length),
                        static_cast<uint32_t>(value), 0};
    CommandQueue::Part parts[] = {{&entry, sizeof entry}, {text, static_cast<size_t>(length)}};
    if (queue_.writeParts(parts, 2) == 0) {
        return 0;
    }
    wakeEvent_.set();
    return length + static_cast<int>(sizeof entry);
}

// Handles one command at a time, so a response belongs to the command just sent and needs no id of
// its own.
void CAPTcpNas::SendCommand() {
    std::unique_ptr<char[]> text(new (std::nothrow) char[kNasTcpMaxCommandLen + 1]);
    std::unique_ptr<char[]> body(new (std::nothrow) char[kNasHttpBodyBytes]);
    if (!text || !body) {
        return;
    }
    while (running(kSendThread)) {
        CmdQueueEntry entry{};
        DequeueResult d = DequeuePacket(queue_, &entry, reinterpret_cast<uint8_t*>(text.get()),
                                        kNasTcpMaxCommandLen);
        if (d == DequeueResult::kEmpty) {
            wakeEvent_.wait(kNasIdleSleep_ms);
            continue;
        }
        if (d == DequeueResult::kCleared) {
            return;
        }
        if (d == DequeueResult::kDropped) {
            continue;
        }
        http_.Close();
        char ip[kNasIpv4TextBytes] = {};
        // The command has already left the queue, so a failed connect loses it and there is no
        // retry. The short wait keeps a run of queued commands from hitting an unreachable
        // recorder without a break.
        if (!ResolveNasIpv4(info_.host, ip, sizeof ip) || http_.Connect(ip, info_.port) != 1) {
            DebugOut("connect %s:%d failed, command dropped", info_.host, info_.port);
            wakeEvent_.wait(kNasIdleSleep_ms);
            continue;
        }
        if (http_.Send(text.get(), entry.packetLen) < 0) {
            continue;
        }
        int n = ReadNasResponse(http_, body.get(), kNasHttpBodyBytes);
        // A response that comes in after a stop was requested is not delivered.
        if (n > 0 && running(kSendThread)) {
            AnswerDispatcher::DispatchType(packet_, static_cast<int>(entry.cmd), body.get(), *this);
        }
    }
}

// Alarms share the live stream with video on this link. Byte 4 holds the frame kind; a kind within
// the alarm range, both ends included, is itself the alarm code and is kept from the video
// callback.
void CAPTcpNas::OnLiveFrame(const char* frame, int length) {
    uint8_t kind = static_cast<uint8_t>(frame[4]);
    if (kind >= kFrameAlarmFirst && kind <= kFrameAlarmLast) {
        EmitAlarm(MORSK_ALARM_CHANNEL_NONE, kind);
    } else {
        EmitVideo(frame, length);
    }
}

// The earlier stream is stopped first, so a second start replaces it. If a later step fails the
// stream stays stopped and 0 is returned.
int CAPTcpNas::OpenStream(Stream which, int streamId, int channel) {
    LockGuard s(streamLock_);
    TcpStream& conn = which == Stream::kLive ? live_ : audio_;
    conn.Stop();
    // Copying the text out lets the command lock go before the address lookup and the connect,
    // which can take long. Holding it would block the Emit helpers and with them the delivery of
    // frames.
    std::string request;
    {
        LockGuard g(commandLock_);
        char* out = requestText();
        int len = 0;
        int ok =
            out != nullptr &&
            (which == Stream::kLive
                 ? packet_.BuildNasLiveStart(streamId, channel, out, kRequestTextBytes, &len)
                 : packet_.BuildNasAudioStart(streamId, channel, out, kRequestTextBytes, &len));
        if (!ok) {
            return 0;
        }
        request.assign(out, static_cast<size_t>(len));
    }
    char ip[kNasIpv4TextBytes] = {};
    TcpStream::Handler handler;
    if (which == Stream::kLive) {
        handler = [this](const char* f, int n) { OnLiveFrame(f, n); };
    } else {
        handler = [this](const char* f, int n) { EmitAudio(f, n); };
    }
    if (!ResolveNasIpv4(info_.host, ip, sizeof ip) ||
        conn.Open(ip, info_.port, std::move(handler)) != 1) {
        conn.Stop();
        return 0;
    }
    conn.Send(request.data(), request.size());
    return 1;
}

int CAPTcpNas::StartStream(int streamId, int channel) {
    return OpenStream(Stream::kLive, streamId, channel);
}

// Closing the connection is what ends the stream; no stop request is sent. The channel is ignored
// because a session has one live stream.
int CAPTcpNas::StopStream(int) {
    LockGuard s(streamLock_);
    live_.Stop();
    return 1;
}

int CAPTcpNas::StartAudio(int streamId, int channel) {
    return OpenStream(Stream::kAudio, streamId, channel);
}

int CAPTcpNas::StopAudio(int) {
    LockGuard s(streamLock_);
    audio_.Stop();
    return 1;
}

int CAPTcpNas::PlaybackControl(const void* request) {
    if (request == nullptr) {
        return 0;
    }
    LockGuard s(streamLock_);
    playback_.Stop();
    // Restarted after the old stream has stopped and before the new one opens, so timing from the
    // earlier playback does not carry over.
    pacer_.Restart();
    std::string text;
    {
        LockGuard g(commandLock_);
        char* out = requestText();
        int len = 0;
        if (out == nullptr || packet_.BuildCommand(NAS_RECORD_PLAY, request, sizeof(NasPlayback),
                                                   out, kRequestTextBytes, &len) == 0) {
            return 0;
        }
        text.assign(out, static_cast<size_t>(len));
    }
    char ip[kNasIpv4TextBytes] = {};
    if (!ResolveNasIpv4(info_.host, ip, sizeof ip) ||
        playback_.Open(ip, info_.port, [this](const char* f, int n) { PacePlaybackFrame(f, n); }) !=
            1) {
        playback_.Stop();
        return 0;
    }
    playback_.Send(text.data(), text.size());
    NasPlayback req;
    // Copied instead of cast, since the caller's pointer need not be aligned for NasPlayback.
    std::memcpy(&req, request, sizeof req);
    // An end request must still reach the recorder, so it is sent over a fresh stream like the
    // others, and that stream is then closed.
    if (req.mode == NAS_PLAYBACK_MODE_END) {
        playback_.Stop();
    }
    return 1;
}

// Talk travels back over the live video connection. Head and data are joined in one frame and sent
// in one call: 256 data bytes put 256 at offset 16 and send kMediaFrameHeadBytes + 256 bytes.
int CAPTcpNas::SendTalkData(int, const char* data, int length) {
    if (data == nullptr || length < 0 ||
        static_cast<size_t>(length) > kNasTalkFrameBytes - kMediaFrameHeadBytes) {
        return 0;
    }
    char frame[kNasTalkFrameBytes] = {};
    frame[4] = static_cast<char>(kFrameTalk);
    uint32_t len = static_cast<uint32_t>(length);
    std::memcpy(frame + 16, &len, sizeof len);
    std::memcpy(frame + kMediaFrameHeadBytes, data, static_cast<size_t>(length));
    // Keeps a concurrent start or stop from replacing the live stream during the send.
    LockGuard s(streamLock_);
    live_.Send(frame, kMediaFrameHeadBytes + static_cast<size_t>(length));
    return 1;
}

}  // namespace vantor::morsk
