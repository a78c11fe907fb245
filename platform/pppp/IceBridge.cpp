#include "IceBridge.h"

#include <agent.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "PPPP_API.h"
#include "StunProbe.h"
#include "TlsIdentity.h"
#include "Trace.h"
#include "UniqueFd.h"
#include "platform/sync/LockGuard.h"

namespace vantor::pppp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr guint kComponent = 1;
constexpr size_t kReadChunkBytes = 64 * 1024;
// Server-reflexive and relayed candidates come within a round trip or two where UDP gets
// through. A second after gathering began, an agent that has a relayed candidate (over TCP or
// TLS) offers what it has rather than wait for a transport the network drops.
constexpr int kEnoughGatherMs = 1000;
// How long the STUN probe of several relays may take (a few round trips to the nearest).
constexpr int kStunProbeMs = 400;

struct Relay {
    std::string host;
    uint16_t port;
    NiceRelayType niceType;
    IceBridge::RelayTransport transport;
};

// UDP first: libnice prefers candidates of earlier relays, and UDP is the cheaper path.
std::vector<Relay> relaysOf(const IceBridge::Config& c) {
    std::vector<Relay> out;
    if (c.turnHost.empty()) {
        return out;  // no credential: no relay at all
    }
    out.push_back(
        {c.turnHost, c.turnPort, NICE_RELAY_TYPE_TURN_UDP, IceBridge::RelayTransport::kUdp});
    for (const auto& [host, port] : c.turnAlternates) {
        out.push_back({host, port, NICE_RELAY_TYPE_TURN_UDP, IceBridge::RelayTransport::kUdp});
    }
    if (!c.turnTcpHost.empty()) {
        out.push_back({c.turnTcpHost, c.turnTcpPort, NICE_RELAY_TYPE_TURN_TCP,
                       IceBridge::RelayTransport::kTcp});
    }
    if (!c.turnTlsHost.empty()) {
        out.push_back({c.turnTlsHost, c.turnTlsPort, NICE_RELAY_TYPE_TURN_TLS,
                       IceBridge::RelayTransport::kTls});
    }
    return out;
}

// Bridge threads that have not finished winding down (the relay's release takes up to
// kCloseGraceMs). A process that ends before them leaves their per-thread OpenSSL state behind.
struct LiveThreads {
    vantor::CriticalLock mutex;
    std::condition_variable_any ended;
    int count GUARDED_BY(mutex) = 0;
};

LiveThreads& liveThreads() {
    static auto* live = new LiveThreads;  // never destroyed: a bridge thread may outlive main
    return *live;
}

// Never negative, which poll() would take as no time limit, and at most ten minutes. A deadline
// already passed gives 0, and 1500.9 ms left gives 1500.
int msLeft(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(ms.count(), 0, 600000));
}

class Bridge final : public IceBridge, public std::enable_shared_from_this<Bridge> {
  public:
    explicit Bridge(const Config& c) : config_(c), relays_(relaysOf(c)) {}
    ~Bridge() override;

    bool init();
    void run(std::shared_ptr<Bridge> self);

    bool localDescription(int timeout_ms, int cancelFd, Description* out) override;
    bool setRemote(const Description& remote) override;
    int waitConnected(int timeout_ms, int cancelFd, int breakFd, Path* path, int* error) override;
    void abandon() override;

  private:
    // Bridge thread only.
    static void onGatheringDone(NiceAgent*, guint stream, gpointer self);
    static void onNewCandidate(NiceAgent*, NiceCandidate*, gpointer self);
    // Every kind of candidate this agent can get is there (host, and with a relay configured
    // also server-reflexive and relayed), so the offer need not wait for the stragglers.
    bool candidatesComplete();
    // The relay a selected local candidate came through (kNone when it is not relayed).
    RelayTransport relayTransportOf(const NiceCandidate* local);
    static void onStateChanged(NiceAgent*, guint stream, guint component, guint state,
                               gpointer self);
    static void onWritable(NiceAgent*, guint stream, guint component, gpointer self);
    static void onReceive(NiceAgent*, guint stream, guint component, guint len, gchar* buf,
                          gpointer self);
    static gboolean onPlainReadable(gint fd, GIOCondition, gpointer self);
    static gboolean onPlainWritable(gint fd, GIOCondition, gpointer self);
    static gboolean onCloseGraceOver(gpointer self);
    void pumpTls();
    void flushCipher();
    void flushPlain();
    void watchPlainRead();
    void fail(const char* why);
    void poke();
    // Waits for a state change, a cancel or the deadline.
    enum class Woken { kChanged, kDeadline, kCancelled };
    Woken waitChange(int cancelFd, int breakFd, Clock::time_point deadline);

