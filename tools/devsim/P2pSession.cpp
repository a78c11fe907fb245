#include "P2pSession.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "MediaFrames.h"
#include "NasHead.h"
#include "PPPP_API.h"
#include "platform/sync/LockGuard.h"
#include "protocol/CmdHead.h"
#include "protocol/DebugOut.h"
#include "protocol/DeviceFamilies.h"

namespace devsim {

namespace {

// readExact looks at closing_ between reads, so this is roughly the longest a waiting reader takes
// to notice it.
constexpr uint32_t kReadTimeout_ms = 100;
// With 5 ms of sleep after a round the media loop makes at most 200 rounds a second, which also
// limits playback to 1600 pieces a second at 8 a round.
constexpr int kMediaTick_ms = 5;

// For these families text answers are enciphered, and requests with neither the handshake marker
// nor a leading "GET " are deciphered.
bool IsCipheredFamily(int family) {
    return family == 7 || family == 25;
}

}  // namespace

P2pSession::P2pSession(DeviceContext& device, int handle, int lanSearch)
    : device_(device),
      handle_(handle),
      lanSearch_(lanSearch),
      nas_(device.profile().kind == DeviceKind::kNas) {
    int family = vantor::FamilyIndexOf(device_.profile().id.c_str());
    ciphered_ = IsCipheredFamily(family);
    // The key is derived for plain families too, because decodeRequest deciphers a request with
    // the handshake marker whatever the family.
    vantor::DeriveSessionKey(family, device_.profile().id.c_str(), key_);
    // Counts the opening of the session as activity; otherwise a client that has not asked
    // anything yet would seem idle since time 0.
    lastActivity_ms_ = SteadyMillis();
}

P2pSession::~P2pSession() {
    close();
}

// Call it once: assigning to a std::thread that is still joinable terminates the process.
void P2pSession::start() {
    commandThread_ = std::thread([this] { commandLoop(); });
    talkThread_ = std::thread([this] { talkLoop(); });
    mediaThread_ = std::thread([this] { mediaLoop(); });
}

// closeMutex_ is held through the joins, so a second caller returns only after the first has
// finished. A repeated call skips the force-close and finds the threads it already joined no
// longer joinable.
void P2pSession::close() {
    vantor::LockGuard g(closeMutex_);
    closing_ = true;
    // Once only: the transport may hand the same handle number to a later session.
    if (!forceClosed_) {
        PPPP_ForceClose(handle_);
    }
    forceClosed_ = true;
    {
        vantor::LockGuard m(mediaMutex_);
        mediaCv_.notify_all();
    }
    for (std::thread* t : {&commandThread_, &talkThread_, &mediaThread_}) {
        if (t->joinable() && t->get_id() != std::this_thread::get_id()) {
            t->join();
        }
        // A thread closing its own session leaves itself to the owner's destructor.
    }
    alive_ = false;
}

// Collects n bytes over as many reads as it takes. If 12 bytes of a 20-byte head arrive before the
// timeout, the next read asks for the other 8 at buf + 12. False means that the session is closing
// or the transport failed, and a part already read is lost.
bool P2pSession::readExact(int channel, char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (closing_) {
            return false;
        }
        int size = static_cast<int>(n - got);
        int rc =
            PPPP_Read(handle_, static_cast<uint8_t>(channel), buf + got, &size, kReadTimeout_ms);
        // Success is taken to mean that the whole remaining size was delivered; a partial count is
        // looked at only after a timeout.
        if (rc == 0) {
            return true;
        }
        if (rc != ERROR_PPPP_TIME_OUT) {
            return false;
        }
        if (size > 0) {
            got += static_cast<size_t>(size);
        }
    }
    return true;
}

// Takes no lock: channel 0 is written by the command thread, channels 1, 2 and 4 by the media
// thread, and channel 5 under alarmMutex_. Empty data counts as sent without a call to the
// transport.
bool P2pSession::write(int channel, const std::string& data) {
    if (data.empty()) {
        return true;
    }
    return PPPP_Write(handle_, static_cast<uint8_t>(channel), data.data(),
                      static_cast<int>(data.size())) >= 0;
}

