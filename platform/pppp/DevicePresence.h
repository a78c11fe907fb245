// The device face on the signalling broker: retained presence with a last will, and answers to
// the offers that clients send to the device's topic (SignalMessage.h, MqttLink.h).
//
// A device that takes only battery modes keeps a persistent broker session (QoS 1, fixed client
// ID), so an offer sent while it sleeps (offline) reaches it when it wakes, unless the offer
// expired first (clients set the expiry to their attempt window). Other devices start clean.
//
// Threads: a connect thread reaches the broker (retrying every kRetryMs across the servers,
// backing off to kMaxRetryMs while they refuse; after a lost link too)
// and then waits for stop(); offers are answered on the link's network thread. All public
// functions may be called from any thread. Blocking: stop() joins both threads (the connect
// thread wakes at once; a probe in progress ends within kBrokerConnectMs).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Credentials.h"
#include "IceBridge.h"
#include "MqttLink.h"
#include "ServerList.h"
#include "SignalMessage.h"
#include "UniqueFd.h"
#include "platform/sync/CriticalLock.h"

namespace vantor::pppp {

class DevicePresence {
  public:
    static constexpr int kRetryMs = 1000;
    static constexpr int kMaxRetryMs = 8000;  // brokers that keep refusing
    // The broker declares a silent device gone after 1.5 keep-alives (its will: "offline").
    static constexpr int kKeepAlive_s = 5;  // the least libmosquitto accepts
    static constexpr int kBrokerConnectMs = 2000;
    static constexpr int kRefusedRetryMs = 8000;
    static constexpr uint32_t kSleepSessionExpiry_s = 24 * 3600;
    static constexpr uint32_t kAnswerExpiry_s = 30;

    struct Params {
        std::string deviceId;  // as registered
        std::vector<ServerList::Server> servers;
        bool persistentSession = false;
        uint16_t sessionPort = 0;
        // The hello-ack status the device gives a client connecting with this lanSearch now.
        std::function<uint16_t(int lanSearch)> statusFor;
        // Takes the plain end of a connected ICE bridge (the hello is still to come).
        std::function<void(int fd, const IceBridge::Path& path)> adopt;
    };
    static constexpr int kMaxIceWorkers = 4;  // offers being set up at once; more: busy
    static constexpr int kGatherMs = 3000;
    static constexpr int kIceConnectMs = 10000;

    explicit DevicePresence(Params params);
    ~DevicePresence();
    DevicePresence(const DevicePresence&) = delete;
    DevicePresence& operator=(const DevicePresence&) = delete;

    // False when the credentials file gives no password for this device.
    bool start();
    // Online: presence "online", offers answered. Offline: presence "offline"; a device with a
    // persistent session also leaves the broker (it sleeps) and collects queued offers when it
    // comes back online.
    void setOnline(bool online);
    // Publishes "offline" and leaves the broker.
    void stop();

  private:
    void connectLoop();
    void onConnected(int reason);
    void onMessage(const MqttLink::Message& m);
    void publishState();
    void answerWithIce(SignalMessage offer, std::string responseTopic);

    // Immutable after construction / start().
    const Params params_;
    const std::string topicId_;
    Credentials credentials_;
    std::string user_, password_;

    std::unique_ptr<MqttLink> link_;  // created in start(); its calls are thread-safe
    UniqueFd wake_;
    UniqueFd stopFd_;  // readable once stop() began; never read
    std::thread connector_;

    // Guarded by mutex_.
    vantor::CriticalLock mutex_;
    std::condition_variable_any changed_;
    bool online_ = true;
    bool linked_ = false;   // link_ started and not lost
    bool lost_ = false;     // the link broke; connectLoop stops it before reconnecting
    bool refused_ = false;  // the broker refused the last sign-in
    bool stopped_ = false;
    int iceWorkers_ = 0;
};

}  // namespace vantor::pppp
