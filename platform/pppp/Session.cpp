#include "Session.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Trace.h"
#include "TransportConfig.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"

namespace vantor::pppp {
namespace {

constexpr int kMaxIov = 64;
constexpr int kMaxReadsPerTurn = 8;  // let the writer side run between long bursts

}  // namespace

Session::Session(int fd, const Params& params)
    : params_(params),
      started_(Clock::now()),
      keepAliveMs_(TransportConfig::keepAliveMs()),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      input_(kInputBufferBytes),
      fd_(fd) {
    int flags = fcntl(fd_, F_GETFL, 0);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (Channel& c : channels_) {
        c.sendCredit = params_.peerWindowBytes;
        c.windowLeft = kReceiveWindowBytes;
    }
    lastSend_ = started_;
    lastRecv_ = started_.time_since_epoch().count();
    if (wakeFd_ < 0) {
        status_ = ERROR_PPPP_SESSION_CLOSED_REMOTE;
    }
}

Session::~Session() {
    close(false);
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool Session::start() {
    LockGuard lock(mutex_);
    if (status_ != 0) {
        return false;
    }
    try {
        io_ = std::thread([this] { ioLoop(); });
    } catch (const std::system_error&) {
        failLocked(ERROR_PPPP_SESSION_CLOSED_REMOTE);
        return false;
    }
    ioRunning_ = true;
    return true;
}

int Session::write(uint8_t channel, const char* data, int size) {
    if (channel >= kChannelCount || size < 0 || (data == nullptr && size > 0)) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    if (static_cast<size_t>(size) > kSendCapBytes) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    if (sendMutex_.try_lock()) {
        bool handOver = false;
        int r = writeWithSendLock(channel, data, size, &handOver);
        sendMutex_.unlock();
        if (handOver) {
            LockGuard lock(mutex_);
            wakeLocked();
        }
        return r;
    }
    LockGuard lock(mutex_);
    Channel& c = channels_[channel];
    if (int refused = writeRefusalLocked(c, size); refused != 0 || size == 0) {
        return refused;
    }
    c.send.append(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size));
    // Someone else is sending: the I/O thread sends this once it is free.
    wakeLocked();
    return size;
}

int Session::writeRefusalLocked(const Channel& c, int size) const {
    if (closing_) {
        return ERROR_PPPP_SESSION_CLOSED_CALLED;
    }
    if (status_ != 0) {
        return status_;
    }
    if (c.send.size() + static_cast<size_t>(size) > kSendCapBytes) {
        return ERROR_PPPP_REMOTE_SITE_BUFFER_FULL;
    }
    return 0;
}

int Session::writeWithSendLock(uint8_t channel, const char* data, int size, bool* handOver) {
    *handOver = false;
    bool queued = false;
    {
        LockGuard lock(mutex_);
        Channel& c = channels_[channel];
        if (int refused = writeRefusalLocked(c, size); refused != 0 || size == 0) {
            return refused;
        }
        const auto n = static_cast<uint32_t>(size);
        const bool canSend = fd_ >= 0 && !socketBlocked_;
        if (canSend && outFrames_.empty() && c.send.empty() && !c.frameCommitted &&
            c.sendCredit >= n && n <= kMaxFramePayloadBytes) {
            // Nothing waits before it: the frame goes from the caller's buffer to the socket
            // without a copy into the send queue. Held under mutex_ so that a writer on the same
            // channel cannot queue bytes ahead of an unsent rest.
            OutFrame f;
            encodeFrameHead(FrameHead{kFrameData, channel, n}, f.head);
            f.headBytes = kFrameHeadBytes;
            f.channel = channel;
            f.dataBytes = n;
            struct iovec iov[2] = {{f.head, f.headBytes}, {const_cast<char*>(data), n}};
            msghdr msg{};
            msg.msg_iov = iov;
            msg.msg_iovlen = 2;
            ssize_t sent = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                // A broken socket is found again, and reported, by the I/O thread's send.
                socketBlocked_ = errno == EAGAIN || errno == EWOULDBLOCK;
                sent = 0;
            } else {
                lastSend_ = Clock::now();
            }
            c.sendCredit -= n;
            const auto total = static_cast<size_t>(f.headBytes) + n;
            if (static_cast<size_t>(sent) == total) {
                return size;
            }
            // The unsent rest becomes an ordinary frame whose payload is the whole queue.
            const size_t dataSent = static_cast<size_t>(sent) > f.headBytes
                                        ? static_cast<size_t>(sent) - f.headBytes
                                        : 0;
            c.send.append(reinterpret_cast<const uint8_t*>(data) + dataSent, n - dataSent);
            f.sent = static_cast<uint32_t>(sent);
            c.frameCommitted = true;
            outFrames_.push_back(f);
            if (sent > 0) {
                socketBlocked_ = true;  // a short write: the socket is full
            }
            *handOver = true;
            return size;
        }
        c.send.append(reinterpret_cast<const uint8_t*>(data), n);
        queued = canSend;
        if (canSend) {
            fillOutFramesLocked(Clock::now(), false);
        }
    }
    *handOver = !queued || !writeOut() || !outFrames_.empty();
    if (!*handOver && !socketBlocked_) {
        LockGuard lock(mutex_);
        *handOver = sendableLocked();
    }
    return size;
}