    const Config config_;
    const std::vector<Relay> relays_;
    const Clock::time_point started_ = Clock::now();

    // Set up by init(), then owned by the bridge thread.
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    NiceAgent* agent_ = nullptr;
    guint stream_ = 0;
    SSL_CTX* tlsContext_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* cipherIn_ = nullptr;   // owned by ssl_
    BIO* cipherOut_ = nullptr;  // owned by ssl_
    UniqueFd plain_;            // our end of the socketpair
    int handedFd_ = -1;         // the other end until handed out (guarded by mutex_)
    std::string outCipher_;     // waiting for the agent
    std::string toPlain_;       // waiting for the plain end
    bool handshakeStarted_ = false;
    bool handshakeDone_ = false;
    // True while reading from plain_ is stopped because outCipher_ is too full. The read source is
    // gone by then, so flushCipher() has to attach a new one.
    bool readPaused_ = false;
    bool writeWatched_ = false;
    bool plainEof_ = false;
    bool closeDone_ = false;
    UniqueFd event_;  // poked on every state change below

    // Guarded by mutex_.
    vantor::CriticalLock mutex_;
    bool gathered_ = false;
    // Set once the peer's fingerprint has matched and never cleared, so after a later failure both
    // this and failed_ can be true.
    bool connected_ = false;
    bool failed_ = false;
    std::string peerFingerprint_;
    Path path_;
};

Bridge::~Bridge() {
    // The null tests allow for an init() that stopped halfway. SSL_free() also releases both BIOs
    // once SSL_set_bio() has handed them over. The agent and the loop go before the context they
    // run on.
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
    }
    if (tlsContext_ != nullptr) {
        SSL_CTX_free(tlsContext_);
    }
    if (agent_ != nullptr) {
        g_object_unref(agent_);
    }
    if (loop_ != nullptr) {
        g_main_loop_unref(loop_);
    }
    if (context_ != nullptr) {
        g_main_context_unref(context_);
    }
    if (handedFd_ >= 0) {
        ::close(handedFd_);
    }
}