// Picks the form from the first bytes: the handshake marker is stripped and the rest deciphered,
// "GET " is taken as plain text even on a ciphered device, and anything else follows ciphered_.
std::string P2pSession::decodeRequest(const char* payload, size_t n) const {
    const char* body = payload;
    size_t len = n;
    bool encrypted = false;
    if (n >= vantor::kHandshakeMarkerBytes &&
        std::memcmp(payload, vantor::kHandshakeMarker, vantor::kHandshakeMarkerBytes) == 0) {
        body += vantor::kHandshakeMarkerBytes;
        len -= vantor::kHandshakeMarkerBytes;
        encrypted = true;
    } else if (n >= 4 && std::memcmp(payload, "GET ", 4) == 0) {
        encrypted = false;
    } else {
        encrypted = ciphered_;
    }
    if (!encrypted) {
        // The text ends at the first zero byte, or at the payload's end if there is none.
        return std::string(body, strnlen(body, len));
    }
    std::vector<uint8_t> plain(vantor::CipherOutputBytes(len) + 1, 0);
    // Only whole blocks are meaningful; a ragged tail is ignored rather than read past.
    size_t whole = len / vantor::kCipherBlockBytes * vantor::kCipherBlockBytes;
    // Less than one whole block, or a failed decipher, gives an empty text. readRequest still
    // passes that to the handler, so it does not end the session by itself.
    if (whole == 0 || vantor::decrypt(key_, body, whole, plain.data()) < 0) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(plain.data());
    return std::string(text, strnlen(text, whole));
}

// The recorder form of sendAnswer: a 32-bit length, no cipher and no cut. False ends the command
// loop.
bool P2pSession::sendNasAnswer(const CgiAnswer& a) {
    const HostileMode& hostile = device_.faults().hostile();
    if (hostile.is(HostileMode::Mode::kMaxLength) && !sendHugeHead()) {
        return false;
    }
    std::string payload = a.body;
    NasHead h;
    h.cmd = a.code;
    // Set before the faults below, which leave it alone: a truncated 100-byte answer still
    // announces 100 bytes but carries 50.
    h.len = static_cast<uint32_t>(payload.size());
    DeviceFaults& f = device_.faults();
    if (f.take(DeviceFaults::Malformed::kBadStartCode)) {
        h.startcode = 0x0B0B;
    }
    if (f.take(DeviceFaults::Malformed::kGarbage)) {
        for (size_t i = 0; i < payload.size(); ++i) {
            // The top bit is set in each byte, so the garbage holds neither ASCII nor a zero byte
            // that would end a text early. It starts 0x80, 0xA5, 0xCA, and the length stays the
            // same.
            payload[i] = static_cast<char>(0x80 | (i * 37));
        }
    }
    std::string packet(reinterpret_cast<const char*>(&h), sizeof h);
    if (f.take(DeviceFaults::Malformed::kTruncated)) {
        packet += payload.substr(0, payload.size() / 2);
        write(0, packet);
        return false;
    }
    packet += payload;
    // Counted before the write, so an answer whose write fails is included while a truncated one
    // is not.
    ++answers_;
    if (hostile.is(HostileMode::Mode::kSlowLoris)) {
        return trickle(0, packet);
    }
    return write(0, packet);
}

