#include "MqttLink.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "Trace.h"
#include "UniqueFd.h"
#include "platform/sync/LockGuard.h"

namespace vantor::pppp {
namespace {

// mosquitto_lib_init() is not thread-safe, so links constructed at the same time on different
// threads must go through this flag.
std::once_flag g_libInit;

using SteadyTime = std::chrono::steady_clock::time_point;

// Waits for events on fd until the deadline; false on the deadline, an error or the cancel fd.
bool waitFd(int fd, short events, SteadyTime deadline, int cancelFd) {
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            return false;
        }
        struct pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        int r = ::poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        return r > 0 && !(cancelFd >= 0 && (p[1].revents & POLLIN));
    }
}

// A TLS handshake on the connected socket that checks the broker's certificate against the CA
// file (none: the system's CA store) and the broker's name or address, as the library's
// connect will. The library fails an
// untrusted broker only inside its network thread and tells nobody (no sign-in result, no
// disconnect), so without this a connect would wait out its window and end as "not online".
bool tlsTrusted(int fd, const std::string& host, const std::string& caFile, SteadyTime deadline,
                int cancelFd) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = nullptr;
    bool ok = ctx != nullptr &&
              (caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                              : SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) == 1);
    if (ok) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        ssl = SSL_new(ctx);
        ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1;
    }
    if (ok) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        in6_addr ip{};
        if (inet_pton(AF_INET, host.c_str(), &ip) == 1 ||
            inet_pton(AF_INET6, host.c_str(), &ip) == 1) {
            ok = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
        } else {
            ok = X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1 &&
                 SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
        }
    }
    while (ok) {
        int r = SSL_connect(ssl);
        if (r == 1) {
            break;
        }
        int e = SSL_get_error(ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            ok = waitFd(fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, cancelFd);
            continue;
        }
        Trace("broker %s: TLS refused (%s; trusted: %s)", host.c_str(),
              X509_verify_cert_error_string(SSL_get_verify_result(ssl)),
              caFile.empty() ? "the system's CA store" : caFile.c_str());
        ok = false;
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return ok;
}

// A bounded, cancellable TCP connect to the broker (and with a CA file its TLS handshake), so
// the library's own (blocking) connect that follows only runs against a broker known to answer
// and to be the one the CA vouches for.
bool probe(const std::string& host, uint16_t port, bool tls, const std::string& caFile,
           int connect_ms, int cancelFd, bool* answered) {
    *answered = false;
    // Names under .invalid never resolve; asking a resolver would only leak them.
    const std::string reserved = ".invalid";
    if (host.size() >= reserved.size() &&
        host.compare(host.size() - reserved.size(), reserved.size(), reserved) == 0) {
        return false;
    }
    // IPv4 or IPv6, as the library's own connect that follows resolves it: the first address.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 ||
        res == nullptr) {
        return false;
    }
    sockaddr_storage a{};
    const socklen_t aLen = res->ai_addrlen <= sizeof a ? res->ai_addrlen : 0;
    const int family = res->ai_family;
    if (aLen > 0) {
        std::memcpy(&a, res->ai_addr, aLen);
    }
    freeaddrinfo(res);
    if (aLen == 0) {
        return false;
    }
    UniqueFd s(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_ms);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), aLen) != 0) {
        int err = errno;
        socklen_t len = sizeof err;
        if (err == EINPROGRESS && waitFd(s.get(), POLLOUT, deadline, cancelFd) &&
            getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
            err = EIO;
        }
        if (err != 0 && err != EINPROGRESS) {
            *answered = err == ECONNREFUSED;  // the host is there, its broker is not
            return false;
        }
        if (err == EINPROGRESS) {
            return false;  // no answer in time, or cancelled
        }
    }
    *answered = true;
    return !tls || tlsTrusted(s.get(), host, caFile, deadline, cancelFd);
}

}  // namespace

MqttLink::MqttLink(Handler handler) : handler_(std::move(handler)) {
    std::call_once(g_libInit, [] { mosquitto_lib_init(); });
}

MqttLink::~MqttLink() {
    stop();
}

namespace {

void onConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
    const auto& h = static_cast<MqttLink*>(self)->handler();
    if (h.connected) {
        h.connected(rc);
    }
}

// Runs on the network thread. A payload of 8192 bytes passes, one of 8193 is dropped before
// anything is copied.
void onMessage(mosquitto*, void* self, const mosquitto_message* msg,
               const mosquitto_property* props) {
    const auto& h = static_cast<MqttLink*>(self)->handler();
    if (!h.message || msg->payloadlen < 0 ||
        static_cast<size_t>(msg->payloadlen) > MqttLink::kMaxPayloadBytes) {
        return;
    }
    MqttLink::Message out;
    out.topic = msg->topic != nullptr ? msg->topic : "";
    // Copied by length, because a payload may contain NUL bytes and need not end with one.
    out.payload.assign(static_cast<const char*>(msg->payload),
                       static_cast<size_t>(msg->payloadlen));
    char* response = nullptr;
    // The property readers allocate a copy that must be freed here. An absent property leaves the
    // field empty, mirroring publish(), which omits empty ones.
    if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &response, false) &&
        response != nullptr) {
        out.responseTopic = response;
        std::free(response);
    }
    void* corr = nullptr;
    uint16_t corrLen = 0;
    if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &corr, &corrLen, false) &&
        corr != nullptr) {
        out.correlation.assign(static_cast<const char*>(corr), corrLen);
        std::free(corr);
    }
    h.message(out);
}

// mid is the id publish() returned. The acknowledgement may arrive before the publishing thread
// has stored that id, so a handler must cope with one it does not know yet.
void onPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
    const auto& h = static_cast<MqttLink*>(self)->handler();
    if (h.published) {
        h.published(mid, reason);
    }
}