int Session::read(uint8_t channel, char* data, int* size, uint32_t timeout_ms) {
    if (size == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    int want = *size;
    if (channel >= kChannelCount || data == nullptr || want <= 0) {
        *size = 0;
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto* out = reinterpret_cast<uint8_t*>(data);
    int got = 0;
    LockGuard lock(mutex_);
    Channel& c = channels_[channel];
    while (true) {
        if (status_ == ERROR_PPPP_SESSION_CLOSED_CALLED) {
            break;
        }
        size_t n = c.recv.take(out + got, static_cast<size_t>(want - got));
        if (n > 0) {
            got += static_cast<int>(n);
            c.pendingGrant += static_cast<uint32_t>(n);
            grantLocked(channel);
        }
        if (got == want) {
            *size = got;
            return 0;
        }
        // Bytes that arrived before the session ended are still delivered, then the error.
        if (status_ != 0) {
            break;
        }
        // Woken once the rest is there (or the session ends), not per piece; a request larger
        // than the window is served in grant-sized steps so credit keeps flowing.
        c.needBytes = std::min<size_t>(static_cast<size_t>(want - got), kGrantThresholdBytes);
        bool expired;
        size_t direct = 0;
        bool handedOver = false;
        if (receiveInCaller(deadline, channel, out + got, static_cast<size_t>(want - got), &direct,
                            &handedOver)) {
            got += static_cast<int>(direct);
            c.pendingGrant += static_cast<uint32_t>(direct);
            grantLocked(channel);
            expired = Clock::now() >= deadline;
            if (!expired && handedOver && c.recv.size() < c.needBytes) {
                expired = c.readable.wait_until(lock, deadline) == std::cv_status::timeout;
            }
        } else {
            expired = c.readable.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        c.needBytes = 0;
        if (expired) {
            size_t last = c.recv.take(out + got, static_cast<size_t>(want - got));
            got += static_cast<int>(last);
            c.pendingGrant += static_cast<uint32_t>(last);
            grantLocked(channel);
            *size = got;
            return got == want ? 0 : ERROR_PPPP_TIME_OUT;
        }
    }
    *size = got;
    return status_;
}

bool Session::receiveInCaller(Clock::time_point deadline, uint8_t channel, uint8_t* out,
                              size_t wanted, size_t* direct, bool* handedOver) {
    if (callerReceives_ || receiveEnded_ || stopIo_ || !recvMutex_.try_lock()) {
        return false;
    }
    callerReceives_ = true;
    ++turnsTaken_;
    turnChannels_ = 0;
    // Nothing of this channel is queued (read() took it all) and only the holder of the
    // receiving turn adds to queues: payload of this channel may go straight to the caller.
    // Only for large reads: a caller asking for a few bytes often goes on to take whatever
    // else arrived (PPPP_Check_Buffer's unread count), which must then be in the queue.
    const bool mayTakeDirect = channels_[channel].recv.empty() && wanted >= kDirectReadMinBytes;
    mutex_.unlock();
    bool alive = fd_ >= 0;
    // A bulk reader most often finds bytes already there: it reads first and waits only when
    // there were none. A reader of a few bytes mostly waits for an answer, so it polls first.
    bool waited = !mayTakeDirect;
    if (alive && waited) {
        alive = waitReadable(deadline);
    }
    while (alive) {
        uint8_t payloadChannel = 0;
        const uint32_t payloadLeft = parser_.payloadLeft(&payloadChannel);
        bool gotAny = false;
        if (mayTakeDirect && payloadLeft > 0 && payloadChannel == channel) {
            // A read that reaches the end of this frame's payload also takes the next frame's
            // head, so that the next read goes straight to the caller again: one read per
            // frame boundary instead of two, and no payload through the queue.
            const size_t mine = std::min<size_t>(payloadLeft, wanted);
            struct iovec iov[2] = {{out, mine}, {input_.data(), kFrameHeadBytes}};
            ssize_t n = ::readv(fd_, iov, mine == payloadLeft ? 2 : 1);
            if (n > 0) {
                const size_t taken = std::min(static_cast<size_t>(n), mine);
                parser_.payloadTaken(static_cast<uint32_t>(taken));
                lastRecv_ = Clock::now().time_since_epoch().count();
                *direct = taken;
                gotAny = true;
                if (static_cast<size_t>(n) > mine) {
                    alive = absorb(static_cast<size_t>(n) - mine, false);
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                alive = false;
            }
        } else {
            alive = readIn(mayTakeDirect && payloadLeft == 0 ? kHeadReadBytes : input_.size(),
                           false, &gotAny);
        }
        if (!alive || gotAny || waited) {
            break;
        }
        waited = true;
        alive = waitReadable(deadline);
    }
    const unsigned turnChannels = turnChannels_;
    recvMutex_.unlock();
    mutex_.lock();
    callerReceives_ = false;
    if (turnEndWakesIo_) {
        turnEndWakesIo_ = false;
        wakeLocked();
    }
    if (!alive) {
        receiveEnded_ = true;
        // A close under way shut the socket down itself; it sets the status.
        if (!stopIo_ && !closing_) {
            failLocked(ERROR_PPPP_SESSION_CLOSED_REMOTE);
        }
        wakeLocked();  // the I/O thread ends
        return true;
    }
    // The reader the bytes are for reads the socket: a turn that brought this caller nothing
    // of its own but bytes for a waiting reader passes to that reader, and this caller waits
    // to be woken. A caller that got bytes of its own comes back for more and keeps the turn
    // without waking anyone, so a stream costs its reader's wake-ups alone; should it not come
    // back, the I/O thread takes over at its next look. With bytes waiting to go out (for
    // credit, most likely), the I/O thread reads from now on instead of at its next look.
    const bool ownBytes = *direct > 0 || (turnChannels & (1u << channel)) != 0;
    for (uint8_t ch = 0; ch < kChannelCount && !ownBytes; ++ch) {
        if (ch != channel && (turnChannels & (1u << ch)) != 0 && channels_[ch].needBytes > 0) {
            channels_[ch].readable.notify_all();
            *handedOver = true;
            break;
        }
    }
    if (!sendQueuesEmptyLocked()) {
        wakeLocked();
    }
    return true;
}

bool Session::waitReadable(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    struct pollfd p = {fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60000)));
    // A time-out or a signal is not the end; the read that follows tells what the socket has.
    return r >= 0 || errno == EINTR;
}

void Session::grantLocked(uint8_t channel) {
    Channel& c = channels_[channel];
    if (c.pendingGrant < kGrantThresholdBytes) {
        return;
    }
    // The reader sends the credit itself when no one else is sending, instead of waking the
    // I/O thread for it: a bulk transfer grants every kGrantThresholdBytes.
    if (sendMutex_.try_lock()) {
        bool done = false;
        if (fd_ >= 0 && !socketBlocked_ && outFrames_.empty()) {
            OutFrame f = takeGrantLocked(channel);
            ssize_t n = ::send(fd_, f.head, f.headBytes, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                lastSend_ = Clock::now();
            }
            done = n == static_cast<ssize_t>(f.headBytes);
            if (!done) {  // a full socket: the I/O thread sends the rest when there is room
                f.sent = n > 0 ? static_cast<uint32_t>(n) : 0;
                outFrames_.push_back(f);
            }
        }
        sendMutex_.unlock();
        if (done) {
            return;
        }
    }
    wakeLocked();
}

int Session::check(st_PPPP_Session* info) {
    if (info != nullptr) {
        std::memset(info, 0, sizeof *info);
        info->socket = 0;
        std::memcpy(info->remoteAddr, &params_.remote, sizeof info->remoteAddr);
        std::memcpy(info->localAddr, &params_.local, sizeof info->localAddr);
        auto up = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_);
        info->connectSeconds = static_cast<uint32_t>(up.count());
        std::memcpy(info->deviceId, params_.deviceId, sizeof info->deviceId - 1);
        info->deviceId[sizeof info->deviceId - 1] = '\0';
        info->mode = params_.relayed ? 1 : 0;
        info->lan = params_.lan ? 1 : 0;
        info->relayTransport = params_.relayTransport;
    }
    LockGuard lock(mutex_);
    return status_;
}

int Session::checkBuffer(uint8_t channel, uint32_t* unsentWriteBytes, uint32_t* unreadBytes) {
    if (channel >= kChannelCount) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    LockGuard lock(mutex_);
    if (unsentWriteBytes != nullptr) {
        *unsentWriteBytes = static_cast<uint32_t>(channels_[channel].send.size());
    }
    if (unreadBytes != nullptr) {
        *unreadBytes = static_cast<uint32_t>(channels_[channel].recv.size());
    }
    return status_;
}

int Session::close(bool graceful) {
    LockGuard lock(mutex_);
    if (status_ == ERROR_PPPP_SESSION_CLOSED_CALLED) {
        return ERROR_PPPP_SESSION_CLOSED_CALLED;
    }
    if (closing_) {
        // Another thread is closing; it finishes the job, this call only reports it.
        return ERROR_PPPP_SESSION_CLOSED_CALLED;
    }
    closing_ = true;
    if (graceful && status_ == 0) {
        auto deadline = Clock::now() + std::chrono::milliseconds(kGracefulCloseMs);
        while (status_ == 0 && !sendQueuesEmptyLocked()) {
            if (drained_.wait_until(lock, deadline) == std::cv_status::timeout) {
                break;
            }
        }
    }
    stopIo_ = true;
    wakeLocked();
    bool join = ioRunning_;
    ioRunning_ = false;
    lock.unlock();
    if (join && io_.joinable()) {
        io_.join();
    }
    lock.lock();
    failLocked(ERROR_PPPP_SESSION_CLOSED_CALLED);
    for (Channel& c : channels_) {
        c.send.clear();
        c.recv.clear();
    }
    return 0;
}

bool Session::sendableLocked() const {
    for (const Channel& c : channels_) {
        if (!c.frameCommitted && !c.send.empty() && c.sendCredit > 0) {
            return true;
        }
    }
    return false;
}

bool Session::sendQueuesEmptyLocked() const {
    for (const Channel& c : channels_) {
        if (!c.send.empty()) {
            return false;
        }
    }
    return true;
}

void Session::failLocked(int status) {
    // The first cause sticks, except that a close here overrides everything.
    if (status_ == 0 || status == ERROR_PPPP_SESSION_CLOSED_CALLED) {
        status_ = status;
    }
    for (Channel& c : channels_) {
        c.readable.notify_all();
    }
    drained_.notify_all();
}

void Session::notifyReaderLocked(uint8_t channel) {
    Channel& c = channels_[channel];
    if (c.needBytes > 0 && c.recv.size() >= c.needBytes) {
        c.readable.notify_all();
    }
}

void Session::wakeLocked() {
    if (wakePending_ || wakeFd_ < 0) {
        return;
    }
    wakePending_ = true;
    uint64_t one = 1;
    ssize_t r = ::write(wakeFd_, &one, sizeof one);
    (void)r;  // an eventfd only refuses at 2^64-1 pending wakes
}

Session::OutFrame Session::controlFrame(uint8_t type, uint8_t channel, const uint8_t* payload,
                                        uint32_t n) {
    OutFrame f;
    encodeFrameHead(FrameHead{type, channel, n}, f.head);
    if (n > 0) {
        std::memcpy(f.head + kFrameHeadBytes, payload, n);
    }
    f.headBytes = kFrameHeadBytes + n;
    return f;
}

Session::OutFrame Session::takeGrantLocked(uint8_t channel) {
    Channel& c = channels_[channel];
    uint8_t p[4];
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(c.pendingGrant >> (8 * i));
    }
    c.windowLeft += c.pendingGrant;
    c.pendingGrant = 0;
    return controlFrame(kFrameCredit, channel, p, 4);
}

