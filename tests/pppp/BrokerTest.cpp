// Reaching a device through the signalling broker (a mosquitto of the test's own on loopback):
// offers and answers, presence and its last will, the broker's ACLs and client-ID guard, a
// sleeping battery device, and that nothing of this runs without a credentials file.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BrokerLab.h"
#include "TestSupport.h"
#include "platform/pppp/broker/ClientIdRule.h"

namespace {

using pppptest::Broker;
using pppptest::EchoDevice;
using pppptest::Watcher;

// The string comes in by value, so the caller's copy keeps its case. The cast to unsigned char is
// needed because toupper is undefined for negative values, which a plain char can hold.
std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Builds the topic on which the tests watch "online" and "offline". The ID is folded to upper case
// here, in inTopic and in the broker's account list alike; if one of them differed, a test would
// watch a topic that nobody is allowed to use.
std::string stateTopic(const std::string& id) {
    return "p2p/v1/dev/" + upper(id) + "/state";
}
std::string inTopic(const std::string& id) {
    return "p2p/v1/dev/" + upper(id) + "/in";
}

// The environment belongs to the whole process, so the last call decides the port for whatever
// starts or connects next. startDevice relies on this to give the device and the client different
// ports.
void setDiscoveryPort(uint16_t port) {
    setenv("VANTOR_PPPP_DISCOVERY_PORT", std::to_string(port).c_str(), 1);
}

// Sends bytes on channel 0 with at most kInFlightBytes unanswered (the echo device writes
// what it reads, and its send buffer is bounded) and checks the echo, byte for byte.
void expectEcho(int session, size_t bytes = 64 * 1024) {
    // The limit is checked before a write, so the bytes outstanding can pass it by less than one
    // chunk.
    constexpr size_t kInFlightBytes = 1024 * 1024;
    constexpr size_t kChunkBytes = 64 * 1024;
    std::string out(bytes, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        // The first term repeats every 256 bytes, so the shifted index is mixed in to tell one 8
        // KiB block from the next: offset 0 holds 7 and offset 8192 holds 6. Blocks that are
        // swapped or lost therefore show up in the comparison.
        out[i] = static_cast<char>((i * 131 + 7) ^ (i >> 13));
    }
    std::string in(bytes, '\0');
    size_t written = 0, got = 0;
    // Bounds the whole exchange. When it passes, the loop just ends and the count check below
    // reports the shortfall. A failed ASSERT leaves only this helper, and the calling test goes
    // on.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < bytes && std::chrono::steady_clock::now() < deadline) {
        // Writing goes first until everything is sent or the limit is reached; only then does a
        // pass read. With the default 64 KiB this means one write followed by reads alone.
        if (written < bytes && written - got < kInFlightBytes) {
            int n = static_cast<int>(std::min(kChunkBytes, bytes - written));
            int r = PPPP_Write(session, 0, out.data() + written, n);
            ASSERT_EQ(r, n);
            written += static_cast<size_t>(n);
            continue;
        }
        // Asks for no more than is still outstanding, so a read never waits for bytes that were
        // not sent. The size is at least 1 here, since otherwise the branch above would have
        // written.
        int size = static_cast<int>(std::min(kChunkBytes, written - got));
        int r = PPPP_Read(session, 0, in.data() + got, &size, 200);
        // A time-out is no failure: size then holds the bytes that did arrive, possibly none, and
        // they count all the same.
        ASSERT_TRUE(r == 0 || r == ERROR_PPPP_TIME_OUT) << r;
        got += static_cast<size_t>(size);
    }
    ASSERT_EQ(got, bytes);
    // Compared as a bool so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(in == out) << "echo differs";
}