bool Bridge::init() {
    const TlsIdentity* identity = TlsIdentity::get();
    event_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    int pair[2];
    if (identity == nullptr || !event_.valid() ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        return false;
    }
    plain_.reset(pair[0]);
    handedFd_ = pair[1];
    peerFingerprint_ = config_.peerFingerprint;

    tlsContext_ = identity->newContext(!config_.controlling);
    if (tlsContext_ == nullptr) {
        return false;
    }
    ssl_ = SSL_new(tlsContext_);
    cipherIn_ = BIO_new(BIO_s_mem());
    cipherOut_ = BIO_new(BIO_s_mem());
    if (ssl_ == nullptr || cipherIn_ == nullptr || cipherOut_ == nullptr) {
        return false;
    }
    SSL_set_bio(ssl_, cipherIn_, cipherOut_);
    if (config_.controlling) {
        SSL_set_connect_state(ssl_);
    } else {
        SSL_set_accept_state(ssl_);
    }

    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    agent_ = nice_agent_new_full(context_, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_RELIABLE);
    if (agent_ == nullptr) {
        return false;
    }
    g_object_set(agent_, "controlling-mode", config_.controlling ? TRUE : FALSE, "upnp", FALSE,
                 "ice-tcp", FALSE, "force-relay", config_.forceRelay ? TRUE : FALSE, nullptr);
    // libnice asks one STUN server: the first that answers, when there are several.
    std::vector<std::pair<std::string, uint16_t>> stuns = config_.stunServers;
    if (!config_.turnHost.empty()) {
        stuns = {{config_.turnHost, config_.turnPort}};
        stuns.insert(stuns.end(), config_.turnAlternates.begin(), config_.turnAlternates.end());
    }
    if (!stuns.empty()) {
        const auto stun =
            stuns.size() > 1 ? StunProbe::firstAnswering(stuns, kStunProbeMs) : stuns.front();
        g_object_set(agent_, "stun-server", stun.first.c_str(), "stun-server-port",
                     static_cast<guint>(stun.second), nullptr);
    }
    for (const std::string& a : config_.localAddresses) {
        NiceAddress addr;
        nice_address_init(&addr);
        if (nice_address_set_from_string(&addr, a.c_str())) {
            nice_agent_add_local_address(agent_, &addr);
        }
    }
    stream_ = nice_agent_add_stream(agent_, 1);
    if (stream_ == 0) {
        return false;
    }
    // Every relay transport is gathered at once: on a network that drops UDP the TCP or TLS
    // allocation is the path, and waiting for UDP to time out first would cost the connect.
    for (const Relay& r : relays_) {
        if (!nice_agent_set_relay_info(agent_, stream_, kComponent, r.host.c_str(), r.port,
                                       config_.turnUser.c_str(), config_.turnPassword.c_str(),
                                       r.niceType)) {
            return false;
        }
    }
    g_signal_connect(agent_, "candidate-gathering-done", G_CALLBACK(onGatheringDone), this);
    g_signal_connect(agent_, "component-state-changed", G_CALLBACK(onStateChanged), this);
    g_signal_connect(agent_, "new-candidate-full", G_CALLBACK(onNewCandidate), this);
    g_signal_connect(agent_, "reliable-transport-writable", G_CALLBACK(onWritable), this);
    nice_agent_attach_recv(agent_, stream_, kComponent, context_, onReceive, this);
    return nice_agent_gather_candidates(agent_, stream_);
}