// Builds a camera answer in a fixed order: the payload takes its final form, is cut to what the
// head can express, and only then is the length written. The faults come last and so can
// contradict the head.
bool P2pSession::sendAnswer(const CgiAnswer& a) {
    if (nas_) {
        return sendNasAnswer(a);
    }
    const HostileMode& hostile = device_.faults().hostile();
    if (hostile.is(HostileMode::Mode::kMaxLength) && !sendHugeHead()) {
        return false;
    }
    std::string payload = a.body;
    uint16_t start = vantor::kStartCodePlain;
    bool longCode = a.code == vantor::kAnswerLongBlock || a.code == vantor::kAnswerSnapshot ||
                    a.code == vantor::kAnswerLongList;
    if (hostile.is(HostileMode::Mode::kMaxLength) && !a.binary) {
        bool ciphered = false;
        // If enciphering fails in there, the payload comes back empty and ciphered stays false, so
        // a plain head with length 0 goes out.
        payload = maximalPayload(a.body, &ciphered);
        start = ciphered ? vantor::kStartCodeCiphered : vantor::kStartCodePlain;
    } else if (ciphered_ && !a.binary) {
        // Zero padding ends the text for the reader, which cuts at the first zero byte.
        payload.resize((payload.size() / vantor::kCipherBlockBytes + 1) * vantor::kCipherBlockBytes,
                       '\0');
        // Enciphers in place. The padding above adds at least one zero byte: a text that already
        // fills its blocks exactly gains a whole block of zeros, so the reader still finds an end.
        if (vantor::encrypt(key_, payload.data(), payload.size(), payload.data()) < 0) {
            return false;
        }
        start = vantor::kStartCodeCiphered;
    } else if (ciphered_ && a.code == vantor::kAnswerSnapshot) {
        start = vantor::kStartCodeCiphered;  // the one raw answer a ciphered device marks 0x0A02
    }
    // Lengths above 16 bits exist only for the three long answer codes; the rest is cut.
    size_t maxBytes = longCode ? 0xFEFFFFu : 0xFFFFu;
    // The long limit keeps lenHigh at 0xFE or below.
    if (payload.size() > maxBytes) {
        payload.resize(maxBytes);
    }
    vantor::CmdHead h;
    h.startcode = start;
    h.cmd = a.code;
    // The size is split over two fields: 70000 bytes (0x11170) give len 0x1170 and lenHigh 1. For
    // the other codes the cut above has already made it fit into 16 bits.
    h.len = static_cast<uint16_t>(payload.size() & 0xFFFF);
    h.lenHigh = longCode ? static_cast<uint16_t>(payload.size() >> 16) : 0;
    DeviceFaults& f = device_.faults();
    if (f.take(DeviceFaults::Malformed::kBadStartCode)) {
        h.startcode = 0x0B0B;
    }
    if (f.take(DeviceFaults::Malformed::kGarbage)) {
        for (size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<char>(0x80 | (i * 37));
        }
    }
    std::string packet(reinterpret_cast<const char*>(&h), sizeof h);
    if (f.take(DeviceFaults::Malformed::kTruncated)) {
        packet += payload.substr(0, payload.size() / 2);
        write(0, packet);
        return false;  // the command loop ends and the owner closes the session
    }
    packet += payload;
    ++answers_;
    if (hostile.is(HostileMode::Mode::kSlowLoris)) {
        return trickle(0, packet);
    }
    return write(0, packet);
}

void P2pSession::apply(const CgiAnswer& a) {
    using A = CgiAnswer::Action;
    if (!a.authorised) {
        return;
    }
    vantor::LockGuard g(mediaMutex_);
    switch (a.action) {
        case A::kStartLive:
            wantLive_ = true;
            liveLoop_ = device_.loopFor(a);
            liveFollow_ = device_.follow(a);
            liveChanged_ = true;
            break;
        case A::kStopLive:
            wantLive_ = false;
            break;
        case A::kStartAudio:
            wantAudio_ = true;
            if (a.audioKind != 0) {
                audioKind_ = a.audioKind;
            }
            break;
        case A::kStopAudio:
            wantAudio_ = false;
            break;
        case A::kPlayback: {
            Recording r;
            uint8_t endKind = a.endKind != 0 ? a.endKind : vantor::kFramePlaybackEnd;
            if (device_.handler().findRecording(a.fileName, &r, nullptr, a.partition)) {
                device_.notePlayback(a.fileName);
                playback_ =
                    std::make_unique<PlaybackSource>(device_.loopFor(a), r, a.offset, endKind);
            } else {
                Recording none;  // unknown file: only the end notice
                playback_ = std::make_unique<PlaybackSource>(nullptr, none, 0, endKind);
            }
            break;
        }
        case A::kStopPlayback:
            playback_.reset();
            break;
        default:
            break;
    }
    mediaCv_.notify_all();
}