// One MQTT 5 connection of the test's own, to see what the broker allows an account to do.
class MqttProbe {
  public:
    MqttProbe(uint16_t port, const std::string& clientId, const std::string& user,
              const std::string& password, bool cleanStart = true) {
        mosquitto_lib_init();
        m_ = mosquitto_new(clientId.c_str(), cleanStart, this);
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_username_pw_set(m_, user.c_str(), password.c_str());
        mosquitto_connect_v5_callback_set(
            m_, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
                auto* p = static_cast<MqttProbe*>(self);
                std::lock_guard<std::mutex> lock(p->mutex_);
                p->connack_ = rc;
                p->changed_.notify_all();
            });
        mosquitto_publish_v5_callback_set(
            m_, [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
                auto* p = static_cast<MqttProbe*>(self);
                std::lock_guard<std::mutex> lock(p->mutex_);
                p->acks_[mid] = reason;
                p->changed_.notify_all();
            });
        mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* self, int, int, const int*) {
            auto* p = static_cast<MqttProbe*>(self);
            std::lock_guard<std::mutex> lock(p->mutex_);
            ++p->subscribed_;
            p->changed_.notify_all();
        });
        mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* p = static_cast<MqttProbe*>(self);
            std::lock_guard<std::mutex> lock(p->mutex_);
            p->payloads_.emplace_back(static_cast<const char*>(m->payload),
                                      static_cast<size_t>(m->payloadlen));
            p->changed_.notify_all();
        });
        if (mosquitto_connect(m_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS) {
            mosquitto_loop_start(m_);
        }
    }
    ~MqttProbe() {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, true);
        mosquitto_destroy(m_);
    }
    // The CONNACK reason (0 accepted), or -1 when none came in time.
    int connack(int timeout_ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return connack_ >= 0; });
        return connack_;
    }
    bool subscribe(const std::string& topic) {
        int before;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            before = subscribed_;
        }
        mosquitto_subscribe(m_, nullptr, topic.c_str(), 1);
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return subscribed_ > before; });
    }
    // Publishes at QoS 1 and returns the broker's PUBACK reason (0 accepted, 0x87 not
    // authorised), or -1 when no acknowledgement came in time.
    int publish(const std::string& topic, const std::string& payload) {
        int mid = 0;
        if (mosquitto_publish_v5(m_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), 1, false, nullptr) != MOSQ_ERR_SUCCESS) {
            return -1;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return acks_.count(mid) > 0; });
        return acks_.count(mid) > 0 ? acks_[mid] : -1;
    }
    bool waitPayload(const std::string& payload, int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
            return std::find(payloads_.begin(), payloads_.end(), payload) != payloads_.end();
        });
    }
    std::vector<std::string> payloads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return payloads_;
    }

  private:
    mosquitto* m_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    int connack_ = -1;                   // guarded by mutex_
    int subscribed_ = 0;                 // guarded by mutex_
    std::map<int, int> acks_;            // guarded by mutex_: message id -> reason
    std::vector<std::string> payloads_;  // guarded by mutex_
};

const std::string kNonce(32, 'a');  // the shape of a client's per-attempt nonce

class BrokerSignalling : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Broker::available()) {
            GTEST_SKIP() << "mosquitto is not installed (scripts/deps.sh installs it)";
        }
        pppptest::useLoopbackEnvironment();
        PPPP_Initialize("");
        id_ = pppptest::uniqueId("BRK");
        deviceDiscoveryPort_ = pppptest::freePort();
        clientDiscoveryPort_ = pppptest::freePort();
        while (clientDiscoveryPort_ == deviceDiscoveryPort_) {
            clientDiscoveryPort_ = pppptest::freePort();
        }
        broker_ = std::make_unique<Broker>(std::vector<Broker::Account>{
            {"alice", "alice-pw", {upper(id_)}},
            {"bob", "bob-pw", {}},
            {"mallory", "mallory-pw", {}},
            {upper(id_), "device-pw", {}},
            {"EVILDEV1", "evil-pw", {}},
        });
        ASSERT_TRUE(broker_->running()) << "broker did not start; see " << broker_->dir();
        init_ = pppptest::encodeServers({broker_->endpoint()});
        credentials_ = broker_->dir() + "/credentials";
        useCredentials("alice", "alice-pw");
        watcher_ = std::make_unique<Watcher>(broker_->port());
        ASSERT_TRUE(watcher_->ready());
    }
    void TearDown() override {
        unsetenv("VANTOR_PPPP_CREDENTIALS");
        unsetenv("VANTOR_PPPP_DISCOVERY_PORT");
    }

    void useCredentials(const std::string& user, const std::string& password, mode_t mode = 0600,
                        const std::string& extra = {}) {
        pppptest::writeFile(
            credentials_,
            "# test account, on the broker's plain listener\ntls=off\nuser=" + user +
                "\npassword=" + password + "\ndevice." + id_ + "=device-pw\n" + extra,
            mode);
        setenv("VANTOR_PPPP_CREDENTIALS", credentials_.c_str(), 1);
    }

    // An echo device announced on the broker; it answers LAN discovery on a port the client
    // does not use, so only the broker can lead the client to it.
    std::unique_ptr<EchoDevice> startDevice(uint32_t acceptModes = 0) {
        // The device's port must be in place before the device is constructed, and the client's
        // port is restored only once the device is online.
        setDiscoveryPort(deviceDiscoveryPort_);
        auto d = std::make_unique<EchoDevice>(id_, acceptModes);
        // EXPECT is used since ASSERT needs a function that returns void; a failure is recorded
        // and the device is still returned.
        EXPECT_GE(d->handle(), 0);
        EXPECT_EQ(PPPP_Device_UseServers(d->handle(), init_.c_str()), 0);
        // Without this wait a connect could overtake the device's sign-in and fail as not online.
        EXPECT_TRUE(watcher_->waitLast(stateTopic(id_), "online", 10000));
        setDiscoveryPort(clientDiscoveryPort_);
        return d;
    }

    std::string id_;
    uint16_t deviceDiscoveryPort_ = 0;
    uint16_t clientDiscoveryPort_ = 0;
    // Declared before the watcher and so destroyed after it: the watcher goes away while its
    // broker still exists.
    std::unique_ptr<Broker> broker_;
    std::unique_ptr<Watcher> watcher_;
    // The encoded server list, handed to the device and the client alike so that they meet on the
    // same broker.
    std::string init_;
    std::string credentials_;
};