void Bridge::run(std::shared_ptr<Bridge> self) {
    // Makes context_ this thread's default, so the asynchronous close below reports back on the
    // context that is iterated while waiting for it.
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    nice_agent_attach_recv(agent_, stream_, kComponent, context_, nullptr, nullptr);
    // Release the relay allocation (and its refresh timers) before the agent goes, bounded:
    // a relay that no longer answers must not hold the thread.
    bool& closed = closeDone_;  // a member: a late callback must find it alive
    nice_agent_close_async(
        agent_, [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
        &closeDone_);
    GSource* limit = g_timeout_source_new(kCloseGraceMs);
    g_source_set_callback(
        limit,
        [](gpointer done) -> gboolean {
            *static_cast<bool*>(done) = true;
            return G_SOURCE_REMOVE;
        },
        &closeDone_, nullptr);
    g_source_attach(limit, context_);
    // Ends at the first of two events, the finished close or the timer, as both set closeDone_.
    // The TRUE lets each round sleep until something happens.
    while (!closed) {
        g_main_context_iteration(context_, TRUE);
    }
    g_source_destroy(limit);
    g_source_unref(limit);
    g_main_context_pop_thread_default(context_);
    plain_.reset();  // the session sees its stream end
    {
        // A caller that still waits gets a failure. After a connection the flag is left alone:
        // waitConnected() can still give out the socket, whose reader then finds the end of the
        // stream.
        vantor::LockGuard lock(mutex_);
        if (!connected_) {
            failed_ = true;
        }
    }
    poke();
    self.reset();  // the last reference may go here, on this thread
    // A refused handshake leaves errors queued on this thread: free its OpenSSL state now
    // rather than in a thread-exit handler that a process ending meanwhile never runs.
    ERR_clear_error();
    OPENSSL_thread_stop();
    LiveThreads& live = liveThreads();
    vantor::LockGuard lock(live.mutex);
    if (--live.count == 0) {
        live.ended.notify_all();
    }
}

void Bridge::poke() {
    uint64_t one = 1;
    ssize_t r = ::write(event_.get(), &one, sizeof one);
    (void)r;
}

// The flag is set before the poke, so a woken waiter sees it. Quitting the loop sends run() into
// its closing steps.
void Bridge::fail(const char* why) {
    Trace("ICE/TLS path failed: %s", why);
    {
        vantor::LockGuard lock(mutex_);
        failed_ = true;
    }
    poke();
    g_main_loop_quit(loop_);
}

void Bridge::onGatheringDone(NiceAgent*, guint, gpointer p) {
    auto* b = static_cast<Bridge*>(p);
    {
        vantor::LockGuard lock(b->mutex_);
        b->gathered_ = true;
    }
    b->poke();
}

void Bridge::onNewCandidate(NiceAgent*, NiceCandidate*, gpointer p) {
    static_cast<Bridge*>(p)->poke();
}

bool Bridge::candidatesComplete() {
    bool host = false, reflexive = false;
    size_t relayed = 0;
    GSList* list = nice_agent_get_local_candidates(agent_, stream_, kComponent);
    for (GSList* i = list; i != nullptr; i = i->next) {
        auto* c = static_cast<NiceCandidate*>(i->data);
        host = host || c->type == NICE_CANDIDATE_TYPE_HOST;
        reflexive = reflexive || c->type == NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE;
        relayed += c->type == NICE_CANDIDATE_TYPE_RELAYED ? 1 : 0;
        nice_candidate_free(c);
    }
    g_slist_free(list);
    if (config_.forceRelay) {
        return relayed > 0;
    }
    const bool udpLate = Clock::now() - started_ > std::chrono::milliseconds(kEnoughGatherMs);
    if (relays_.empty()) {
        // STUN alone: this host's public address, unless it is plainly not coming.
        return host && (config_.stunServers.empty() || reflexive || udpLate);
    }
    // A server-reflexive candidate means UDP gets through, and then one relayed candidate is
    // all that is wanted (libnice keeps only the best of several relays' candidates anyway).
    // Without one, the TCP or TLS relay's candidate is offered once it is clear UDP is not
    // coming.
    return host && relayed > 0 && (reflexive || udpLate);
}

// libnice writes a whole sockaddr_in6 for an IPv6 address, which a sockaddr_in cannot hold:
// such an address is reported by its family and port alone.
sockaddr_in pathAddress(const NiceAddress& a) {
    sockaddr_storage full{};
    nice_address_copy_to_sockaddr(&a, reinterpret_cast<sockaddr*>(&full));
    sockaddr_in out{};
    if (full.ss_family == AF_INET) {
        std::memcpy(&out, &full, sizeof out);
    } else if (full.ss_family == AF_INET6) {
        out.sin_family = AF_INET6;
        out.sin_port = reinterpret_cast<const sockaddr_in6*>(&full)->sin6_port;
    }
    return out;
}

IceBridge::RelayTransport Bridge::relayTransportOf(const NiceCandidate* local) {
    if (local->type != NICE_CANDIDATE_TYPE_RELAYED) {
        return RelayTransport::kNone;
    }
    // libnice's local preference (priority bits 8-23) carries the index of the relay the
    // candidate came from in its bits 6-8, in the order the relays were given; relaysOf() gave
    // them. The NAT lab checks this byte for each transport, so a libnice that lays the
    // priority out otherwise fails there rather than naming a wrong path.
    const size_t index = ((local->priority >> 8) >> 6) & 7;
    return index < relays_.size() ? relays_[index].transport : RelayTransport::kNone;
}

void Bridge::onStateChanged(NiceAgent*, guint, guint, guint state, gpointer p) {
    auto* b = static_cast<Bridge*>(p);
    if (state == NICE_COMPONENT_STATE_FAILED) {
        b->fail("no candidate pair works");
        return;
    }
    // READY can be entered again later, or come after onWritable() or onReceive() began the
    // handshake, hence the flag. On the TLS client this first step sends the opening message; on
    // the server it waits for input.
    if (state == NICE_COMPONENT_STATE_READY && !b->handshakeStarted_) {
        b->handshakeStarted_ = true;
        b->pumpTls();
    }
}

void Bridge::onWritable(NiceAgent*, guint, guint, gpointer p) {
    auto* b = static_cast<Bridge*>(p);
    if (!b->handshakeStarted_) {
        b->handshakeStarted_ = true;
        b->pumpTls();
    }
    b->flushCipher();
}

void Bridge::onReceive(NiceAgent*, guint, guint, guint len, gchar* buf, gpointer p) {
    auto* b = static_cast<Bridge*>(p);
    if (len == 0) {
        return;
    }
    BIO_write(b->cipherIn_, buf, static_cast<int>(len));
    b->handshakeStarted_ = true;
    b->pumpTls();
}

void Bridge::pumpTls() {
    if (!handshakeDone_) {
        int r = SSL_do_handshake(ssl_);
        flushCipher();
        if (r != 1) {
            int e = SSL_get_error(ssl_, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
                fail("TLS handshake");
            }
            return;
        }
        X509* peer = SSL_get1_peer_certificate(ssl_);
        std::string seen = TlsIdentity::fingerprintOf(peer);
        X509_free(peer);
        {
            vantor::LockGuard lock(mutex_);
            if (seen.empty() || seen != peerFingerprint_) {
                failed_ = true;
            } else {
                NiceCandidate* local = nullptr;
                NiceCandidate* remote = nullptr;
                if (nice_agent_get_selected_pair(agent_, stream_, kComponent, &local, &remote)) {
                    path_.local = pathAddress(local->addr);
                    path_.remote = pathAddress(remote->addr);
                    path_.relayed = local->type == NICE_CANDIDATE_TYPE_RELAYED ||
                                    remote->type == NICE_CANDIDATE_TYPE_RELAYED;
                    path_.relayTransport = relayTransportOf(local);
                }
                connected_ = true;
            }
        }
        if (!connected_) {
            fail("peer certificate does not match its fingerprint");
            return;
        }
        handshakeDone_ = true;
        poke();
        watchPlainRead();
    }
    char buf[16 * 1024];
    while (true) {
        int n = SSL_read(ssl_, buf, sizeof buf);
        if (n > 0) {
            toPlain_.append(buf, static_cast<size_t>(n));
            continue;
        }
        int e = SSL_get_error(ssl_, n);
        if (e == SSL_ERROR_ZERO_RETURN) {
            plainEof_ = true;  // the peer closed its TLS: nothing more will come
        } else if (e != SSL_ERROR_WANT_READ) {
            fail("TLS record");
            return;
        }
        break;
    }
    flushCipher();
    flushPlain();
    if (plainEof_ && toPlain_.empty()) {
        ::shutdown(plain_.get(), SHUT_WR);
    }
}

void Bridge::flushCipher() {
    char buf[16 * 1024];
    int n;
    while ((n = BIO_read(cipherOut_, buf, sizeof buf)) > 0) {
        outCipher_.append(buf, static_cast<size_t>(n));
    }
    // Offers at most 65536 bytes at a time and removes just what was accepted: if 1000 of 5000
    // bytes go, 4000 stay at the front for the next round.
    while (!outCipher_.empty()) {
        gint sent = nice_agent_send(agent_, stream_, kComponent,
                                    static_cast<guint>(std::min<size_t>(outCipher_.size(), 65536)),
                                    outCipher_.data());
        if (sent <= 0) {
            break;  // the pseudo-TCP window is full: "reliable-transport-writable" resumes us
        }
        outCipher_.erase(0, static_cast<size_t>(sent));
    }
    // Reading stops at the full limit but resumes below half of it, so it does not flip on and off
    // around one value. A limit of 1000 bytes would stop it at 1000 and resume it at 499.
    if (readPaused_ && outCipher_.size() < kMaxCipherBacklogBytes / 2) {
        readPaused_ = false;
        watchPlainRead();
    }
}

void Bridge::flushPlain() {
    while (!toPlain_.empty()) {
        // MSG_NOSIGNAL turns a closed session end into an EPIPE error; without it SIGPIPE could
        // end the process.
        ssize_t n = ::send(plain_.get(), toPlain_.data(), toPlain_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            toPlain_.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!writeWatched_) {
                writeWatched_ = true;
                GSource* s = g_unix_fd_source_new(plain_.get(), G_IO_OUT);
                g_source_set_callback(s, G_SOURCE_FUNC(onPlainWritable), this, nullptr);
                g_source_attach(s, context_);
                g_source_unref(s);
            }
            return;
        }
        fail("session end closed");
        return;
    }
}

