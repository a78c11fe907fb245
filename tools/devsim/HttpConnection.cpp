#include "HttpConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "HostileHttp.h"
#include "LiveSource.h"
#include "MediaFrames.h"
#include "PlaybackSource.h"
#include "platform/sync/LockGuard.h"

namespace devsim {

namespace {

constexpr int kTick_ms = 5;

// Asks without waiting whether the socket takes more data now; a set POLLOUT does not promise room
// for a whole frame.
bool Writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

}  // namespace

HttpConnection::HttpConnection(DeviceContext& device, int fd) : device_(device), fd_(fd) {
    // Bounds each send to a client that has stopped reading: after 5 s send() fails and sendAll
    // gives up, instead of holding the thread.
    timeval tv{kSendTimeout_ms / 1000, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Closes the descriptor that run() uses, so run() must have returned before the object is
// destroyed.
HttpConnection::~HttpConnection() {
    ::close(fd_);
}

void HttpConnection::shutdown() {
    // Set before the socket is shut down, so a thread woken from poll, recv or send already finds
    // it. The descriptor stays open here, so its number cannot be reused while run() still works
    // with it.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

void HttpConnection::pushNotice(uint8_t kind) {
    vantor::LockGuard g(noticeMutex_);
    // A full queue drops the new notice instead of blocking the caller. Only streamLive empties
    // it.
    if (notices_.size() < kMaxNotices) {
        notices_.push_back(kind);
    }
}

bool HttpConnection::sendAll(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        if (stop_) {
            return false;
        }
        ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Takes one head per call and leaves what follows in inbox_, so a second request that came in the
// same read is found by the next call without touching the socket.
HttpConnection::ReadResult HttpConnection::readHead(std::string* head) {
    int idle_ms = 0;
    for (;;) {
        size_t end = inbox_.find("\r\n\r\n");
        if (end != std::string::npos) {
            *head = inbox_.substr(0, end + 4);
            inbox_.erase(0, end + 4);
            return ReadResult::kRequest;
        }
        // Each empty poll adds 100 ms, so a silent client is dropped after 301 of them, about 30
        // s. Any received byte starts the count again.
        if (inbox_.size() > kMaxHeadBytes || stop_ || idle_ms > kIdleTimeout_ms) {
            return ReadResult::kClosed;
        }
        pollfd p{fd_, POLLIN, 0};
        int rc = poll(&p, 1, 100);
        if (rc == 0) {
            idle_ms += 100;
            continue;
        }
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            return ReadResult::kClosed;
        }
        inbox_.append(buf, static_cast<size_t>(n));
        idle_ms = 0;
    }
}

// Returns whether the connection can take another request. Each f.take() is asked only when its
// point is reached, so a hostile answer leaves the malformed ones pending.
bool HttpConnection::answer(const CgiAnswer& a) {
    DeviceFaults& f = device_.faults();
    if (SendHostileHttpAnswer(f.hostile(), fd_, stop_, a.body)) {
        return false;
    }
    std::string body = a.body;
    if (f.take(DeviceFaults::Malformed::kGarbage)) {
        for (size_t i = 0; i < body.size(); ++i) {
            // The set top bit keeps every byte out of ASCII, so the body has no line break or
            // separator left to parse.
            body[i] = static_cast<char>(0x80 | (i * 37));
        }
    }
    std::string status = a.answered ? "200 OK" : "404 Not Found";
    // Missing authorisation outranks the 200 or 404 chosen above.
    if (!a.authorised) {
        status = "401 Unauthorized";
    }
    std::string type = a.binary ? "image/jpeg" : "text/plain";
    std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\n";
    if (f.take(DeviceFaults::Malformed::kTruncated)) {
        // Announces the full length but sends half, such as 50 bytes of 100. Returning false
        // closes the connection, so the client sees the body break off.
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        sendAll(head + body.substr(0, body.size() / 2));
        return false;
    }
    if (device_.profile().chunked && !a.binary) {
        // One chunk per answer line, without its line break: the client's chunk reader takes
        // a chunk's data from a single line.
        head += "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
        std::string out = head;
        size_t pos = 0;
        // "result=0;" plus its line break becomes a chunk of size 9 holding only the nine
        // characters. A last line without a break is sent too.
        while (pos < body.size()) {
            size_t eol = body.find("\r\n", pos);
            std::string line =
                body.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
            pos = eol == std::string::npos ? body.size() : eol + 2;
            // An empty line would make a chunk of size 0, which ends a chunked body early.
            if (line.empty()) {
                continue;
            }
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", line.size());
            out += size + line + "\r\n";
        }
        out += "0\r\n\r\n";
        return sendAll(out);
    }
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    return sendAll(head + body);
}

void HttpConnection::run() {
    std::string head;
    while (!stop_ && readHead(&head) == ReadResult::kRequest) {
        CgiAnswer a = device_.handler().handle(head);
        int delay = device_.faults().answerDelay();
        // Waits in 10 ms steps so that stop_ is noticed. A stall holds the answer for as long as
        // it is set, even after the delay has run out.
        while (!stop_ && (delay > 0 || device_.faults().stalled(0))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            delay -= 10;
        }
        using A = CgiAnswer::Action;
        // Streams are sent without an HTTP head, so the connection cannot go back to requests and
        // the loop ends after the stream.
        if (a.authorised &&
            (a.action == A::kStartLive || a.action == A::kStartAudio || a.action == A::kPlayback)) {
            if (a.action == A::kStartLive) {
                streamLive(a);
            }
            if (a.action == A::kStartAudio) {
                streamAudio(a);
            }
            if (a.action == A::kPlayback) {
                streamPlayback(a);
            }
            break;
        }
        // These actions are acknowledged with a fixed result; nothing else happens for them here.
        if (a.action == A::kPtz || a.action == A::kStopLive || a.action == A::kStopAudio ||
            a.action == A::kStopPlayback) {
            a.answered = true;
            a.body = "result=0;\r\n";
        }
        // A client refused a stream still gets its 401 before the connection closes.
        bool refusedStream =
            !a.authorised &&
            (a.action == A::kStartLive || a.action == A::kStartAudio || a.action == A::kPlayback);
        if (!answer(a) || refusedStream) {
            break;
        }
        // Asked for only after the answer has gone out, so the client learns the result before the
        // device goes away.
        if (a.authorised && a.action == A::kReboot) {
            device_.requestReboot();
            break;
        }
    }
    ::shutdown(fd_, SHUT_RDWR);
    // Comes last because the owner may destroy the object once finished() is true; run() touches
    // no member after it.
    finished_ = true;
}

// Takes whatever the client has sent without blocking, so the stream loops can call it on every
// tick. Incomplete frames stay in inbox_ for the next call.
void HttpConnection::readTalk() {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) {
            break;
        }
        char buf[8192];
        ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
            // 0 bytes means the client closed its side, which stops the stream. Other errors only
            // end this round of reading.
            if (n == 0) {
                stop_ = true;
            }
            break;
        }
        inbox_.append(buf, static_cast<size_t>(n));
    }
    while (inbox_.size() >= vantor::kMediaFrameHeadBytes) {
        vantor::MediaFrameHead h;
        // Copied out because the string's bytes need not be aligned for the struct.
        std::memcpy(&h, inbox_.data(), sizeof h);
        // Without this bound, a false length would keep the loop waiting for data while inbox_
        // grows.
        if (h.dataLen > kMaxTalkFrameBytes) {  // not our framing: drop what came
            inbox_.clear();
            break;
        }
        if (inbox_.size() < sizeof h + h.dataLen) {
            break;
        }
        if (h.kind == vantor::kFrameTalk) {
            device_.talkReceived(inbox_.data() + sizeof h, h.dataLen);
        }
        // Frames of other kinds are removed as well, but not passed on.
        inbox_.erase(0, sizeof h + h.dataLen);
    }
}

void HttpConnection::streamLive(const CgiAnswer& a) {
    live_ = true;
    LiveSource src(device_.loopFor(a), SteadyMillis(), vantor::kFrameCameraAudio,
                   device_.follow(a));
    uint32_t noticeSeq = 0;
    DeviceFaults& f = device_.faults();
    std::optional<HostileBudget> hostileBudget;  // from the first hostile piece on
    uint32_t hostilePieces = 0;
    while (!stop_) {
        readTalk();
        std::deque<uint8_t> notices;
        {
            vantor::LockGuard g(noticeMutex_);
            notices.swap(notices_);
        }
        for (uint8_t kind : notices) {
            if (!sendAll(MediaFrames::Notice(kind, noticeSeq++))) {
                return;
            }
        }
        int64_t now = SteadyMillis();
        if (f.hostile().is(HostileMode::Mode::kMedia) && src.videoDue(now)) {
            src.skipVideo();
            if (!hostileBudget) {
                hostileBudget.emplace();
            }
            std::string piece =
                HostileMode::MediaPiece(hostilePieces++, HostileMode::kMaxMediaFrameData);
            if (!hostileBudget->spend(piece.size()) || !sendAll(piece)) {
                return;
            }
        } else if (src.videoDue(now)) {
            if (f.stalled(1) || !Writable(fd_)) {
                src.skipVideo();
            } else {
                std::string frame = src.takeVideo(now);
                if (!frame.empty()) {
                    auto* head = reinterpret_cast<vantor::MediaFrameHead*>(frame.data());
                    if (f.take(DeviceFaults::Malformed::kBadMagic)) {
                        head->magic = 0x12345678;
                    }
                    if (f.take(DeviceFaults::Malformed::kOversize)) {
                        head->dataLen = 0x100000;
                        frame.resize(sizeof *head);
                    }
                    if (!sendAll(frame)) {
                        return;
                    }
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTick_ms));
    }
}

void HttpConnection::streamAudio(const CgiAnswer& a) {
    LiveSource src(nullptr, SteadyMillis(),
                   a.audioKind != 0 ? a.audioKind : vantor::kFrameCameraAudio);
    while (!stop_) {
        readTalk();
        if (src.audioDue(SteadyMillis())) {
            // The block is taken even during a stall and then dropped, so old sound does not pile
            // up and burst out afterwards.
            std::string block = src.takeAudio();
            if (!device_.faults().stalled(2) && !sendAll(block)) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTick_ms));
    }
}

void HttpConnection::streamPlayback(const CgiAnswer& a) {
    Recording r;
    bool found = device_.handler().findRecording(a.fileName, &r, nullptr, a.partition);
    if (found) {
        device_.notePlayback(a.fileName);
    }
    PlaybackSource src(found ? device_.loopFor(a) : nullptr, r, a.offset,
                       a.endKind != 0 ? a.endKind : vantor::kFramePlaybackEnd);
    while (!stop_ && !src.finished()) {
        if (device_.faults().stalled(4)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTick_ms));
            continue;
        }
        if (!sendAll(src.next())) {
            return;
        }
    }
}

}  // namespace devsim
