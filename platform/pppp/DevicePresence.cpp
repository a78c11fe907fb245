#include "DevicePresence.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include <system_error>

#include "SignalMessage.h"
#include "Trace.h"
#include "TransportConfig.h"
#include "platform/sync/LockGuard.h"

namespace vantor::pppp {
namespace {

// The device's own IPv4 addresses, loopback last, as session candidates.
std::vector<sockaddr_in> localCandidates(uint16_t port) {
    // Loopback addresses are collected apart and appended last, so the cut to kMaxCandidates drops
    // them first. With a limit of 4, three outside addresses and two loopback ones would leave
    // three and one.
    std::vector<sockaddr_in> out, loop;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (struct ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
            !(i->ifa_flags & IFF_UP)) {
            continue;
        }
        sockaddr_in a = *reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        a.sin_port = htons(port);
        ((i->ifa_flags & IFF_LOOPBACK) ? loop : out).push_back(a);
    }
    freeifaddrs(list);
    out.insert(out.end(), loop.begin(), loop.end());
    if (out.size() > SignalMessage::kMaxCandidates) {
        out.resize(SignalMessage::kMaxCandidates);
    }
    return out;
}

// Answers go only to a client answer topic: "p2p/v1/cli/USER/NONCE", no wildcards.
bool answerTopicValid(const std::string& t) {
    // The topic comes from the message, so its form is checked before the device publishes to it.
    // For p2p/v1/cli/u7/n1 the rest is u7/n1 with its slash at 2: both parts have text and no
    // second slash follows. A rest of u7/ fails because 3 is not below its size of 3, and /n1
    // fails because its slash is at 0.
    const std::string prefix = "p2p/v1/cli/";
    if (t.compare(0, prefix.size(), prefix) != 0 || t.size() > 200) {
        return false;
    }
    std::string rest = t.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= rest.size()) {
        return false;
    }
    return rest.find('/', slash + 1) == std::string::npos &&
           rest.find_first_of("+#") == std::string::npos;
}

}  // namespace

DevicePresence::DevicePresence(Params params)
    : params_(std::move(params)), topicId_(topicId(params_.deviceId.c_str())) {}

DevicePresence::~DevicePresence() {
    stop();
}

bool DevicePresence::start() {
    if (!Credentials::load(&credentials_) ||
        !credentials_.forDevice(params_.deviceId.c_str(), &user_, &password_)) {
        Trace("device %s: no broker credentials; LAN only", params_.deviceId.c_str());
        return false;
    }
    wake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    stopFd_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_.valid() || !stopFd_.valid()) {
        return false;
    }
    MqttLink::Handler h;
    h.connected = [this](int reason) { onConnected(reason); };
    h.message = [this](const MqttLink::Message& m) { onMessage(m); };
    h.disconnected = [this](bool lost) {
        if (lost) {
            vantor::LockGuard lock(mutex_);
            linked_ = false;
            lost_ = true;
            changed_.notify_all();
        }
    };
    link_ = std::make_unique<MqttLink>(std::move(h));
    connector_ = std::thread([this] { connectLoop(); });
    return true;
}