TEST_F(BrokerSignalling, ReachesADeviceTheLanCannotSee) {
    auto device = startDevice();
    int s = PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str());
    ASSERT_GE(s, 0);
    // Ten times the in-flight limit, so writes and reads have to alternate instead of everything
    // being queued at once.
    expectEcho(s, 10 * 1024 * 1024);
    st_PPPP_Session info{};
    EXPECT_EQ(PPPP_Check(s, &info), 0);
    EXPECT_EQ(info.mode, 0);  // a direct ICE pair
    // One message to the device shows that the connect did go through the broker.
    EXPECT_EQ(watcher_->count(inTopic(id_)), 1);
    EXPECT_EQ(PPPP_Close(s), 0);
}

TEST_F(BrokerSignalling, RelayedThroughTurnWhenNothingDirectIsAllowed) {
    if (!pppptest::TurnServer::available()) {
        GTEST_SKIP() << "coturn is not installed (scripts/deps.sh installs it)";
    }
    struct Case {
        const char* what;
        bool service;       // the credential service runs
        bool secretInFile;  // the client file still holds the relay secret (a transition)
    };
    const Case cases[] = {
        {"credential from the service", true, false},
        {"the service preferred to a secret still in the file", true, true},
        {"an old file's secret without a service", false, true},
    };
    auto device = startDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A relay of its own per case: a credential kept from the case before names another.
        pppptest::TurnServer turn(broker_->dir());
        ASSERT_TRUE(turn.running());
        std::unique_ptr<pppptest::CredentialService> service;
        if (c.service) {
            service = std::make_unique<pppptest::CredentialService>(*broker_,
                                                                    pppptest::TurnServer::kSecret);
            ASSERT_TRUE(service->ready());
        }
        useCredentials(
            "alice", "alice-pw", 0600,
            "turn=127.0.0.1:" + std::to_string(turn.port()) + "\n" +
                (c.secretInFile ? std::string("turn-secret=") + pppptest::TurnServer::kSecret + "\n"
                                : std::string()));
        const int asked = watcher_->count("p2p/v1/svc/turn/alice");
        setenv("VANTOR_PPPP_ICE_FORCE_RELAY", "1", 1);
        int s = PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str());
        unsetenv("VANTOR_PPPP_ICE_FORCE_RELAY");
        ASSERT_GE(s, 0);
        st_PPPP_Session info{};
        EXPECT_EQ(PPPP_Check(s, &info), 0);
        EXPECT_EQ(info.mode, 1);
        expectEcho(s, 10 * 1024 * 1024);
        EXPECT_EQ(PPPP_Close(s), 0);
        // The client asked the service once, whether a secret was at hand or not.
        EXPECT_EQ(watcher_->count("p2p/v1/svc/turn/alice"), asked + 1);
    }
}