// Reads the head, then exactly as many payload bytes as it announces. After a bad head the start
// of the next request cannot be found, so false ends the command loop instead of skipping ahead.
bool P2pSession::readRequest(std::vector<char>& payload, CgiAnswer* a) {
    if (nas_) {
        NasHead h;
        if (!readExact(0, reinterpret_cast<char*>(&h), sizeof h)) {
            return false;
        }
        lastActivity_ms_ = SteadyMillis();
        // A recorder's length has 32 bits, so it must be checked before it is read into the fixed
        // payload buffer. A camera's 16-bit len cannot exceed that buffer.
        if (h.startcode != NasHead::kStartCode || h.len > kMaxRequestPayloadBytes) {
            vantor::DebugOut("devsim %s: bad recorder request head (start %x, length %u)",
                             device_.profile().id.c_str(), h.startcode, h.len);
            return false;
        }
        if (h.len > 0 && !readExact(0, payload.data(), h.len)) {
            return false;
        }
        *a = device_.handler().handle(std::string(payload.data(), strnlen(payload.data(), h.len)));
        return true;
    }
    vantor::CmdHead h;
    if (!readExact(0, reinterpret_cast<char*>(&h), sizeof h)) {
        return false;
    }
    lastActivity_ms_ = SteadyMillis();
    if (h.startcode != vantor::kStartCodePlain) {
        vantor::DebugOut("devsim %s: bad request start code %x", device_.profile().id.c_str(),
                         h.startcode);
        return false;
    }
    size_t n = h.len;
    if (n > 0 && !readExact(0, payload.data(), n)) {
        return false;
    }
    // File data goes to the handler as raw bytes with its length, since decoding it as text would
    // cut it at the first zero byte.
    if (h.cmd == vantor::kCmdFileData) {
        *a = device_.handler().handleFileData(reinterpret_cast<const uint8_t*>(payload.data()), n);
    } else {
        *a = device_.handler().handle(decodeRequest(payload.data(), n));
    }
    return true;
}

// Handles one request at a time: the next is not read until the answer is sent and its action
// applied.
void P2pSession::commandLoop() {
    std::vector<char> payload(kMaxRequestPayloadBytes + 1);
    while (!closing_) {
        CgiAnswer a;
        if (!readRequest(payload, &a)) {
            break;
        }
        int delay = device_.faults().answerDelay();
        // Waits in 10 ms steps so that closing_ is noticed. A delay of 25 takes three steps, about
        // 30 ms, and a stall on channel 0 keeps the wait going after the delay has run out.
        while (!closing_ && (delay > 0 || device_.faults().stalled(0))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            delay -= 10;
        }
        // A request that gets no answer still has its action applied below.
        if (a.answered && !sendAnswer(a)) {
            break;
        }
        apply(a);
        // Tested after the answer is sent, so the client hears back before the device goes down.
        if (a.authorised && a.action == CgiAnswer::Action::kReboot) {
            device_.requestReboot();
            break;
        }
    }
    alive_ = false;
    vantor::LockGuard m(mediaMutex_);
    closing_ = true;
    mediaCv_.notify_all();
}

void P2pSession::talkLoop() {
    std::vector<char> data(kMaxTalkFrameBytes);
    while (!closing_) {
        vantor::MediaFrameHead h;
        if (!readExact(3, reinterpret_cast<char*>(&h), sizeof h)) {
            break;
        }
        // Also keeps the read below within the buffer. Ending this loop leaves commands and media
        // running.
        if (h.dataLen > kMaxTalkFrameBytes) {
            break;  // not a talk frame: stop listening
        }
        if (h.dataLen > 0 && !readExact(3, data.data(), h.dataLen)) {
            break;
        }
        // Blocks of another kind are read in full and dropped, which keeps the next head aligned.
        if (h.kind == vantor::kFrameTalk) {
            device_.talkReceived(data.data(), h.dataLen);
        }
    }
}

// A failed check counts as no room, so the caller skips its frame or holds its playback.
static bool P2pSessionRoom(int handle, int channel, uint32_t limit) {
    uint32_t unsent = 0, unread = 0;
    if (PPPP_Check_Buffer(handle, static_cast<uint8_t>(channel), &unsent, &unread) < 0) {
        return false;
    }
    return unsent < limit;
}