void Bridge::watchPlainRead() {
    // The context takes its own reference when the source is attached, so ours is dropped. There
    // must be one read source at a time: this is called at the end of the handshake and after a
    // pause, when the old source has removed itself.
    GSource* s = g_unix_fd_source_new(plain_.get(), G_IO_IN);
    g_source_set_callback(s, G_SOURCE_FUNC(onPlainReadable), this, nullptr);
    g_source_attach(s, context_);
    g_source_unref(s);
}

gboolean Bridge::onPlainWritable(gint, GIOCondition, gpointer p) {
    auto* b = static_cast<Bridge*>(p);
    // Cleared first, so flushPlain() can attach a fresh source if the socket fills up again; the
    // return value removes this one.
    b->writeWatched_ = false;
    b->flushPlain();
    return G_SOURCE_REMOVE;
}

gboolean Bridge::onPlainReadable(gint fd, GIOCondition, gpointer p) {
    auto* b = static_cast<Bridge*>(p);
    // Tested before reading, so unread bytes stay in the socket pair and the session's own writes
    // stall in the end. The backlog can still pass the limit, as a chunk is read whenever it is
    // just below.
    if (b->outCipher_.size() >= kMaxCipherBacklogBytes) {
        b->readPaused_ = true;
        return G_SOURCE_REMOVE;
    }
    char buf[kReadChunkBytes];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return G_SOURCE_CONTINUE;
    }
    if (n <= 0) {
        // The session closed its end: say goodbye in TLS, let the last bytes leave, then end.
        SSL_shutdown(b->ssl_);
        b->flushCipher();
        GSource* s = g_timeout_source_new(kCloseGraceMs);
        g_source_set_callback(s, onCloseGraceOver, b, nullptr);
        g_source_attach(s, b->context_);
        g_source_unref(s);
        return G_SOURCE_REMOVE;
    }
    // A memory BIO grows as needed, so there is no full buffer to wait for and a result other than
    // n counts as a failure.
    if (SSL_write(b->ssl_, buf, static_cast<int>(n)) != n) {
        b->fail("TLS write");
        return G_SOURCE_REMOVE;
    }
    b->flushCipher();
    return G_SOURCE_CONTINUE;
}