TEST_F(BrokerSignalling, RefusedClientsAreToldWhyAndTheirOfferNeverReachesTheDevice) {
    auto device = startDevice();
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        bool offerMayPass;  // the broker lets the offer through; the device refuses it
        bool deviceOffline;
        int expected;
    };
    const Case cases[] = {
        // Its own code: no retry with these credentials can ever succeed.
        {"wrong password", "alice", "not-alice", false, false, ERROR_PPPP_SERVER_REFUSED_ACCOUNT},
        {"unknown account", "nobody", "x", false, false, ERROR_PPPP_SERVER_REFUSED_ACCOUNT},
        {"device not bound to the account", "bob", "bob-pw", false, false,
         ERROR_PPPP_DEVICE_NOT_ONLINE},
        {"device set offline", "alice", "alice-pw", true, true, ERROR_PPPP_DEVICE_NOT_ONLINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useCredentials(c.user, c.password);
        PPPP_Device_SetOnline(device->handle(), c.deviceOffline ? 0 : 1);
        ASSERT_TRUE(
            watcher_->waitLast(stateTopic(id_), c.deviceOffline ? "offline" : "online", 5000));
        int before = watcher_->count(inTopic(id_));
        EXPECT_EQ(PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str()), c.expected);
        if (!c.offerMayPass) {
            EXPECT_EQ(watcher_->count(inTopic(id_)), before);
        }
    }
    // The device never saw a session from any of them.
    EXPECT_EQ(PPPP_Device_Accept(device->handle(), 0, nullptr), ERROR_PPPP_TIME_OUT);
}

TEST_F(BrokerSignalling, NobodyAnswersForAnAbsentDevice) {
    // Bound to alice, but no device of this ID ever signed in: no presence, no answer.
    EXPECT_EQ(PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str()), ERROR_PPPP_DEVICE_NOT_ONLINE);
    // The account may publish to this device, so the offer does pass the broker, unlike those of
    // the refused accounts above.
    EXPECT_EQ(watcher_->count(inTopic(id_)), 1);
}

TEST_F(BrokerSignalling, PresenceTurnsOfflineWhenTheDeviceStopsOrDies) {
    {
        // The inner scope destroys this device before another process signs in under the same ID.
        auto device = startDevice();
        device->stop();
        EXPECT_TRUE(watcher_->waitLast(stateTopic(id_), "offline", 5000));
        EXPECT_EQ(PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str()),
                  ERROR_PPPP_DEVICE_NOT_ONLINE);
    }
    // A device process killed outright: the broker publishes its last will.
    setDiscoveryPort(deviceDiscoveryPort_);
    std::string out = broker_->dir() + "/device.out";
    // The child takes its discovery port and credentials from the environment, so both are set
    // before it is spawned.
    pid_t pid =
        pppptest::spawn({pppptest::binaryBeside("pppp_test_device"), id_, init_}, out.c_str());
    ASSERT_GT(pid, 0);
    // Kept in a variable and asserted only after the kill, because leaving the test here would
    // leave the child running.
    bool online = watcher_->waitLast(stateTopic(id_), "online", 10000);
    setDiscoveryPort(clientDiscoveryPort_);
    if (online) {
        int s = PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str());
        EXPECT_GE(s, 0);
        if (s >= 0) {
            PPPP_ForceClose(s);
        }
    }
    // SIGKILL cannot be caught, so the process gets no chance to announce its own end. waitpid
    // then collects it, so no zombie remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The first half already left "offline" as the last state. Without a proven "online" in
    // between, the next wait could be met by that old message.
    ASSERT_TRUE(online);
    EXPECT_TRUE(watcher_->waitLast(stateTopic(id_), "offline", 5000));
    EXPECT_EQ(PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str()), ERROR_PPPP_DEVICE_NOT_ONLINE);
}