void onDisconnect(mosquitto* m, void* self, int rc, const mosquitto_property*) {
    auto* link = static_cast<MqttLink*>(self);
    const auto& h = link->handler();
    if (rc != 0 && link->ownerReconnects()) {
        // Marks the client disconnected, which ends the library's loop instead of its
        // reconnect (there is no socket left to send anything on).
        mosquitto_disconnect_v5(m, 0, nullptr);
        if (h.disconnected) {
            h.disconnected(true);
        }
        return;
    }
    if (h.disconnected) {
        h.disconnected(rc != 0);
    }
    // A lost link (not one we ended) waits a random part of kReconnectJitterMs before the
    // library's back-off begins: links that a broker restart cut all at once come back spread
    // out rather than in one storm, each back-off then running from its own start.
    if (rc != 0) {
        thread_local std::minstd_rand rng{std::random_device{}()};
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::uniform_int_distribution<int>(0, MqttLink::kReconnectJitterMs)(rng)));
    }
}

}  // namespace

bool MqttLink::start(const Options& o, int connect_ms, int cancelFd, bool* refused) {
    bool answered = false;
    if (refused != nullptr) {
        *refused = false;
    }
    vantor::LockGuard lock(mutex_);
    if (mosq_ != nullptr) {
        return false;
    }
    if (!probe(o.host, o.port, o.tls, o.caFile, connect_ms, cancelFd, &answered)) {
        if (refused != nullptr) {
            *refused = answered;
        }
        Trace("broker %s:%u not reachable%s", o.host.c_str(), o.port,
              o.tls ? " or not trusted" : "");
        return false;
    }
    ownerReconnects_ = o.ownerReconnects;
    mosquitto* m = mosquitto_new(o.clientId.c_str(), o.cleanStart, this);
    if (m == nullptr) {
        return false;
    }
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_username_pw_set(m, o.user.c_str(), o.password.c_str());
    mosquitto_reconnect_delay_set(m, 1, 8, true);
    // The library checks the broker's name against its certificate by default; with no CA
    // file it loads the system's store.
    if (o.tls && (o.caFile.empty()
                      ? mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1) != MOSQ_ERR_SUCCESS
                      : mosquitto_tls_set(m, o.caFile.c_str(), nullptr, nullptr, nullptr,
                                          nullptr) != MOSQ_ERR_SUCCESS)) {
        mosquitto_destroy(m);
        return false;
    }
    if (!o.willTopic.empty()) {
        mosquitto_will_set_v5(m, o.willTopic.c_str(), static_cast<int>(o.willPayload.size()),
                              o.willPayload.data(), 1, true, nullptr);
    }
    mosquitto_connect_v5_callback_set(m, onConnect);
    mosquitto_message_v5_callback_set(m, onMessage);
    mosquitto_publish_v5_callback_set(m, onPublish);
    mosquitto_disconnect_v5_callback_set(m, onDisconnect);
    mosquitto_property* props = nullptr;
    if (o.sessionExpiry_s > 0) {
        mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, o.sessionExpiry_s);
    }
    int rc = mosquitto_connect_bind_v5(m, o.host.c_str(), o.port, o.keepAlive_s, nullptr, props);
    mosquitto_property_free_all(&props);
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_loop_start(m) != MOSQ_ERR_SUCCESS) {
        Trace("broker %s:%u: connect failed: %s", o.host.c_str(), o.port, mosquitto_strerror(rc));
        mosquitto_destroy(m);
        return false;
    }
    mosq_ = m;
    return true;
}

// True means the request was handed to the library, not that the broker granted it.
bool MqttLink::subscribe(const std::string& topic, int qos) {
    vantor::LockGuard lock(mutex_);
    return mosq_ != nullptr && mosquitto_subscribe_v5(mosq_, nullptr, topic.c_str(), qos, 0,
                                                      nullptr) == MOSQ_ERR_SUCCESS;
}

int MqttLink::publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                      const std::string& responseTopic, const std::string& correlation,
                      uint32_t expiry_s) {
    vantor::LockGuard lock(mutex_);
    // Correlation data has a 16-bit length: 65536 bytes would be cast to 0 below, so anything
    // above 65535 is refused.
    if (mosq_ == nullptr || payload.size() > kMaxPayloadBytes || correlation.size() > 0xffff) {
        return -1;
    }
    mosquitto_property* props = nullptr;
    if (!responseTopic.empty()) {
        mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, responseTopic.c_str());
    }
    if (!correlation.empty()) {
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                      static_cast<uint16_t>(correlation.size()));
    }
    if (expiry_s > 0) {
        mosquitto_property_add_int32(&props, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, expiry_s);
    }
    int mid = -1;
    int rc = mosquitto_publish_v5(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                  payload.data(), qos, retain, props);
    mosquitto_property_free_all(&props);
    // An id means the library accepted the message; for QoS 1 the broker's answer comes later
    // through published().
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void MqttLink::stop(bool withWill) {
    mosquitto* m = nullptr;
    {
        // Only the pointer is taken under the lock. Joining while holding it would deadlock with a
        // handler waiting for mutex_ in publish() or subscribe().
        vantor::LockGuard lock(mutex_);
        m = mosq_;
        mosq_ = nullptr;
    }
    if (m == nullptr) {
        return;
    }
    // Reason 0 makes the broker discard the will. The disconnect also has to precede the loop
    // stop, which without force waits for the network thread to end by itself.
    mosquitto_disconnect_v5(m, withWill ? MQTT_RC_DISCONNECT_WITH_WILL_MSG : 0, nullptr);
    mosquitto_loop_stop(m, false);
    // Last, since the network thread uses the handle until it has been joined.
    mosquitto_destroy(m);
}

}  // namespace vantor::pppp