void DevicePresence::connectLoop() {
    size_t next = 0;
    int refusedInRow = 0;  // probes the brokers' hosts answered with a refusal, in a row
    thread_local std::minstd_rand rng{std::random_device{}()};
    while (true) {
        bool lost = false, signInRefused = false;
        {
            vantor::LockGuard lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || (!linked_ && online_); });
            if (stopped_) {
                return;
            }
            lost = lost_;
            lost_ = false;
            signInRefused = refused_;
            refused_ = false;
        }
        if (lost) {
            // The library gave the broken link up; reconnecting is ours, with probes bounded
            // by kBrokerConnectMs, so a device is back within about a retry of its uplink.
            // Jittered first, so that the devices a broker restart cut return spread out.
            link_->stop();
            struct pollfd p = {wake_.get(), POLLIN, 0};
            // A broker that refused the sign-in is asked again only after kRefusedRetryMs.
            const int lo = signInRefused ? kRefusedRetryMs / 2 : 0;
            const int hi = signInRefused ? kRefusedRetryMs : MqttLink::kReconnectJitterMs;
            if (::poll(&p, 1, std::uniform_int_distribution<int>(lo, hi)(rng)) > 0) {
                continue;  // stopping (the loop's wait returns at once)
            }
        }
        const ServerList::Server& server = params_.servers[next % params_.servers.size()];
        ++next;
        MqttLink::Options o;
        o.host = server.host;
        o.port = server.port;
        o.clientId = "dev-" + topicId_;
        o.user = user_;
        o.password = password_;
        o.caFile = credentials_.caFile;
        o.tls = credentials_.tls;
        o.cleanStart = !params_.persistentSession;
        o.sessionExpiry_s = params_.persistentSession ? kSleepSessionExpiry_s : 0;
        o.willTopic = MqttLink::stateTopic(topicId_);
        o.willPayload = "offline";
        o.keepAlive_s = kKeepAlive_s;
        o.ownerReconnects = true;
        bool refused = false;
        if (link_->start(o, kBrokerConnectMs, wake_.get(), &refused)) {
            refusedInRow = 0;
            vantor::LockGuard lock(mutex_);
            linked_ = true;
            continue;
        }
        // Jittered (half to one and a half of the wait), so devices that all lost the same
        // broker do not come back in step. A probe nobody answered (this device's uplink or
        // path is down: the broker sees none of it) is repeated after kRetryMs, so the device
        // is back soon after its uplink; brokers that answer with a refusal (restarting) are
        // asked less and less often, doubling to kMaxRetryMs once every server refused.
        refusedInRow = refused ? refusedInRow + 1 : 0;
        const int rounds = refusedInRow / static_cast<int>(params_.servers.size());
        const int wait = std::min(kMaxRetryMs, kRetryMs << std::min(rounds, 3));
        struct pollfd p = {wake_.get(), POLLIN, 0};
        int r = ::poll(&p, 1, std::uniform_int_distribution<int>(wait / 2, wait * 3 / 2)(rng));
        if (r > 0) {
            uint64_t v = 0;
            ssize_t n = ::read(wake_.get(), &v, sizeof v);
            (void)n;
        }
    }
}

void DevicePresence::onConnected(int reason) {
    if (reason != 0) {
        Trace("device %s: broker refused the sign-in (reason %d)", params_.deviceId.c_str(),
              reason);
        vantor::LockGuard lock(mutex_);
        refused_ = true;
        return;
    }
    link_->subscribe(MqttLink::inTopic(topicId_), 1);
    publishState();
}

void DevicePresence::publishState() {
    bool online;
    {
        vantor::LockGuard lock(mutex_);
        // The state is read afresh rather than passed in, so a sign-in that completes while the
        // device is offline or stopping publishes offline. The lock is released before the link is
        // called.
        online = online_ && !stopped_;
    }
    link_->publish(MqttLink::stateTopic(topicId_), online ? "online" : "offline", 1, true);
}

void DevicePresence::onMessage(const MqttLink::Message& m) {
    if (m.topic != MqttLink::inTopic(topicId_)) {
        return;
    }
    SignalMessage offer;
    if (!SignalMessage::decode(reinterpret_cast<const uint8_t*>(m.payload.data()), m.payload.size(),
                               &offer) ||
        offer.kind != SignalMessage::Kind::kOffer ||
        !sameDeviceId(offer.deviceId, params_.deviceId.c_str()) ||
        !answerTopicValid(m.responseTopic) || m.correlation != offer.nonce) {
        Trace("device %s: malformed offer dropped", params_.deviceId.c_str());
        return;
    }
    // At once, before any gathering: the client learns that this device is really there, so
    // that it need not wait out its window when presence still says "online" for a device
    // whose link died silently.
    SignalMessage ack;
    ack.kind = SignalMessage::Kind::kAck;
    ack.nonce = offer.nonce;
    std::memcpy(ack.deviceId, offer.deviceId, sizeof ack.deviceId);
    link_->publish(m.responseTopic, ack.encode(), 1, false, {}, offer.nonce, kAnswerExpiry_s);
    SignalMessage answer;
    answer.kind = SignalMessage::Kind::kAnswer;
    answer.nonce = offer.nonce;
    std::memcpy(answer.deviceId, offer.deviceId, sizeof answer.deviceId);
    answer.status = params_.statusFor(offer.lanSearch);
    if (answer.status == kHelloAccepted && offer.wantsIce()) {
        vantor::LockGuard lock(mutex_);
        if (!stopped_ && iceWorkers_ < kMaxIceWorkers) {
            try {
                std::thread([this, offer, topic = m.responseTopic] {
                    answerWithIce(offer, topic);
                }).detach();
                ++iceWorkers_;
                return;
            } catch (const std::system_error&) {
            }
        }
        answer.status = kHelloBusy;
    }
    if (answer.status == kHelloAccepted) {
        answer.candidates = localCandidates(params_.sessionPort);
    }
    link_->publish(m.responseTopic, answer.encode(), 1, false, {}, offer.nonce, kAnswerExpiry_s);
    Trace("device %s: answered offer %s with status %u", params_.deviceId.c_str(),
          offer.nonce.c_str(), answer.status);
}