TEST_F(BrokerSignalling, SleepingBatteryDeviceTakesTheQueuedOfferWhenItWakes) {
    setenv("VANTOR_PPPP_DISCOVERY_MS", "10000", 1);
    auto device = startDevice(PPPP_ACCEPT_BATTERY);
    PPPP_Device_SetOnline(device->handle(), 0);  // asleep: off the broker
    ASSERT_TRUE(watcher_->waitLast(stateTopic(id_), "offline", 5000));
    // The connect blocks until the device answers, so it runs on another thread while this one
    // wakes the device. If an ASSERT leaves early, the future's destructor waits for the connect
    // before the device is destroyed.
    auto connect = std::async(std::launch::async, [this] {
        return PPPP_ConnectByServer(id_.c_str(), 30, 0, init_.c_str());
    });
    // The offer is on the broker while the device sleeps; then it wakes.
    ASSERT_TRUE(watcher_->waitFor(inTopic(id_), "", 5000));
    // Waking it only after the offer was seen makes sure that the offer was published while the
    // device was away.
    PPPP_Device_SetOnline(device->handle(), 1);
    int s = connect.get();
    ASSERT_GE(s, 0);
    expectEcho(s);
    PPPP_Close(s);
}

TEST(BrokerClientIdRule, AnIdBelongsToOneAccount) {
    using vantor::pppp::broker::ClientIdAllowed;
    const std::vector<std::string> service = {"watcher"};
    struct Case {
        const char* clientId;
        const char* user;
        bool allowed;
    };
    const Case cases[] = {
        {"dev-LABDEV1", "LABDEV1", true},
        {"dev-LABDEV1", "mallory", false},  // a device's ID under another account
        {"dev-LABDEV1", "watcher", false},  // not even a service account's
        {"dev-LABDEV12", "LABDEV1", false},
        {"cli-alice-0123456789abcdef0123456789abcdef", "alice", true},
        {"cli-alice-0123456789abcdef0123456789abcdef", "bob", false},
        {"cli-bob-x-0123456789abcdef0123456789abcdef", "bob", false},  // account "bob-x"'s
        {"cli-bob-x-0123456789abcdef0123456789abcdef", "bob-x", true},
        {"cli-alice-0123456789ABCDEF0123456789ABCDEF", "alice", false},
        {"cli-alice-0123", "alice", false},
        {"cli-alice-", "alice", false},
        {"alice", "alice", false},  // no free IDs for ordinary accounts
        {"auto-1234", "watcher", true},
        {"", "watcher", false},
        {"dev-", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientIdAllowed(c.clientId, c.user, service), c.allowed)
            << c.clientId << " as " << c.user;
    }
    EXPECT_EQ(vantor::pppp::broker::SplitAccountList(" watcher, ,ops ,"),
              (std::vector<std::string>{"watcher", "ops"}));
}

TEST_F(BrokerSignalling, AnotherAccountCannotTakeOverADevicesClientId) {
    auto device = startDevice();
    const std::string deviceClientId = "dev-" + upper(id_);
    // With its own valid password, mallory presents the device's client ID: refused at sign-in,
    // before the broker would disconnect the device.
    {
        MqttProbe takeover(broker_->port(), deviceClientId, "mallory", "mallory-pw");
        EXPECT_EQ(takeover.connack(), 0x87);  // not authorised
    }
    {
        MqttProbe wrongName(broker_->port(), "cli-alice-" + kNonce, "mallory", "mallory-pw");
        EXPECT_EQ(wrongName.connack(), 0x87);
    }
    // The device never left: its presence did not flap and alice still reaches it.
    EXPECT_EQ(watcher_->last(stateTopic(id_)), "online");
    int s = PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str());
    ASSERT_GE(s, 0);
    expectEcho(s);
    PPPP_Close(s);
    EXPECT_EQ(watcher_->count(stateTopic(id_)), 1) << "presence changed during the attempts";
}

TEST_F(BrokerSignalling, AnotherAccountCannotDrainASleepingDevicesQueue) {
    setenv("VANTOR_PPPP_DISCOVERY_MS", "10000", 1);
    auto device = startDevice(PPPP_ACCEPT_BATTERY);
    PPPP_Device_SetOnline(device->handle(), 0);
    ASSERT_TRUE(watcher_->waitLast(stateTopic(id_), "offline", 5000));
    auto connect = std::async(std::launch::async, [this] {
        return PPPP_ConnectByServer(id_.c_str(), 30, 0, init_.c_str());
    });
    ASSERT_TRUE(watcher_->waitFor(inTopic(id_), "", 5000));
    // A clean start under the sleeping device's ID would wipe its queued offer.
    {
        MqttProbe drain(broker_->port(), "dev-" + upper(id_), "mallory", "mallory-pw", true);
        EXPECT_EQ(drain.connack(), 0x87);
    }
    PPPP_Device_SetOnline(device->handle(), 1);
    int s = connect.get();
    ASSERT_GE(s, 0) << "the queued offer was lost";
    expectEcho(s);
    PPPP_Close(s);
}

