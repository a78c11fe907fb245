#include "Connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "PPPP_API.h"
#include "Registry.h"
#include "Session.h"
#include "SignalClient.h"
#include "Trace.h"
#include "TransportConfig.h"
#include "UniqueFd.h"
#include "platform/sync/LockGuard.h"
#include "pppp_wire.h"

namespace vantor::pppp {
namespace {

using Clock = std::chrono::steady_clock;

vantor::CriticalLock g_breakMutex;
// Kept on the heap without a delete, so that a connect still running on another thread while the
// process exits does not touch a destroyed set.
std::set<int>* g_breakFds = new std::set<int>;  // guarded by g_breakMutex; never destroyed

// Registers an eventfd that breakAll() signals, for the lifetime of one connect.
class BreakToken {
  public:
    // If no eventfd can be made, the token stays unregistered and connect gives up on seeing a
    // negative fd().
    BreakToken() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (!fd_.valid()) {
            return;
        }
        vantor::LockGuard lock(g_breakMutex);
        g_breakFds->insert(fd_.get());
    }
    ~BreakToken() {
        if (!fd_.valid()) {
            return;
        }
        // The number leaves the set before the fd_ member is destroyed, so breakAll cannot write
        // to a descriptor that has been closed or reused.
        vantor::LockGuard lock(g_breakMutex);
        g_breakFds->erase(fd_.get());
    }
    int fd() const { return fd_.get(); }
    bool broken() const {
        uint64_t v = 0;
        struct pollfd p = {fd_.get(), POLLIN, 0};
        // The read resets the counter, so a break is reported as true once and the caller must act
        // on it. waitFd only polls and leaves the signal pending.
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && ::read(fd_.get(), &v, sizeof v) > 0;
    }