void Session::addControlLocked(uint8_t type, uint8_t channel, const uint8_t* payload, uint32_t n) {
    outFrames_.push_back(controlFrame(type, channel, payload, n));
}

void Session::fillOutFramesLocked(Clock::time_point now, bool mayPing) {
    for (uint8_t ch = 0; ch < kChannelCount; ++ch) {
        Channel& c = channels_[ch];
        if (c.pendingGrant >= kGrantThresholdBytes) {
            outFrames_.push_back(takeGrantLocked(ch));
        }
    }
    // Channel 0 first: commands must not wait behind media.
    for (uint8_t ch = 0; ch < kChannelCount; ++ch) {
        Channel& c = channels_[ch];
        if (c.frameCommitted || c.send.empty() || c.sendCredit == 0) {
            continue;
        }
        uint32_t n = static_cast<uint32_t>(
            std::min<size_t>({c.send.size(), c.sendCredit, kMaxFramePayloadBytes}));
        OutFrame f;
        encodeFrameHead(FrameHead{kFrameData, ch, n}, f.head);
        f.headBytes = kFrameHeadBytes;
        f.channel = ch;
        f.dataBytes = n;
        outFrames_.push_back(f);
        c.sendCredit -= n;
        c.frameCommitted = true;
    }
    if (mayPing && outFrames_.empty() &&
        now - lastSend_ >= std::chrono::milliseconds(keepAliveMs_)) {
        addControlLocked(kFramePing, 0, nullptr, 0);
    }
}