TEST_F(BrokerSignalling, OnlyADeviceBoundToTheAccountMayAnswerIt) {
    const std::string answers = "p2p/v1/cli/alice/" + kNonce;
    MqttProbe alice(broker_->port(), "cli-alice-" + kNonce, "alice", "alice-pw");
    ASSERT_EQ(alice.connack(), 0);
    ASSERT_TRUE(alice.subscribe(answers));
    MqttProbe evil(broker_->port(), "dev-EVILDEV1", "EVILDEV1", "evil-pw");
    ASSERT_EQ(evil.connack(), 0);
    EXPECT_EQ(evil.publish(answers, "forged answer"), 0x87);
    MqttProbe bound(broker_->port(), "dev-" + upper(id_), upper(id_), "device-pw");
    ASSERT_EQ(bound.connack(), 0);
    EXPECT_EQ(bound.publish(answers, "real answer"), 0);
    ASSERT_TRUE(alice.waitPayload("real answer", 5000));
    EXPECT_EQ(alice.payloads(), std::vector<std::string>{"real answer"});
}

// A device pinned with a certificate other than the one that answers (what a broker that
// answers for the device with its own certificate looks like to the client) is refused with
// its own code, before any ICE check; without the pin the same device connects.
TEST_F(BrokerSignalling, AnAnswerWithAnotherCertificateThanThePinnedOneIsRefused) {
    auto device = startDevice();
    const std::string other(64, 'e');
    ASSERT_EQ(PPPP_PinDeviceFingerprint(id_.c_str(), other.c_str()), 0);
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str()),
              ERROR_PPPP_DEVICE_IDENTITY_MISMATCH);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(3));
    EXPECT_EQ(PPPP_PinDeviceFingerprint(id_.c_str(), "not hex"), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_PinDeviceFingerprint("-bad", other.c_str()), ERROR_PPPP_INVALID_PREFIX);
    ASSERT_EQ(PPPP_PinDeviceFingerprint(id_.c_str(), nullptr), 0);  // forgotten
    int s = PPPP_ConnectByServer(id_.c_str(), 1, 0, init_.c_str());
    ASSERT_GE(s, 0);
    expectEcho(s);
    EXPECT_EQ(PPPP_Close(s), 0);
}