  private:
    UniqueFd fd_;
};

uint32_t nextNonce() {
    // Starts at a random value, and the odd step runs through all 32-bit values before one
    // repeats. The atomic add gives connects on different threads different nonces.
    static std::atomic<uint32_t> counter{std::random_device{}()};
    return counter.fetch_add(0x9E3779B9u);
}

int msUntil(Clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    // A deadline in the past gives 0; a negative value would make poll wait without limit. The
    // upper bound keeps the cast to int in range.
    return static_cast<int>(std::clamp<int64_t>(ms, 0, 60000));
}

constexpr int kStopped = 2;  // the other path of the race won

// Waits for fd to become ready for events, or the break, or stopFd (-1: none), or the deadline.
// Returns 1 ready, 0 time-out, ERROR_PPPP_USER_CONNECT_BREAK, kStopped, or -1 poll failure.
int waitFd(int fd, short events, const BreakToken& brk, Clock::time_point deadline,
           int stopFd = -1) {
    while (true) {
        struct pollfd p[3] = {{fd, events, 0}, {brk.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        int r = ::poll(p, stopFd >= 0 ? 3 : 2, msUntil(deadline));
        // The remaining time is computed again on each round, so interrupting signals do not
        // extend the deadline.
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return -1;
        }
        // Tested before the stop and the readiness, so the break wins when several descriptors
        // fire in the same poll.
        if (p[1].revents & POLLIN) {
            return ERROR_PPPP_USER_CONNECT_BREAK;
        }
        if (stopFd >= 0 && (p[2].revents & POLLIN)) {
            return kStopped;
        }
        if (r == 0) {
            return 0;
        }
        // Also reached when poll reports an error or hang-up on fd; the caller's next call on the
        // descriptor then shows what happened.
        return 1;
    }
}

void signalFd(int fd) {
    uint64_t one = 1;
    // The result can be ignored: a non-blocking eventfd refuses the write only when its counter is
    // full, and then it is readable already.
    ssize_t r = ::write(fd, &one, sizeof one);
    (void)r;
}

struct Located {
    sockaddr_in address{};
    bool lan = true;  // answered the discovery; false: a candidate the broker gave
};

// Runs discovery; returns 0 with the session address, kStopped, or an error.
int discover(const char* deviceId, uint8_t lanSearch, uint16_t udpPort, const BreakToken& brk,
             int stopFd, Located* out) {
    UniqueFd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!udp.valid()) {
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    int one = 1;
    // Without this option the kernel refuses to send to a broadcast address.
    setsockopt(udp.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // With udpPort 0 the kernel picks a free port. The zeroed address binds all interfaces.
    local.sin_port = htons(udpPort);
    if (::bind(udp.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }

    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_addr = TransportConfig::broadcastAddress();
    dest.sin_port = htons(TransportConfig::discoveryPort());

    DiscoveryQuery q;
    q.lanSearch = lanSearch;
    // One nonce serves all queries of this discovery, so a late answer to an earlier query still
    // counts.
    q.nonce = nextNonce();
    std::strncpy(q.deviceId, deviceId, kDeviceIdMaxChars);
    uint8_t query[kDiscoveryQueryBytes];
    encodeQuery(q, query);

    const bool battery = Connector::isBatteryMode(lanSearch);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(TransportConfig::discoveryWindowMs());
    // Battery modes delay their first query by (lanSearch - 30) offsets, so a battery mode of 32
    // would wait two of them. Other modes send at once.
    auto nextSend =
        battery ? start + std::chrono::milliseconds((lanSearch - 30) * Connector::kBatteryOffsetMs)
                : start;
    int gap_ms = Connector::kNormalFirstGapMs;
    while (Clock::now() < deadline) {
        if (Clock::now() >= nextSend) {
            ssize_t r = ::sendto(udp.get(), query, sizeof query, 0,
                                 reinterpret_cast<sockaddr*>(&dest), sizeof dest);
            // A failed send does not end the discovery; the next query goes out on schedule.
            if (r < 0) {
                Trace("discovery send failed: %s", std::strerror(errno));
            }
            // Battery modes repeat at a fixed interval, while the others double the gap up to its
            // maximum: g, 2g, 4g and so on. Both add to the planned time and not to the current
            // one, so the schedule does not drift.
            if (battery) {
                nextSend += std::chrono::milliseconds(Connector::kBatteryQueryMs);
            } else {
                nextSend += std::chrono::milliseconds(gap_ms);
                gap_ms = std::min(gap_ms * 2, Connector::kNormalMaxGapMs);
            }
        }
        // Wakes at the next send or at the end of the window, whichever comes first, so a time-out
        // here only means another round of the loop.
        int w = waitFd(udp.get(), POLLIN, brk, std::min(nextSend, deadline), stopFd);
        if (w == ERROR_PPPP_USER_CONNECT_BREAK || w == kStopped) {
            return w;
        }
        if (w < 0) {
            return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
        }
        if (w == 0) {
            continue;
        }
        // Drain what arrived; every datagram is checked whole and dropped unless it is ours.
        for (int i = 0; i < 16; ++i) {
            // One byte more than an answer needs, so that an overlong datagram shows a larger n
            // instead of being cut to the right size.
            uint8_t buf[kDiscoveryAnswerBytes + 1];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n = ::recvfrom(udp.get(), buf, sizeof buf, 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) {
                break;
            }
            DiscoveryAnswer a;
            if (!decodeAnswer(buf, static_cast<size_t>(n), &a)) {
                continue;
            }
            // A broadcast can reach several devices and the port may still receive answers to
            // older queries, so both the nonce and the id must match.
            if (a.nonce != q.nonce || !sameDeviceId(a.deviceId, deviceId)) {
                continue;
            }
            if (a.status == kDiscoveryModeRefused) {
                Trace("device %s refuses lanSearch %u", deviceId, lanSearch);
                return ERROR_PPPP_DEVICE_NOT_ONLINE;
            }
            // The host is the one the answer came from, but the port is taken from the answer
            // itself, since the session does not use the UDP source port.
            out->address = from;
            out->address.sin_port = htons(a.sessionPort);
            return 0;
        }
    }
    return ERROR_PPPP_DEVICE_NOT_ONLINE;
}

int exchangeHello(const char* deviceId, int lanSearch, UniqueFd tcp, const BreakToken& brk,
                  UniqueFd* out, uint32_t* peerWindow);

int openSession(const char* deviceId, int lanSearch, const Located& at, const BreakToken& brk,
                int connect_ms, UniqueFd* out, uint32_t* peerWindow) {
    UniqueFd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!tcp.valid()) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    // On a non-blocking socket EINPROGRESS is the normal start of a connect; its outcome is read
    // below, once the socket turns writable.
    if (::connect(tcp.get(), reinterpret_cast<const sockaddr*>(&at.address), sizeof at.address) !=
            0 &&
        errno != EINPROGRESS) {
        return errno == ECONNREFUSED ? ERROR_PPPP_DEVICE_NOT_ONLINE
                                     : ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(connect_ms);
    int w = waitFd(tcp.get(), POLLOUT, brk, deadline);
    if (w == ERROR_PPPP_USER_CONNECT_BREAK) {
        return w;
    }
    if (w == 0) {
        return ERROR_PPPP_TIME_OUT;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect makes the socket writable too, so only SO_ERROR tells success from failure.
    // A refusal is reported as the device being offline, other errors as no way to reach it.
    if (w < 0 || getsockopt(tcp.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        return err == ECONNREFUSED ? ERROR_PPPP_DEVICE_NOT_ONLINE
                                   : ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    return exchangeHello(deviceId, lanSearch, std::move(tcp), brk, out, peerWindow);
}

// The stage-1 hello on a connected, non-blocking stream (TCP, or the plain end of an ICE
// bridge). On success *out holds the stream.
int exchangeHello(const char* deviceId, int lanSearch, UniqueFd tcp, const BreakToken& brk,
                  UniqueFd* out, uint32_t* peerWindow) {
    Hello h;
    h.lanSearch = lanSearch;
    h.nonce = nextNonce();
    h.windowBytes = Session::kReceiveWindowBytes;
    std::strncpy(h.deviceId, deviceId, kDeviceIdMaxChars);
    uint8_t hello[kHelloBytes];
    encodeHello(h, hello);
    // A fresh socket's send buffer always takes the whole hello at once.
    if (::send(tcp.get(), hello, sizeof hello, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof hello)) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }

    uint8_t ack[kHelloAckBytes];
    size_t have = 0;
    // One deadline covers the whole acknowledgement, so a peer that sends it in small pieces gains
    // no extra time.
    auto deadline = Clock::now() + std::chrono::milliseconds(Connector::kHandshakeMs);
    while (have < sizeof ack) {
        int w = waitFd(tcp.get(), POLLIN, brk, deadline);
        if (w == ERROR_PPPP_USER_CONNECT_BREAK) {
            return w;
        }
        if (w == 0) {
            return ERROR_PPPP_TIME_OUT;
        }
        if (w < 0) {
            return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
        }
        // Asks only for the bytes still missing. Whatever the device sends right after the
        // acknowledgement stays in the socket for the Session to read.
        ssize_t n = ::recv(tcp.get(), ack + have, sizeof ack - have, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        // Zero means the peer closed the stream before the acknowledgement was complete.
        if (n <= 0) {
            return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
        }
        have += static_cast<size_t>(n);
    }
    HelloAck a;
    if (!decodeHelloAck(ack, sizeof ack, &a)) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    switch (a.status) {
        case kHelloAccepted:
            break;
        case kHelloUnknownId:
        case kHelloRefused:
            return ERROR_PPPP_DEVICE_NOT_ONLINE;
        // Kept apart from the refusals because connect stops trying further candidates on this
        // code.
        case kHelloBusy:
            return ERROR_PPPP_MAX_SESSION;
        default:
            return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    *peerWindow = a.windowBytes;
    *out = std::move(tcp);
    return 0;
}

// LAN discovery and the broker offer side by side; the first to find the device wins and the
// other is stopped. Fills the addresses to try, in order.
int locate(const char* deviceId, uint8_t mode, uint16_t udpPort,
           const std::vector<ServerList::Server>& servers, const BreakToken& brk,
           std::vector<Located>* out, std::shared_ptr<IceBridge>* ice) {
    // Without servers, or when signalling is not wanted, discovery runs alone on the calling
    // thread with no descriptor to stop it.
    if (servers.empty() || !SignalClient::wanted()) {
        Located at;
        int r = discover(deviceId, mode, udpPort, brk, -1, &at);
        if (r == 0) {
            out->push_back(at);
        }
        return r;
    }
    // The two eventfds work in opposite directions: lanWon is handed to the offer and signalDone
    // to the discovery.
    UniqueFd lanWon(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    UniqueFd signalDone(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!lanWon.valid() || !signalDone.valid()) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    int signalResult = ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    std::vector<sockaddr_in> candidates;
    std::thread signalling;
    try {
        // The thread writes signalResult, candidates and ice through references to this call's
        // data. They are read only after the join, which makes a lock unnecessary, and a return
        // before the join would leave the thread with dead references.
        signalling = std::thread([&] {
            signalResult =
                SignalClient::offer(servers, deviceId, mode, TransportConfig::discoveryWindowMs(),
                                    lanWon.get(), brk.fd(), &candidates, ice);
            signalFd(signalDone.get());
        });
    } catch (const std::system_error&) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    Located at;
    int lan = discover(deviceId, mode, udpPort, brk, signalDone.get(), &at);
    // Found or broken: the offer is not needed any more. A LAN that found nothing leaves the
    // offer to finish; it ends by its own window, which began with the discovery's.
    if (lan == 0 || lan == ERROR_PPPP_USER_CONNECT_BREAK) {
        signalFd(lanWon.get());
    }
    signalling.join();
    Trace("locating %s: LAN %d, broker %d", deviceId, lan, signalResult);
    if (lan == 0) {
        // The bridge has to be dropped as well as abandoned, because connect takes the ICE path
        // whenever ice is set and would ignore the LAN address.
        if (*ice != nullptr) {  // both succeeded at once: the LAN wins
            (*ice)->abandon();
            ice->reset();
        }
        out->push_back(at);
        return 0;
    }
    // The break may come after discovery has ended, while join still waits for the offer, so the
    // token is asked too.
    if (lan == ERROR_PPPP_USER_CONNECT_BREAK || brk.broken()) {
        if (*ice != nullptr) {
            (*ice)->abandon();
            ice->reset();
        }
        return ERROR_PPPP_USER_CONNECT_BREAK;
    }
    if (signalResult == 0) {
        for (const sockaddr_in& c : candidates) {
            out->push_back(Located{c, false});
        }
        Trace("device %s located through the broker (%zu candidates)", deviceId, candidates.size());
        return 0;
    }
    if (signalResult == SignalClient::kCancelled) {
        return ERROR_PPPP_DEVICE_NOT_ONLINE;
    }
    // Discovery that was stopped or heard nothing has no better reason to give than the broker's
    // result. kStopped must not leave this function, as connect would return its positive value
    // like a session handle. A local failure, such as a port that cannot be bound, is returned as
    // it is.
    if (lan == kStopped || lan == ERROR_PPPP_DEVICE_NOT_ONLINE) {
        return signalResult;
    }
    return lan;
}

}  // namespace

int Connector::connect(const char* deviceId, char lanSearch, uint16_t udpPort,
                       const std::vector<ServerList::Server>& servers) {
    // Registered before any other step, so that breakAll reaches this connect from discovery
    // through to the hello.
    BreakToken brk;
    if (brk.fd() < 0) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    const auto mode = static_cast<uint8_t>(lanSearch);
    std::vector<Located> found;
    std::shared_ptr<IceBridge> ice;
    int r = locate(deviceId, mode, udpPort, servers, brk, &found, &ice);
    if (r != 0) {
        return r;
    }
    UniqueFd tcp;
    uint32_t peerWindow = 0;
    if (ice != nullptr) {
        IceBridge::Path path;
        int error = 0;
        auto iceStart = Clock::now();
        UniqueFd plain(ice->waitConnected(kIceConnectMs, -1, brk.fd(), &path, &error));
        Trace("ICE and TLS to %s: %s after %lld ms", deviceId, plain.valid() ? "up" : "failed",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - iceStart)
                      .count()));
        if (!plain.valid()) {
            ice->abandon();
            // A cancelled wait becomes the public break code; other errors of the bridge are
            // passed on unchanged.
            return error == IceBridge::kCancelled ? ERROR_PPPP_USER_CONNECT_BREAK : error;
        }
        r = exchangeHello(deviceId, mode, std::move(plain), brk, &tcp, &peerWindow);
        if (r != 0) {
            return r;
        }
        if (brk.broken()) {
            return ERROR_PPPP_USER_CONNECT_BREAK;
        }
        return startSession(std::move(tcp), deviceId, mode, peerWindow, &path);
    }
    // Several candidates share the connect budget; a dead address must not eat all of it.
    const int perCandidate_ms =
        found.size() > 1 ? kCandidateConnectMs : static_cast<int>(kTcpConnectMs);
    bool lan = false;
    for (const Located& at : found) {
        r = openSession(deviceId, mode, at, brk, perCandidate_ms, &tcp, &peerWindow);
        // Remembers the origin of the address tried last, which is the connected one when the loop
        // ends with success.
        lan = at.lan;
        // A busy device has been reached and has answered, so its other addresses are not tried.
        // Other failures move on to the next candidate, and if none works the last one's error is
        // returned.
        if (r == 0 || r == ERROR_PPPP_USER_CONNECT_BREAK || r == ERROR_PPPP_MAX_SESSION) {
            break;
        }
    }
    if (r != 0) {
        return r;
    }
    // A break that came in the last instant still wins: the caller asked to stop.
    if (brk.broken()) {
        return ERROR_PPPP_USER_CONNECT_BREAK;
    }

    return startSession(std::move(tcp), deviceId, mode, peerWindow, nullptr, lan);
}

int Connector::startSession(UniqueFd tcp, const char* deviceId, uint8_t mode, uint32_t peerWindow,
                            const IceBridge::Path* path, bool lan) {
    Session::Params p;
    if (path != nullptr) {
        p.local = path->local;
        p.remote = path->remote;
        p.relayed = path->relayed;
        p.relayTransport = static_cast<uint8_t>(path->relayTransport);
    } else {
        p.lan = lan;
        socklen_t len = sizeof p.local;
        getsockname(tcp.get(), reinterpret_cast<sockaddr*>(&p.local), &len);
        len = sizeof p.remote;
        getpeername(tcp.get(), reinterpret_cast<sockaddr*>(&p.remote), &len);
    }
    std::strncpy(p.deviceId, deviceId, kDeviceIdMaxChars);
    p.lanSearch = mode;
    p.peerWindowBytes = peerWindow;
    auto session = std::make_shared<Session>(tcp.release(), p);
    if (!session->start()) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    int handle = Registry::sessions().add(session, Registry::kClientTag);
    if (handle < 0) {
        session->close(false);
        return ERROR_PPPP_MAX_SESSION;
    }
    // The path in words: what byte 81 of the session info says, for a log read after the fact.
    static const char* const kRelayNames[] = {"", " over TURN/UDP", " over TURN/TCP",
                                              " over TURN/TLS"};
    Trace("connected to %s (lanSearch %u) as session %d, %s%s", deviceId, mode, handle,
          p.relayed ? "relayed" : "direct",
          kRelayNames[p.relayTransport < 4 ? p.relayTransport : 0]);
    return handle;
}

int Connector::breakAll() {
    vantor::LockGuard lock(g_breakMutex);
    uint64_t one = 1;
    // Holding the lock keeps the registered descriptors open during the writes. The result counts
    // the connects signalled, which may still be returning, and a connect begun later is not
    // affected.
    for (int fd : *g_breakFds) {
        ssize_t r = ::write(fd, &one, sizeof one);
        (void)r;
    }
    return static_cast<int>(g_breakFds->size());
}

}  // namespace vantor::pppp