void P2pSession::mediaLoop() {
    std::unique_ptr<LiveSource> live;
    bool audioOn = false;
    std::unique_ptr<LiveSource> audio;
    std::optional<HostileBudget> hostileBudget;  // from the first hostile piece on
    uint32_t hostilePieces = 0;
    while (!closing_) {
        std::unique_ptr<PlaybackSource> pb;
        {
            vantor::LockGuard g(mediaMutex_);
            bool idle = !wantLive_ && !wantAudio_ && !playback_;
            if (idle) {
                live.reset();
                audio.reset();
                mediaCv_.wait_for(g, std::chrono::milliseconds(200));
                continue;
            }
            if (!wantLive_) {
                live.reset();
            }
            if (wantLive_ && (!live || liveChanged_)) {
                live = std::make_unique<LiveSource>(liveLoop_, SteadyMillis(), audioKind_,
                                                    liveFollow_);
                liveChanged_ = false;
            }
            if (wantAudio_ && !audioOn) {
                audio = std::make_unique<LiveSource>(nullptr, SteadyMillis(), audioKind_);
            }
            if (!wantAudio_) {
                audio.reset();
            }
            audioOn = wantAudio_;
            pb = std::move(playback_);
        }
        int64_t now = SteadyMillis();
        DeviceFaults& f = device_.faults();
        // A battery device stays awake while someone watches it: a live stream is activity.
        if (live) {
            lastActivity_ms_ = now;
        }
        if (live && live->videoDue(now) && f.hostile().is(HostileMode::Mode::kMedia)) {
            live->skipVideo();
            if (!hostileBudget) {
                hostileBudget.emplace();
            }
            if (!sendHostileMedia(&hostilePieces, *hostileBudget)) {
                break;
            }
        } else if (live && live->videoDue(now)) {
            if (f.stalled(1) || !P2pSessionRoom(handle_, 1, kMediaUnsentLimitBytes)) {
                live->skipVideo();
            } else {
                std::string frame = live->takeVideo(now);
                if (!frame.empty()) {
                    auto* head = reinterpret_cast<vantor::MediaFrameHead*>(frame.data());
                    head->seconds = static_cast<uint32_t>(head->seconds + f.clockOffset());
                    if (f.take(DeviceFaults::Malformed::kBadMagic)) {
                        head->magic = 0x12345678;
                    }
                    if (f.take(DeviceFaults::Malformed::kOversize)) {
                        head->dataLen = 0x100000;
                        frame.resize(sizeof *head);
                    }
                    if (!write(1, frame)) {
                        break;
                    }
                }
            }
        }
        if (audio && audio->audioDue(now)) {
            std::string block = audio->takeAudio();
            auto* head = reinterpret_cast<vantor::MediaFrameHead*>(block.data());
            head->seconds = static_cast<uint32_t>(head->seconds + f.clockOffset());
            if (!f.stalled(2) && !write(2, block)) {
                break;
            }
        }
        // Playback runs as fast as the transport's flow control lets it; the client paces.
        int sentPlayback = 0;
        while (pb && !pb->finished() && sentPlayback < 8 && !f.holdPlayback(pb->position()) &&
               !f.stalled(4) && P2pSessionRoom(handle_, 4, kMediaUnsentLimitBytes)) {
            if (!write(4, pb->next())) {
                closing_ = true;
                break;
            }
            ++sentPlayback;
        }
        {
            vantor::LockGuard g(mediaMutex_);
            if (pb && !pb->finished() && !playback_) {
                playback_ = std::move(pb);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kMediaTick_ms));
    }
}

// Runs on the caller's thread. False means that the session has ended, channel 5 is stalled or the
// write failed.
bool P2pSession::sendAlarm(uint32_t kind, uint16_t cmd, uint16_t channel) {
    if (!alive_ || device_.faults().stalled(5)) {
        return false;
    }
    vantor::LockGuard g(alarmMutex_);
    if (nas_) {
        NasHead h;
        h.cmd = cmd;
        h.channel = channel;
        std::string payload(reinterpret_cast<const char*>(&kind), sizeof kind);
        if (device_.faults().take(DeviceFaults::Malformed::kShortAlarm)) {
            payload.resize(2);
        }
        // Taken after the possible shortening, so the head matches what is sent: 4 bytes normally,
        // 2 for a short alarm.
        h.len = static_cast<uint32_t>(payload.size());
        if (device_.faults().take(DeviceFaults::Malformed::kBadStartCode)) {
            h.startcode = 0x0B0B;
        }
        return write(5, std::string(reinterpret_cast<const char*>(&h), sizeof h) + payload);
    }
    vantor::CmdHead h;
    // Alarms go out in plain form even from a device that enciphers its answers.
    h.startcode = vantor::kStartCodePlain;
    h.cmd = cmd;
    std::string payload(reinterpret_cast<const char*>(&kind), sizeof kind);
    if (device_.faults().take(DeviceFaults::Malformed::kShortAlarm)) {
        payload.resize(2);
    }
    h.len = static_cast<uint16_t>(payload.size());
    h.lenHigh = 0;
    std::string packet(reinterpret_cast<const char*>(&h), sizeof h);
    packet += payload;
    return write(5, packet);
}

}  // namespace devsim