// A file that does not say tls=off reaches the broker over TLS and trusts what its ca= names or,
// without one, the system's CA store: a broker under a self-signed certificate is then refused
// at once, by name, and is never sent the password in the clear. Run as the lab's client in a
// process of its own, for its trace and its own view of the CA store's environment.
TEST_F(BrokerSignalling, TheBrokerIsReachedOverTlsUnlessTheFileSaysPlain) {
    auto device = startDevice();
    const std::string client = pppptest::binaryBeside("pppp_lab_client");
    ASSERT_TRUE(pppptest::programExists(client.c_str()));
    const std::string tlsInit = pppptest::encodeServers({broker_->tlsEndpoint()});
    const std::string file = broker_->dir() + "/tls-credentials", out = broker_->dir() + "/tls.out";
    const std::string account = "user=alice\npassword=alice-pw\n";
    struct Case {
        const char* what;
        std::string credentials;
        const char* certFile;  // SSL_CERT_FILE: the system store's place (null: the real one)
        std::string init;
        const char* expect;  // pppp_lab_client's expected result
        const char* traced;  // a line the trace must hold (null: none)
    };
    const Case cases[] = {
        {"no ca=: the system store, which lacks the broker's issuer", account, nullptr, tlsInit,
         "-10", "TLS refused"},
        {"ca= naming the broker's certificate", account + "ca=" + broker_->certificate() + "\n",
         nullptr, tlsInit, "ok", nullptr},
        {"no ca=, the broker's certificate in the system store", account,
         broker_->certificate().c_str(), tlsInit, "ok", nullptr},
        {"no ca= against a plain listener: no sign-in in the clear", account, nullptr, init_, "-10",
         nullptr},
        {"tls=off against the plain listener", account + "tls=off\n", nullptr, init_, "ok",
         nullptr},
        {"tls= neither on nor off: the file is refused", account + "tls=no\n", nullptr, init_, "-6",
         "tls must be on or off"},
    };
    const int before = watcher_->count(inTopic(id_));
    int offers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pppptest::writeFile(file, c.credentials);
        setenv("VANTOR_PPPP_CREDENTIALS", file.c_str(), 1);
        setenv("VANTOR_DEBUG", "1", 1);
        if (c.certFile != nullptr) {
            setenv("SSL_CERT_FILE", c.certFile, 1);
        }
        unlink(out.c_str());
        auto begun = std::chrono::steady_clock::now();
        pid_t pid = pppptest::spawn({client, id_, c.init, "1024", c.expect}, out.c_str());
        unsetenv("SSL_CERT_FILE");
        unsetenv("VANTOR_DEBUG");
        setenv("VANTOR_PPPP_CREDENTIALS", credentials_.c_str(), 1);
        int status = -1;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const auto took = std::chrono::steady_clock::now() - begun;
        std::ifstream f(out);
        std::string trace((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << trace;
        if (std::string(c.expect) == "ok") {
            ++offers;
        }
        if (c.traced != nullptr) {
            EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
        }
        if (std::string(c.traced != nullptr ? c.traced : "") == "TLS refused") {
            EXPECT_NE(trace.find("broker 127.0.0.1"), std::string::npos) << trace;
            EXPECT_LT(took, std::chrono::seconds(3));  // refused, not waited out
        }
    }
    // Only the connects that signed in reached the device; the refused ones sent nothing.
    EXPECT_EQ(watcher_->count(inTopic(id_)) - before, offers);
}

TEST_F(BrokerSignalling, NoBrokerReachableIsNoPath) {
    // A free port has no listener, so the connection is refused. The credentials are valid, which
    // leaves the unreachable broker as the cause, and the error differs from that of an absent
    // device.
    std::string closed =
        pppptest::encodeServers({"127.0.0.1:" + std::to_string(pppptest::freePort())});
    EXPECT_EQ(PPPP_ConnectByServer(id_.c_str(), 1, 0, closed.c_str()),
              ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE);
}

// Without a usable credentials file the servers are never contacted: the connect is the LAN
// connect it always was, and a device cannot announce itself.
TEST(BrokerWithoutCredentials, ServersAreNeverContacted) {
    pppptest::useLoopbackEnvironment();
    PPPP_Initialize("");
    // Stands in for the server. It never accepts; it only has to show whether somebody connected.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    // The port was bound as 0, so the kernel chose one; it is read back here for the server list.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::string init = pppptest::encodeServers({"127.0.0.1:" + std::to_string(ntohs(a.sin_port))});

    char dir[] = "/tmp/vantor-cred-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why dir is a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string loose = std::string(dir) + "/credentials";
    pppptest::writeFile(loose, "user=alice\npassword=x\n", 0644);
    struct Case {
        const char* what;
        const char* credentials;  // null: variable unset
    };
    const Case cases[] = {{"no credentials file named", nullptr},
                          {"credentials file readable by others", loose.c_str()},
                          {"credentials file missing", "/nonexistent/vantor-credentials"}};
    std::string id = pppptest::uniqueId("NOCRED");
    EchoDevice device(id);
    ASSERT_GE(device.handle(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.credentials == nullptr) {
            unsetenv("VANTOR_PPPP_CREDENTIALS");
        } else {
            setenv("VANTOR_PPPP_CREDENTIALS", c.credentials, 1);
        }
        // The device is on the LAN, so this succeeds without any server.
        int s = PPPP_ConnectByServer(id.c_str(), 1, 0, init.c_str());
        EXPECT_GE(s, 0);
        if (s >= 0) {
            PPPP_Close(s);
        }
        EXPECT_EQ(PPPP_ConnectByServer("NOBODY-HERE", 1, 0, init.c_str()),
                  ERROR_PPPP_DEVICE_NOT_ONLINE);
        EXPECT_EQ(PPPP_Device_UseServers(device.handle(), init.c_str()),
                  ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE);
        // A completed handshake stays in the backlog until it is accepted, so a zero time-out is
        // enough to notice any contact made by the calls above.
        struct pollfd p = {listener, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "a server was contacted";
    }
    unsetenv("VANTOR_PPPP_CREDENTIALS");
    close(listener);
    // rmdir removes only an empty directory, so the file has to go first.
    unlink(loose.c_str());
    rmdir(dir);
}

}  // namespace
