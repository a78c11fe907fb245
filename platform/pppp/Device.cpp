/*
 * Serves one device ID: it answers discovery queries over UDP, takes connections over TCP or from
 * the broker presence, and hands finished sessions to accept(). start() opens the sockets and runs
 * one service thread, which alone works on pending_ until it is joined. A connection waits there
 * for its hello, becomes a registered Session, and its handle goes into queue_. mutex_ guards what
 * other threads share with that thread: stopped_, online_, queue_, adopted_ and presence_.
 * useServers() has to follow start(), because it passes on the port found there.
 */
#include "Device.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "Connector.h"
#include "Registry.h"
#include "Session.h"
#include "Trace.h"
#include "TransportConfig.h"
#include "platform/sync/LockGuard.h"

namespace vantor::pppp {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds one answerDiscovery() call, so that a stream of queries cannot hold the service thread
// back from handshakes and stop().
constexpr int kMaxDatagramsPerTurn = 32;

void sendAck(int fd, uint16_t status, uint16_t version = kWireVersion) {
    HelloAck a;
    a.version = version;
    a.status = status;
    // Only an accepted client is given a window to send into; every other status carries 0.
    a.windowBytes = status == kHelloAccepted ? Session::kReceiveWindowBytes : 0;
    uint8_t buf[kHelloAckBytes];
    encodeHelloAck(a, buf);
    // MSG_DONTWAIT keeps a slow client from stalling the service thread, and MSG_NOSIGNAL turns a
    // closed connection into an error instead of SIGPIPE.
    ssize_t r = ::send(fd, buf, sizeof buf, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)r;  // a refused client that already left needs no answer
}

}  // namespace

Device::Device(const char* deviceId, const PPPP_DeviceOptions& options) : options_(options) {
    std::strncpy(deviceId_, deviceId, kDeviceIdMaxChars);
    // Zero means no choice was made; left as it is, modeAccepted() would refuse every client.
    if (options_.acceptModes == 0) {
        options_.acceptModes = PPPP_ACCEPT_NORMAL | PPPP_ACCEPT_BATTERY;
    }
}

// The service thread must be joined before the members go: destroying a joinable std::thread
// terminates the process.
Device::~Device() {
    stop();
}