bool Session::writeOut() {
    struct iovec iov[kMaxIov];
    int count = 0;
    size_t requested = 0;
    {
        LockGuard lock(mutex_);
        for (const OutFrame& f : outFrames_) {
            if (count >= kMaxIov - 1) {
                break;
            }
            if (f.sent < f.headBytes) {
                iov[count].iov_base = const_cast<uint8_t*>(f.head) + f.sent;
                iov[count].iov_len = f.headBytes - f.sent;
                requested += iov[count].iov_len;
                ++count;
            }
            if (f.dataBytes > 0) {
                uint32_t dataSent = f.sent > f.headBytes ? f.sent - f.headBytes : 0;
                size_t want = f.dataBytes - dataSent;
                // The unsent payload is at the front of the queue: sent bytes were dropped.
                int k = channels_[f.channel].send.peek(want, iov + count, kMaxIov - count);
                size_t got = 0;
                for (int i = 0; i < k; ++i) {
                    got += iov[count + i].iov_len;
                }
                count += k;
                requested += got;
                // Nothing of a later frame may follow a payload cut short by the iovec limit.
                if (got < want) {
                    break;
                }
            }
        }
    }
    if (count == 0) {
        return true;
    }
    // sendmsg rather than writev: a peer that vanished must give EPIPE, never SIGPIPE.
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            socketBlocked_ = (errno != EINTR);
            return true;
        }
        return false;
    }
    lastSend_ = Clock::now();
    size_t left = static_cast<size_t>(n);
    LockGuard lock(mutex_);
    size_t done = 0;
    for (OutFrame& f : outFrames_) {
        if (left == 0) {
            break;
        }
        uint32_t total = f.headBytes + f.dataBytes;
        uint32_t k = static_cast<uint32_t>(std::min<size_t>(left, total - f.sent));
        uint32_t headPart = f.sent < f.headBytes ? std::min(k, f.headBytes - f.sent) : 0;
        if (k > headPart) {
            channels_[f.channel].send.drop(k - headPart);
        }
        f.sent += k;
        left -= k;
        if (f.sent == total) {
            if (f.channel >= 0) {
                channels_[f.channel].frameCommitted = false;
            }
            ++done;
        }
    }
    outFrames_.erase(outFrames_.begin(), outFrames_.begin() + static_cast<long>(done));
    socketBlocked_ = static_cast<size_t>(n) < requested;
    drained_.notify_all();
    return true;
}

