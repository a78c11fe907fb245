// One connection to the signalling broker (MQTT 5, libmosquitto in its threaded mode).
//
// Threads: start() launches the library's network thread; the handlers run on that thread and
// must not call stop(). subscribe() and publish() may be called from any thread. stop() joins
// the network thread; the destructor stops. Unless Options::ownerReconnects, the link
// reconnects by itself after the connection is lost (after a random 0 to kReconnectJitterMs,
// then 1 s doubling to 8 s); the handler's
// connected() runs after every successful sign-in, so it is the place to subscribe and publish
// presence. Ownership: the link owns its mosquitto handle; messages are copied into the handler's
// call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include "platform/sync/CriticalLock.h"

struct mosquitto;

namespace vantor::pppp {

class MqttLink {
  public:
    // Topic layout: device IDs upper-cased, one level each.
    static std::string stateTopic(const std::string& id) { return "p2p/v1/dev/" + id + "/state"; }
    static std::string inTopic(const std::string& id) { return "p2p/v1/dev/" + id + "/in"; }
    static std::string answerTopic(const std::string& user, const std::string& nonce) {
        return "p2p/v1/cli/" + user + "/" + nonce;
    }

    static constexpr size_t kMaxPayloadBytes = 8192;  // larger messages are dropped unread
    static constexpr int kReconnectJitterMs = 1500;

    struct Options {
        std::string host;
        uint16_t port = 0;
        std::string clientId;
        std::string user;
        std::string password;
        bool tls = true;               // false: plain MQTT (only when configured so)
        std::string caFile;            // empty: the system's CA store (OpenSSL default paths)
        bool cleanStart = true;        // false: the broker keeps our subscriptions and
        uint32_t sessionExpiry_s = 0;  //        queued QoS 1 messages this long after a drop
        int keepAlive_s = 10;
        std::string willTopic;  // retained QoS 1 last will when not empty
        std::string willPayload;
        // The library does not reconnect a lost link; disconnected(true) tells the owner, who
        // stop()s and start()s again. The library's reconnect is a blocking connect: on an
        // uplink that is down it sits in the kernel's SYN retries (up to two minutes) and so
        // comes back up to tens of seconds after the uplink does, where bounded probes
        // (start()) come back within a probe of it.
        bool ownerReconnects = false;
    };

    struct Message {
        std::string topic;
        std::string payload;
        std::string responseTopic;
        std::string correlation;
    };

    struct Handler {
        // reason: 0 signed in; otherwise the broker's refusal (MQTT 5 reason code, e.g. 0x86
        // bad user name or password, 0x87 not authorised).
        std::function<void(int reason)> connected;
        std::function<void(const Message&)> message;
        // A QoS 1 publish was acknowledged; reason >= 0x80 means the broker refused it.
        std::function<void(int mid, int reason)> published;
        // lost: the link broke (not stop()); with ownerReconnects the library gave it up.
        std::function<void(bool lost)> disconnected;
    };

    explicit MqttLink(Handler handler);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Reaches the broker (a TCP probe bounded by connect_ms and interruptible through
    // cancelFd, -1 for none, so an unreachable broker never blocks for the kernel's minutes;
    // with TLS also a handshake that checks the broker's certificate and name),
    // sends the sign-in and starts the network thread; the sign-in's result arrives through
    // connected(). False when the broker cannot be reached or trusted, or the library refuses
    // the options; *refused (may be null) then tells whether the broker's host answered and
    // refused (nothing listening, or a TLS certificate not trusted), where a quick retry will
    // not help, rather than not answering at all.
    bool start(const Options& options, int connect_ms, int cancelFd, bool* refused = nullptr);
    bool subscribe(const std::string& topic, int qos);
    // Returns the message id (>= 0) or -1. expiry_s 0: no expiry.
    int publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                const std::string& responseTopic = {}, const std::string& correlation = {},
                uint32_t expiry_s = 0);
    // Disconnect and end of the network thread. withWill: the broker publishes the last will
    // (MQTT 5 reason 0x04), so presence turns "offline" even if a publish just before was lost.
    void stop(bool withWill = false);

    // For the library's callbacks (network thread).
    const Handler& handler() const { return handler_; }
    bool ownerReconnects() const { return ownerReconnects_.load(); }

  private:
    const Handler handler_;  // immutable
    vantor::CriticalLock mutex_;
    mosquitto* mosq_ = nullptr;  // guarded by mutex_
    std::atomic<bool> ownerReconnects_{false};
};

}  // namespace vantor::pppp