// Gathers, answers with the device's ICE data and hands the connected stream to the device.
// Runs on its own thread so a slow relay never holds up the broker connection.
void DevicePresence::answerWithIce(SignalMessage offer, std::string responseTopic) {
    IceBridge::Config c;
    c.localAddresses = TransportConfig::iceAddresses();
    c.forceRelay = TransportConfig::iceForceRelay();
    c.peerFingerprint = offer.fingerprint;
    c.stunServers = offer.stunServers;
    if (!offer.turnHost.empty()) {
        c.turnHost = offer.turnHost;
        c.turnPort = offer.turnPort;
        c.turnUser = offer.turnUser;
        c.turnPassword = offer.turnPassword;
        c.turnTcpHost = offer.turnTcpHost;
        c.turnTcpPort = offer.turnTcpPort;
        c.turnTlsHost = offer.turnTlsHost;
        c.turnTlsPort = offer.turnTlsPort;
        c.turnAlternates = offer.turnAlternates;
    }
    SignalMessage answer;
    answer.kind = SignalMessage::Kind::kAnswer;
    answer.nonce = offer.nonce;
    std::memcpy(answer.deviceId, offer.deviceId, sizeof answer.deviceId);
    answer.status = kHelloRefused;
    auto bridge = IceBridge::start(c);
    IceBridge::Description local, remote;
    remote.ufrag = offer.iceUfrag;
    remote.pwd = offer.icePwd;
    remote.fingerprint = offer.fingerprint;
    remote.candidates = offer.iceCandidates;
    if (bridge != nullptr && bridge->localDescription(kGatherMs, stopFd_.get(), &local) &&
        bridge->setRemote(remote)) {
        answer.status = kHelloAccepted;
        answer.iceUfrag = local.ufrag;
        answer.icePwd = local.pwd;
        answer.iceCandidates = local.candidates;
        answer.fingerprint = local.fingerprint;
    }
    link_->publish(responseTopic, answer.encode(), 1, false, {}, offer.nonce, kAnswerExpiry_s);
    Trace("device %s: answered offer %s over ICE with status %u", params_.deviceId.c_str(),
          offer.nonce.c_str(), answer.status);
    if (answer.status == kHelloAccepted) {
        IceBridge::Path path;
        int error = 0;
        int fd = bridge->waitConnected(kIceConnectMs, stopFd_.get(), -1, &path, &error);
        if (fd >= 0) {
            params_.adopt(fd, path);
        } else {
            bridge->abandon();
            Trace("device %s: ICE session for offer %s failed (%d)", params_.deviceId.c_str(),
                  offer.nonce.c_str(), error);
        }
    }
    if (bridge != nullptr && answer.status != kHelloAccepted) {
        bridge->abandon();
    }
    vantor::LockGuard lock(mutex_);
    --iceWorkers_;
    changed_.notify_all();
}

void DevicePresence::setOnline(bool online) {
    bool sleep = false;
    {
        vantor::LockGuard lock(mutex_);
        if (stopped_ || online_ == online) {
            return;
        }
        online_ = online;
        sleep = !online && params_.persistentSession && linked_;
        if (sleep) {
            linked_ = false;
        }
        changed_.notify_all();
    }
    if (link_ == nullptr) {
        return;
    }
    // Goes out before link_->stop(), while there is still a link to carry it; online_ already
    // holds the new value.
    publishState();
    if (sleep) {
        link_->stop(true);  // the broker keeps the session and queues offers for the wake-up
    }
}

void DevicePresence::stop() {
    {
        vantor::LockGuard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        changed_.notify_all();
    }
    uint64_t one = 1;
    for (const UniqueFd* fd : {&wake_, &stopFd_}) {
        if (fd->valid()) {
            ssize_t r = ::write(fd->get(), &one, sizeof one);
            (void)r;
        }
    }
    // Joined before the link stops, so connectLoop() cannot start the link again afterwards.
    if (connector_.joinable()) {
        connector_.join();
    }
    {
        // ICE workers use the link and the device: they end (woken by stopFd_) before either.
        vantor::LockGuard lock(mutex_);
        changed_.wait(lock, [this] { return iceWorkers_ == 0; });
    }
    if (link_ != nullptr) {
        link_->stop(true);
    }
}

}  // namespace vantor::pppp