int Device::start() {
    udp_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    wake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    adoptWake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!udp_.valid() || !listen_.valid() || !wake_.valid() || !adoptWake_.valid()) {
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }

    // Every device of every process on this host shares the discovery port; broadcasts reach
    // all of them and each answers only for its own ID.
    int one = 1;
    setsockopt(udp_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(udp_.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(TransportConfig::discoveryPort());
    const bool loopbackOnly = (options_.flags & PPPP_DEVICE_LOOPBACK_ONLY) != 0;
    if (loopbackOnly) {
        // A socket bound to a unicast address hears no broadcasts: tie it to the loopback
        // interface instead, or, where that is not allowed, bind the loopback broadcast
        // address itself (discovery comes as broadcasts).
        static const char kLoopback[] = "lo";
        if (setsockopt(udp_.get(), SOL_SOCKET, SO_BINDTODEVICE, kLoopback, sizeof kLoopback) != 0) {
            a.sin_addr.s_addr = htonl(0x7FFFFFFFu);  // 127.255.255.255
        }
    }
    if (::bind(udp_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        Trace("device %s: discovery bind failed: %s", deviceId_, std::strerror(errno));
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }

    // Lets a restarted device bind its port again while old connections still linger in TIME_WAIT.
    setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (loopbackOnly) {
        const uint32_t own = ntohl(options_.loopbackAddress);
        ownAddress_ = (own >> 24) == 127 ? own : INADDR_LOOPBACK;
        a.sin_addr.s_addr = htonl(ownAddress_);
    } else {
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    a.sin_port = htons(options_.sessionPort);
    if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_.get(), kListenBacklog) != 0) {
        Trace("device %s: session port bind failed: %s", deviceId_, std::strerror(errno));
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    // With sessionPort 0 the kernel picks the port, so the real one is read back. This must come
    // before the thread starts, which puts port_ into discovery answers without a lock.
    socklen_t len = sizeof a;
    getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);

    try {
        service_ = std::thread([this] { serviceLoop(); });
    } catch (const std::system_error&) {
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    Trace("device %s: listening on port %d", deviceId_, port_);
    return 0;
}

int Device::accept(uint32_t timeout_ms, PPPP_AcceptInfo* info) {
    vantor::LockGuard lock(mutex_);
    // The predicate is tested before any wait, so a timeout of 0 just looks at the queue once.
    bool ready = acceptable_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                      [this] { return stopped_ || !queue_.empty(); });
    // Checked before the queue: after stop() a session still queued is not handed out, since
    // stop() closes it.
    if (stopped_) {
        return ERROR_PPPP_USER_LISTEN_BREAK;
    }
    if (!ready) {
        return ERROR_PPPP_TIME_OUT;
    }
    Accepted a = queue_.front();
    queue_.pop_front();
    if (info != nullptr) {
        std::memset(info, 0, sizeof *info);
        info->lanSearch = a.lanSearch;
        std::memcpy(info->remoteAddr, &a.remote, sizeof info->remoteAddr);
    }
    return a.handle;
}

// presence is copied under the lock but called without it, because its callbacks statusFor() and
// adoptStream() take mutex_ themselves.
void Device::setOnline(bool online) {
    std::shared_ptr<DevicePresence> presence;
    {
        vantor::LockGuard lock(mutex_);
        online_ = online;
        presence = presence_;
    }
    if (presence != nullptr) {
        presence->setOnline(online);
    }
}

// Takes ownership of fd, also when the device has stopped. The stream goes through adopted_
// because pending_ belongs to the service thread and has no lock; it must still send its hello
// like a TCP client.
void Device::adoptStream(int fd, const IceBridge::Path& path) {
    Pending p;
    p.fd.reset(fd);
    p.remote = path.remote;
    p.local = path.local;
    p.relayed = path.relayed;
    p.relayTransport = static_cast<uint8_t>(path.relayTransport);
    p.adopted = true;
    // Time spent waiting in adopted_ counts against the handshake limit.
    p.deadline = Clock::now() + std::chrono::milliseconds(kHandshakeTimeoutMs);
    {
        vantor::LockGuard lock(mutex_);
        if (stopped_) {
            return;  // closed by Pending's destructor
        }
        adopted_.push_back(std::move(p));
    }
    // Written after the push, so that the service thread, once woken out of poll(), finds the
    // stream in adopted_.
    uint64_t one = 1;
    ssize_t r = ::write(adoptWake_.get(), &one, sizeof one);
    (void)r;
}

// Makes the same tests as finishHandshake(), for the broker path. State may change before the
// hello arrives, so finishHandshake() tests again. Refused takes precedence over busy. The caller
// must not hold mutex_.
uint16_t Device::statusFor(int lanSearch) const {
    vantor::LockGuard lock(mutex_);
    if (stopped_ || !online_ || !modeAccepted(lanSearch)) {
        return kHelloRefused;
    }
    return queue_.size() >= kMaxAcceptQueue ? kHelloBusy : kHelloAccepted;
}

int Device::useServers(const std::vector<ServerList::Server>& servers) {
    if (servers.empty()) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    DevicePresence::Params p;
    p.deviceId = deviceId_;
    p.servers = servers;
    // True only when battery is the sole accepted mode; the default of both modes gives false.
    p.persistentSession = options_.acceptModes == PPPP_ACCEPT_BATTERY;
    p.sessionPort = static_cast<uint16_t>(port_);
    // Both callbacks hold a bare this, so the presence must be stopped before the device goes; the
    // destructor does that through stop().
    p.statusFor = [this](int lanSearch) { return statusFor(lanSearch); };
    p.adopt = [this](int fd, const IceBridge::Path& path) { adoptStream(fd, path); };
    auto presence = std::make_shared<DevicePresence>(std::move(p));
    {
        vantor::LockGuard lock(mutex_);
        // A device has at most one presence: a second call fails while the first is in place.
        if (stopped_ || presence_ != nullptr) {
            return ERROR_PPPP_INVALID_PARAMETER;
        }
        presence_ = presence;
    }
    // setOnline() may have run before presence_ was set, with nobody to tell. Reading online_
    // after that point passes an earlier "offline" on before the presence starts.
    bool online;
    {
        vantor::LockGuard lock(mutex_);
        online = online_;
    }
    if (!online) {
        presence->setOnline(false);
    }
    if (!presence->start()) {
        vantor::LockGuard lock(mutex_);
        // Clearing it lets useServers() be tried again.
        presence_.reset();
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    return 0;
}

void Device::stop() {
    std::shared_ptr<DevicePresence> presence;
    {
        vantor::LockGuard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        // Wakes every thread waiting in accept(); each returns ERROR_PPPP_USER_LISTEN_BREAK.
        acceptable_.notify_all();
        presence = presence_;
    }
    // Presence first: its network thread asks statusFor(), and the device must read
    // "offline" before its port closes.
    if (presence != nullptr) {
        presence->stop();
    }
    // wake_ is invalid and service_ not joinable if start() never ran or failed early, hence both
    // tests.
    if (wake_.valid()) {
        uint64_t one = 1;
        ssize_t r = ::write(wake_.get(), &one, sizeof one);
        (void)r;
    }
    if (service_.joinable()) {
        service_.join();
    }
    // The service thread has ended, so pending_ can be touched here; clearing it closes the
    // half-open connections.
    pending_.clear();
    udp_.reset();
    listen_.reset();
    // Only now is the queue final: the service thread may have queued a session up to its end.
    std::deque<Accepted> orphans;
    {
        vantor::LockGuard lock(mutex_);
        // Swapped out so that the sessions are retired and closed without holding mutex_.
        orphans.swap(queue_);
    }
    // No caller ever received these handles, so nobody else would close the sessions.
    for (const Accepted& a : orphans) {
        HandleTable<Session>::Found found;
        auto s = Registry::sessions().retire(a.handle, &found);
        if (s != nullptr) {
            s->close(false);
        }
    }
}

// One bit is needed per query: lanSearch 31 asks for PPPP_ACCEPT_BATTERY, 0 for
// PPPP_ACCEPT_NORMAL.
bool Device::modeAccepted(int lanSearch) const {
    uint32_t need = Connector::isBatteryMode(lanSearch) ? PPPP_ACCEPT_BATTERY : PPPP_ACCEPT_NORMAL;
    return (options_.acceptModes & need) != 0;
}

// A client connects to the address its discovery answer came from: a device on a loopback
// address of its own answers from that address (the socket itself is not bound to it, so that
// it hears broadcasts).
ssize_t Device::sendAnswer(const uint8_t* data, size_t size, const sockaddr_in& to,
                           socklen_t toLen) {
    // Without an address of its own the device lets the kernel choose the source address.
    if (ownAddress_ == 0) {
        return ::sendto(udp_.get(), data, size, 0, reinterpret_cast<const sockaddr*>(&to), toLen);
    }
    iovec iov{const_cast<uint8_t*>(data), size};
    // The buffer is read through a cmsghdr pointer, so it needs that type's alignment. CMSG_SPACE
    // counts the trailing padding, while cmsg_len below takes CMSG_LEN, which does not.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr m{};
    m.msg_name = const_cast<sockaddr_in*>(&to);
    m.msg_namelen = toLen;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // On sending, ipi_spec_dst is the source address of this one packet; the interface index stays
    // 0, which names no interface.
    info.ipi_spec_dst.s_addr = htonl(ownAddress_);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    return ::sendmsg(udp_.get(), &m, 0);
}

void Device::answerDiscovery() {
    for (int i = 0; i < kMaxDatagramsPerTurn; ++i) {
        // The spare byte exposes overlong datagrams: recvfrom() cuts a datagram to the buffer, so
        // without it a longer one would look exactly the right size.
        uint8_t buf[kDiscoveryQueryBytes + 1];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(udp_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from),
                               &fromLen);
        // The socket is non-blocking, so an emptied queue ends the loop here.
        if (n < 0) {
            return;
        }
        DiscoveryQuery q;
        if (!decodeQuery(buf, static_cast<size_t>(n), &q) || !sameDeviceId(q.deviceId, deviceId_)) {
            continue;
        }
        {
            vantor::LockGuard lock(mutex_);
            // An offline device stays silent, whereas one that is online but refuses the mode says
            // so in its answer.
            if (!online_) {
                continue;
            }
        }
        DiscoveryAnswer a;
        a.status = modeAccepted(q.lanSearch) ? kDiscoveryReady : kDiscoveryModeRefused;
        a.nonce = q.nonce;
        std::memcpy(a.deviceId, deviceId_, sizeof a.deviceId);
        a.sessionPort = static_cast<uint16_t>(port_);
        uint8_t out[kDiscoveryAnswerBytes];
        encodeAnswer(a, out);
        ssize_t r = sendAnswer(out, sizeof out, from, fromLen);
        (void)r;
    }
}

void Device::acceptConnections() {
    for (int i = 0; i < kListenBacklog; ++i) {
        Pending p;
        socklen_t len = sizeof p.remote;
        p.fd.reset(::accept4(listen_.get(), reinterpret_cast<sockaddr*>(&p.remote), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!p.fd.valid()) {
            return;
        }
        // The connection is accepted first and then dropped: left in the backlog, it would keep
        // listen_ readable and poll() would return at once, again and again.
        if (pending_.size() >= static_cast<size_t>(kMaxPendingHandshakes)) {
            Trace("device %s: too many half-open connections, dropping one", deviceId_);
            continue;  // closed by Pending's destructor
        }
        p.deadline = Clock::now() + std::chrono::milliseconds(kHandshakeTimeoutMs);
        pending_.push_back(std::move(p));
    }
}

// True keeps p in pending_, false removes it. False also follows a completed hello, when a session
// may already own the descriptor.
bool Device::continueHandshake(Pending& p) {
    // Asks only for the bytes the hello still lacks, so whatever the client sends right behind it
    // stays in the socket for the session.
    ssize_t n = ::recv(p.fd.get(), p.hello + p.have, sizeof p.hello - p.have, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
    }
    if (n <= 0) {
        return false;
    }
    p.have += static_cast<size_t>(n);
    if (p.have < sizeof p.hello) {
        return true;
    }
    finishHandshake(p);
    return false;
}

void Device::finishHandshake(Pending& p) {
    Hello h;
    uint16_t version = 0;
    if (!decodeHello(p.hello, sizeof p.hello, &h, &version)) {
        return;  // hostile or garbled
    }
    // A hello of another version still decodes far enough to be told so; one that does not decode
    // at all is dropped without an answer.
    if (version != kWireVersion) {
        sendAck(p.fd.get(), kHelloBadVersion);
        return;
    }
    if (!sameDeviceId(h.deviceId, deviceId_)) {
        sendAck(p.fd.get(), kHelloUnknownId);
        return;
    }
    {
        vantor::LockGuard lock(mutex_);
        if (!online_ || !modeAccepted(h.lanSearch)) {
            sendAck(p.fd.get(), kHelloRefused);
            return;
        }
        // The lock is released before the push at the end, yet the limit holds: only the service
        // thread adds to queue_, and accept() can only shorten it.
        if (queue_.size() >= kMaxAcceptQueue) {
            sendAck(p.fd.get(), kHelloBusy);
            return;
        }
    }
    Session::Params params;
    // An adopted stream brings its addresses and relay details from its path; for a TCP connection
    // the local address is asked from the socket.
    if (p.adopted) {
        params.local = p.local;
        params.relayed = p.relayed;
        params.relayTransport = p.relayTransport;
    } else {
        params.lan = true;
        socklen_t len = sizeof params.local;
        getsockname(p.fd.get(), reinterpret_cast<sockaddr*>(&params.local), &len);
    }
    params.remote = p.remote;
    std::memcpy(params.deviceId, deviceId_, sizeof params.deviceId);
    params.lanSearch = h.lanSearch;
    params.peerWindowBytes = h.windowBytes;
    int fd = p.fd.get();
    // The answer must be the first bytes on the stream, so it goes out before the session starts
    // its own I/O on the descriptor.
    sendAck(fd, kHelloAccepted);
    // release() hands the descriptor to the session, so Pending's destructor has nothing left to
    // close.
    auto session = std::make_shared<Session>(p.fd.release(), params);
    if (!session->start()) {
        return;
    }
    int handle = Registry::sessions().add(session, Registry::kDeviceTag);
    if (handle < 0) {
        // The client already saw "accepted"; it now sees the session closed at once.
        Trace("device %s: no free session handle", deviceId_);
        session->close(false);
        return;
    }
    // Queued only once registered, so accept() returns a handle the registry already knows.
    vantor::LockGuard lock(mutex_);
    queue_.push_back(Accepted{handle, h.lanSearch, p.remote});
    acceptable_.notify_one();
}

void Device::serviceLoop() {
    std::vector<struct pollfd> fds;
    while (true) {
        {
            vantor::LockGuard lock(mutex_);
            if (stopped_) {
                return;
            }
        }
        // One reading serves both the expiry test and the timeouts, so each connection left has a
        // deadline later than now.
        auto now = Clock::now();
        // Half-open connections that never finish their hello are dropped.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [now](const Pending& p) { return now >= p.deadline; }),
                       pending_.end());
        // With nothing pending, -1 lets poll() sleep until a descriptor wakes it.
        int timeout_ms = -1;
        for (const Pending& p : pending_) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now);
            // duration_cast cuts off fractions, so 2.4 ms left becomes 2 and the + 1 makes it 3.
            // Without it, poll() could return just before the deadline and spin with a timeout of
            // 0.
            int t = static_cast<int>(std::max<int64_t>(ms.count() + 1, 0));
            timeout_ms = timeout_ms < 0 ? t : std::min(timeout_ms, t);
        }
        fds.clear();
        // The order is fixed: entries 0 to 3 are tested by index below, and pending_[i] is always
        // fds[4 + i].
        fds.push_back({wake_.get(), POLLIN, 0});
        fds.push_back({udp_.get(), POLLIN, 0});
        fds.push_back({listen_.get(), POLLIN, 0});
        fds.push_back({adoptWake_.get(), POLLIN, 0});
        for (const Pending& p : pending_) {
            fds.push_back({p.fd.get(), POLLIN, 0});
        }
        int r = ::poll(fds.data(), fds.size(), timeout_ms);
        if (r < 0 && errno != EINTR) {
            Trace("device %s: poll failed: %s", deviceId_, std::strerror(errno));
            return;
        }
        // A timeout or a signal: the next turn drops what has expired.
        if (r <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            continue;  // stop() woke us; checked at the top
        }
        if (fds[1].revents & POLLIN) {
            answerDiscovery();
        }
        // Handshakes before new connections: the poll entries match pending_ as it was.
        size_t count = pending_.size();
        std::deque<Pending> keep;
        for (size_t i = 0; i < count; ++i) {
            Pending& p = pending_[i];
            bool more = true;
            // poll() reports POLLHUP and POLLERR unasked. Ignoring them would make it return at
            // once until the deadline; here recv() sees the end or the error and the entry is
            // dropped.
            if (fds[4 + i].revents & (POLLIN | POLLHUP | POLLERR)) {
                more = continueHandshake(p);
            }
            if (more) {
                keep.push_back(std::move(p));
            }
        }
        // Swapped before new connections and adopted streams are added, so they join the entries
        // that were kept.
        pending_.swap(keep);
        if (fds[2].revents & POLLIN) {
            acceptConnections();
        }
        if (fds[3].revents & POLLIN) {
            uint64_t v = 0;
            // Reading sets the counter back to 0; otherwise poll() would report it forever.
            // Several adoptStream() calls can merge into one wake-up, so the loop below takes
            // everything waiting, not one stream.
            ssize_t n = ::read(adoptWake_.get(), &v, sizeof v);
            (void)n;
            vantor::LockGuard lock(mutex_);
            while (!adopted_.empty() &&
                   pending_.size() < static_cast<size_t>(kMaxPendingHandshakes)) {
                pending_.push_back(std::move(adopted_.front()));
                adopted_.pop_front();
            }
            adopted_.clear();  // beyond the half-open bound: dropped, like TCP connections
        }
    }
}

}  // namespace vantor::pppp