gboolean Bridge::onCloseGraceOver(gpointer p) {
    g_main_loop_quit(static_cast<Bridge*>(p)->loop_);
    return G_SOURCE_REMOVE;
}

Bridge::Woken Bridge::waitChange(int cancelFd, int breakFd, Clock::time_point deadline) {
    while (true) {
        struct pollfd p[3] = {
            {event_.get(), POLLIN, 0}, {cancelFd, POLLIN, 0}, {breakFd, POLLIN, 0}};
        int r = ::poll(p, 3, msLeft(deadline));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if ((p[1].revents | p[2].revents) & POLLIN) {
            return Woken::kCancelled;
        }
        if (r <= 0) {
            return Woken::kDeadline;
        }
        uint64_t v = 0;
        ssize_t n = ::read(event_.get(), &v, sizeof v);
        (void)n;
        return Woken::kChanged;
    }
}

bool Bridge::localDescription(int timeout_ms, int cancelFd, Description* out) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        {
            vantor::LockGuard lock(mutex_);
            if (failed_) {
                return false;
            }
            if (gathered_) {
                break;
            }
        }
        // Without a server-reflexive candidate (no NAT in the way: it equals the host one and
        // is pruned) this waits for the end of gathering.
        if (candidatesComplete()) {
            break;
        }
        // Wake when enough gathering time has passed too, as no candidate may come then.
        const auto enough = started_ + std::chrono::milliseconds(kEnoughGatherMs + 1);
        const auto wake = Clock::now() < enough ? std::min(enough, deadline) : deadline;
        const Woken w = waitChange(cancelFd, -1, wake);
        if (w == Woken::kCancelled || (w == Woken::kDeadline && Clock::now() >= deadline)) {
            return false;
        }
    }
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    if (!nice_agent_get_local_credentials(agent_, stream_, &ufrag, &pwd)) {
        return false;
    }
    out->ufrag = ufrag;
    out->pwd = pwd;
    g_free(ufrag);
    g_free(pwd);
    out->fingerprint = TlsIdentity::get()->fingerprint();
    out->candidates.clear();
    GSList* list = nice_agent_get_local_candidates(agent_, stream_, kComponent);
    for (GSList* i = list; i != nullptr; i = i->next) {
        auto* c = static_cast<NiceCandidate*>(i->data);
        gchar* sdp = nice_agent_generate_local_candidate_sdp(agent_, c);
        if (sdp != nullptr && out->candidates.size() < kMaxCandidates) {
            std::string line(sdp);
            if (line.rfind("a=", 0) == 0) {
                line.erase(0, 2);
            }
            out->candidates.push_back(line);
        }
        g_free(sdp);
        nice_candidate_free(c);
    }
    g_slist_free(list);
    return !out->candidates.empty();
}