bool Session::dataBegins(uint8_t channel, uint32_t length) {
    Channel& c = channels_[channel];
    if (length > c.windowLeft) {
        Trace("session %s: data beyond credit on channel %u", params_.deviceId, channel);
        return false;
    }
    c.windowLeft -= length;
    return true;
}

void Session::data(uint8_t channel, const uint8_t* bytes, size_t n) {
    channels_[channel].recv.append(bytes, n);
    touched_[channel] = true;
}

bool Session::credit(uint8_t channel, uint32_t bytes) {
    Channel& c = channels_[channel];
    if (bytes > params_.peerWindowBytes - c.sendCredit) {
        Trace("session %s: credit beyond window on channel %u", params_.deviceId, channel);
        return false;
    }
    c.sendCredit += bytes;
    creditCame_ = true;
    return true;
}

bool Session::readIn(size_t most, bool byIoThread, bool* gotAny) {
    most = std::min(most, input_.size());
    for (int i = 0; i < kMaxReadsPerTurn; ++i) {
        ssize_t n = ::read(fd_, input_.data(), most);
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return true;
            }
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        lastRecv_ = Clock::now().time_since_epoch().count();
        if (gotAny != nullptr) {
            *gotAny = true;
        }
        if (!absorb(static_cast<size_t>(n), byIoThread)) {
            return false;
        }
        if (static_cast<size_t>(n) < most || most < input_.size()) {
            return true;
        }
    }
    return true;
}

bool Session::absorb(size_t n, bool byIoThread) {
    LockGuard lock(mutex_);
    auto result = parser_.feed(input_.data(), n, *this);
    for (uint8_t ch = 0; ch < kChannelCount; ++ch) {
        if (touched_[ch]) {
            notifyReaderLocked(ch);
            turnChannels_ |= 1u << ch;
        }
        touched_[ch] = false;
    }
    if (creditCame_) {
        // Held-back data may go now; the I/O thread sends it (a caller may be reading). The
        // I/O thread itself sends at the top of its loop, right after this read.
        creditCame_ = false;
        if (!byIoThread) {
            wakeLocked();
        }
    }
    if (result != FrameParser::Result::kOk) {
        if (result == FrameParser::Result::kBroken) {
            Trace("session %s: protocol violation, closing", params_.deviceId);
        }
        return false;
    }
    return true;
}

void Session::sendCloseBestEffort() {
    // Only at a frame boundary; a half-written frame would make the CLOSE unreadable.
    for (const OutFrame& f : outFrames_) {
        if (f.sent > 0) {
            return;
        }
    }
    uint8_t head[kFrameHeadBytes];
    encodeFrameHead(FrameHead{kFrameClose, 0, 0}, head);
    ssize_t r = ::send(fd_, head, sizeof head, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)r;
}