bool Bridge::setRemote(const Description& remote) {
    {
        vantor::LockGuard lock(mutex_);
        // Stored first: the credentials and candidates below can let the connection come up on the
        // bridge thread, where pumpTls() compares this value.
        peerFingerprint_ = remote.fingerprint;
    }
    if (!nice_agent_set_remote_credentials(agent_, stream_, remote.ufrag.c_str(),
                                           remote.pwd.c_str())) {
        return false;
    }
    GSList* list = nullptr;
    for (const std::string& line : remote.candidates) {
        std::string sdp = "a=" + line;
        // A line that cannot be parsed is passed over and the others still count; the result is
        // true if at least one candidate was added.
        NiceCandidate* c = nice_agent_parse_remote_candidate_sdp(agent_, stream_, sdp.c_str());
        if (c != nullptr) {
            list = g_slist_append(list, c);
        }
    }
    int added =
        list != nullptr ? nice_agent_set_remote_candidates(agent_, stream_, kComponent, list) : 0;
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    return added > 0;
}

int Bridge::waitConnected(int timeout_ms, int cancelFd, int breakFd, Path* path, int* error) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        {
            vantor::LockGuard lock(mutex_);
            if (connected_ && handedFd_ >= 0) {
                *path = path_;
                int fd = handedFd_;
                handedFd_ = -1;
                return fd;
            }
            if (failed_) {
                *error = ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
                return -1;
            }
        }
        const Woken w = waitChange(cancelFd, breakFd, deadline);
        if (w != Woken::kChanged) {
            *error = w == Woken::kCancelled ? kCancelled : ERROR_PPPP_TIME_OUT;
            return -1;
        }
    }
}

void Bridge::abandon() {
    // As a source of the bridge's own context, so a quit before the loop runs is not lost.
    GSource* s = g_idle_source_new();
    // Borrows the callback that quits the loop, after which run() releases the relay and ends the
    // thread.
    g_source_set_callback(s, onCloseGraceOver, this, nullptr);
    g_source_attach(s, context_);
    g_source_unref(s);
}

}  // namespace

std::shared_ptr<IceBridge> IceBridge::start(const Config& config) {
    auto b = std::make_shared<Bridge>(config);
    if (!b->init()) {
        return nullptr;
    }
    LiveThreads& live = liveThreads();
    {
        vantor::LockGuard lock(live.mutex);
        // Counted before the thread exists, so waitAllEnded() cannot miss one that is just
        // starting; the catch below takes the count back.
        ++live.count;
    }
    try {
        std::thread([b] { b->run(b); }).detach();
    } catch (const std::system_error&) {
        vantor::LockGuard lock(live.mutex);
        --live.count;
        return nullptr;
    }
    return b;
}

bool IceBridge::waitAllEnded(int timeout_ms) {
    LiveThreads& live = liveThreads();
    vantor::LockGuard lock(live.mutex);
    return live.ended.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&]() NO_THREAD_SAFETY_ANALYSIS { return live.count == 0; });
}

}  // namespace vantor::pppp