void Session::ioLoop() {
    NameThisThread("pppp-session");
    const auto interval = std::chrono::milliseconds(keepAliveMs_);
    const auto deadAfter = interval * kDeadIntervals;
    int endStatus = 0;
    uint64_t turnsSeen = 0;
    while (true) {
        auto now = Clock::now();
        const Clock::time_point lastRecv{Clock::duration(lastRecv_.load())};
        bool receives = true;
        bool quietTurn = false;
        {
            LockGuard lock(mutex_);
            wakePending_ = false;
            if (stopIo_) {
                break;
            }
            if (status_ != 0) {  // a reading caller met the end of the stream
                endStatus = status_;
                break;
            }
            receives = !callerReceives_;
            // The same caller's turn since the last look (a reader waiting for the next
            // message): the turn's end wakes this thread, which sleeps until its own work.
            // Turns that keep changing hands are looked at every kReceiveHandBackMs instead,
            // so that a stream's turn ends wake nobody.
            turnEndWakesIo_ = !receives && turnsTaken_ == turnsSeen;
            turnsSeen = turnsTaken_;
            quietTurn = turnEndWakesIo_;
            if (now - lastRecv >= deadAfter) {
                Trace("session %s: keep-alive time-out", params_.deviceId);
                endStatus = ERROR_PPPP_SESSION_CLOSED_TIMEOUT;
                break;
            }
        }
        bool moreToWrite = false;
        bool blocked = false;
        Clock::time_point lastSend;
        {
            LockGuard send(sendMutex_);
            if (!socketBlocked_) {
                {
                    LockGuard lock(mutex_);
                    fillOutFramesLocked(now, true);
                }
                if (!writeOut()) {
                    endStatus = ERROR_PPPP_SESSION_CLOSED_REMOTE;
                    break;
                }
            }
            blocked = socketBlocked_;
            // Blocked with nothing queued still waits for room: only that clears the flag.
            moreToWrite = !outFrames_.empty() || blocked;
            if (!moreToWrite) {
                // A frame that went out whole may have left queued bytes it had no room for
                // while credit remains: the next turn sends them without waiting for an event.
                LockGuard lock(mutex_);
                moreToWrite = sendableLocked();
            }
            lastSend = lastSend_;
        }
        int timeout_ms = 0;
        if (!moreToWrite || blocked) {
            auto next = std::min(lastSend + interval, lastRecv + deadAfter);
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            timeout_ms = static_cast<int>(std::clamp<int64_t>(wait.count() + 1, 0, 60000));
            if (!receives && !quietTurn) {
                timeout_ms = std::min(timeout_ms, kReceiveHandBackMs);
            }
        }
        // While a caller reads, the socket is watched here only for room to write (a
        // negative descriptor is skipped by poll), so one arrival wakes one thread.
        struct pollfd fds[2] = {};
        fds[0].fd = receives || moreToWrite ? fd_ : -1;
        fds[0].events = static_cast<short>((receives ? POLLIN : 0) | (moreToWrite ? POLLOUT : 0));
        fds[1].fd = wakeFd_;
        fds[1].events = POLLIN;
        int r = ::poll(fds, 2, timeout_ms);
        if (r < 0 && errno != EINTR) {
            endStatus = ERROR_PPPP_SESSION_CLOSED_REMOTE;
            break;
        }
        if (r <= 0) {
            continue;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            ssize_t k = ::read(wakeFd_, &v, sizeof v);
            (void)k;
        }
        if (fds[0].revents & POLLOUT) {
            LockGuard send(sendMutex_);
            socketBlocked_ = false;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // A caller that took the turn meanwhile reads (and meets the end) itself.
            if (recvMutex_.try_lock()) {
                bool alive = readIn(input_.size(), true, nullptr);
                recvMutex_.unlock();
                if (!alive) {
                    endStatus = ERROR_PPPP_SESSION_CLOSED_REMOTE;
                    break;
                }
            }
        }
    }
    if (endStatus != 0) {
        // Before the shutdown below wakes a reading caller, whose end would say "remote".
        LockGuard lock(mutex_);
        failLocked(endStatus);
    }
    {
        // Callers' threads may be about to send: the socket goes away under the send lock.
        LockGuard send(sendMutex_);
        if (endStatus == 0) {
            sendCloseBestEffort();
        }
        ::shutdown(fd_, SHUT_RDWR);
    }
    // A caller reading the socket has just been woken by the shutdown; it lets go of it.
    LockGuard recv(recvMutex_);
    LockGuard send(sendMutex_);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vantor::pppp
