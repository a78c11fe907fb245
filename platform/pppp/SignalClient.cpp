/*
 * Finds a device through an MQTT broker: signs in, obtains a relay credential if one is needed,
 * publishes an offer and turns the device's answer into addresses to connect to or an ICE bridge
 * to carry the session. The link's handlers only record what came into a shared inbox, under its
 * mutex, and poke an eventfd; the calling thread sleeps on that eventfd and decides everything in
 * one loop. The order is fixed: sign-in, credential, offer, answer, since the offer carries the
 * relay and its credential. Relay credentials and the ids of acknowledging devices are kept
 * process-wide, so later attempts are quicker.
 */
#include "SignalClient.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <set>

#include "Connector.h"
#include "Credentials.h"
#include "DevicePins.h"
#include "MqttLink.h"
#include "PPPP_API.h"
#include "SignalMessage.h"
#include "Trace.h"
#include "TransportConfig.h"
#include "TurnGrant.h"
#include "UniqueFd.h"
#include "platform/sync/LockGuard.h"

namespace vantor::pppp {
namespace {

using Clock = std::chrono::steady_clock;

// Returns 32 hex digits, eight from each of four 32-bit draws. Digits come out lowest first, so a
// draw of 0x1234abcd adds "dcba4321"; the order does not matter, because the text is only compared
// for equality and used in topic names and the client id.
std::string randomNonce() {
    static const char kHex[] = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        for (int j = 0; j < 8; ++j, v >>= 4) {
            out.push_back(kHex[v & 15]);
        }
    }
    return out;
}

// CONNACK reasons that say this account may not sign in, whatever the device does: "bad user
// name or password", "not authorised", "client identifier not valid", "bad authentication
// method". 0x84 (protocol version) is here too: a broker that cannot speak MQTT 5 never will.
bool accountRefused(int reason) {
    // Reasons outside this list are taken as trouble with the broker, not with the account: 0x88
    // (server unavailable), for example, gives false, and offer() then reports that no server is
    // available.
    switch (reason) {
        case 0x84:
        case 0x85:
        case 0x86:
        case 0x87:
        case 0x8C:
            return true;
        default:
            return false;
    }
}

// What the network thread learned, for the waiting caller.
struct Inbox {
    // Guards every field below except event, whose descriptor is not changed after construction.
    // The numeric fields start at -1 because 0 is a real result there, meaning success.
    vantor::CriticalLock mutex;
    int connack = -1;   // -1 none yet
    bool lost = false;  // the broker connection broke (before connack: the sign-in failed)
    int offerMid = -1;
    int offerReason = -1;
    bool offline = false;
    bool answered = false;
    bool acked = false;  // the device acknowledged the offer
    SignalMessage answer;
    int grantMid = -1;
    int grantReason = -1;
    bool granted = false;  // an answer of the credential service came (it may be a refusal)
    TurnGrant grant;
    UniqueFd event{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};

    // Adds one to the eventfd's counter. Several pokes before a wait merge into one wake-up, which
    // is enough because the waiter looks at the whole inbox again. The result can be ignored: a
    // full counter refuses the write, but is readable already.
    void poke() {
        uint64_t one = 1;
        ssize_t r = ::write(event.get(), &one, sizeof one);
        (void)r;
    }
};

// Milliseconds left in a form poll() can take: 0 once the deadline has passed, never negative,
// since poll() would take that as waiting without end. The cap of 60000 means that a wait can end
// before a distant deadline, so callers check the clock again.
int msLeft(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(ms.count(), 0, 60000));
}

enum class Woken { kPoked, kDeadline, kCancelled };

// Waits until the inbox is poked, the cancel fd fires or the deadline passes.
Woken waitInbox(Inbox& in, int cancelFd, int breakFd, Clock::time_point deadline) {
    // Loops only when a signal interrupts poll(); the time-out is worked out anew each time, so
    // signals do not lengthen the wait.
    while (true) {
        // Negative descriptors are ignored by poll().
        struct pollfd p[3] = {
            {in.event.get(), POLLIN, 0}, {cancelFd, POLLIN, 0}, {breakFd, POLLIN, 0}};
        int r = ::poll(p, 3, msLeft(deadline));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // Checked before the inbox, so a cancel wins when both are ready. Either descriptor gives
        // the same result.
        if ((p[1].revents | p[2].revents) & POLLIN) {
            return Woken::kCancelled;
        }
        if (r <= 0) {
            return Woken::kDeadline;
        }
        // Reading sets the counter back to zero; without this the next poll() would return at once
        // for a poke already dealt with.
        uint64_t v = 0;
        ssize_t n = ::read(in.event.get(), &v, sizeof v);
        (void)n;
        return Woken::kPoked;
    }
}

// The last relay credential the service gave, per account and relay: reused by the connects
// that follow while at least half of its lifetime is left, so a client that opens many
// sessions asks once per half lifetime, and every session starts with a credential that
// outlives its first allocation by a wide margin.
struct GrantCache {
    vantor::CriticalLock mutex;
    std::string key;         // guarded by mutex
    TurnGrant grant;         // guarded by mutex
    int64_t reuseUntil = 0;  // guarded by mutex; Unix seconds
};
// One slot for the whole process: keeping a credential for another account or relay replaces the
// one before.
GrantCache& grantCache() {
    static GrantCache* cache = new GrantCache;  // never destroyed: connects may outlive main
    return *cache;
}

// The relay's host and port are part of the key, so a credential is not offered to a different
// relay after the credentials file changes.
std::string grantKey(const Credentials& cred) {
    return cred.user + "@" + cred.turnHost + ":" + std::to_string(cred.turnPort);
}

// Copies the credential out under the lock and leaves out untouched on a miss. An unused cache
// misses because its reuseUntil is 0.
bool cachedGrant(const Credentials& cred, TurnGrant* out) {
    GrantCache& c = grantCache();
    vantor::LockGuard lock(c.mutex);
    if (c.key != grantKey(cred) || static_cast<int64_t>(::time(nullptr)) >= c.reuseUntil) {
        return false;
    }
    *out = c.grant;
    return true;
}

// Allows reuse until the middle of the remaining lifetime: with now 1000 and expires 4600, until
// 2800. A credential that has already expired gets a time no later than now, so cachedGrant()
// never returns it.
void keepGrant(const Credentials& cred, const TurnGrant& grant) {
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    GrantCache& c = grantCache();
    vantor::LockGuard lock(c.mutex);
    c.key = grantKey(cred);
    c.grant = grant;
    c.reuseUntil = now + (grant.expires - now) / 2;
}

// Sets the relay's account and all its endpoints together. offer() later reads an empty turnHost
// in the config as "no relay", so this must run only once a credential is at hand.
void useRelay(const Credentials& cred, const std::string& user, const std::string& password,
              IceBridge::Config* config) {
    config->turnUser = user;
    config->turnPassword = password;
    config->turnHost = cred.turnHost;
    config->turnPort = cred.turnPort;
    config->turnTcpHost = cred.turnTcpHost;
    config->turnTcpPort = cred.turnTcpPort;
    config->turnTlsHost = cred.turnTlsHost;
    config->turnTlsPort = cred.turnTlsPort;
    config->turnAlternates = cred.turnAlternates;
}

// Devices seen acknowledging an offer. Only for them does a missing acknowledgement mean the
// device is gone: a device of an older version never acknowledges and gets the whole window.
struct AckingDevices {
    vantor::CriticalLock mutex;
    std::set<std::string> ids;  // guarded by mutex; bounded by kMaxAckingDevices
};
constexpr size_t kMaxAckingDevices = 4096;
AckingDevices& ackingDevices() {
    static AckingDevices* a = new AckingDevices;  // never destroyed: connects may outlive main
    return *a;
}
bool knownToAck(const std::string& id) {
    AckingDevices& a = ackingDevices();
    vantor::LockGuard lock(a.mutex);
    return a.ids.count(id) > 0;
}
// Once the set is full, new ids are dropped and nothing is evicted. Such a device merely keeps the
// longer wait, as if it had never acknowledged.
void rememberAck(const std::string& id) {
    AckingDevices& a = ackingDevices();
    vantor::LockGuard lock(a.mutex);
    if (a.ids.size() < kMaxAckingDevices) {
        a.ids.insert(id);
    }
}

}  // namespace

bool SignalClient::wanted() {
    Credentials cred;
    return Credentials::load(&cred) && !cred.user.empty();
}

// Returns 0 when candidates or *ice lets the caller go on, kCancelled when either descriptor
// fired, else an error code. It blocks for the length of the attempt, and *ice is set only when
// the bridge accepted the device's description.
int SignalClient::offer(const std::vector<ServerList::Server>& servers, const char* deviceId,
                        uint8_t lanSearch, int window_ms, int cancelFd, int breakFd,
                        std::vector<sockaddr_in>* candidates, std::shared_ptr<IceBridge>* ice) {
    Credentials cred;
    if (servers.empty() || !Credentials::load(&cred) || cred.user.empty()) {
        Trace("signalling to %s: no servers or no credentials", deviceId);
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }
    // Broker connection, credential, ICE gathering and answer all draw on this one deadline; a
    // slow step leaves less for those after it.
    const auto begun = Clock::now();
    const auto deadline = begun + std::chrono::milliseconds(window_ms);
    auto elapsed = [begun] {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun).count());
    };
    // The nonce ties the attempt together: it is part of both answer topics and of the client id,
    // and messages that do not carry it back are ignored. Attempts running side by side under one
    // account therefore do not take each other's answers.
    const std::string id = topicId(deviceId);
    const std::string nonce = randomNonce();
    const std::string answerTopic = MqttLink::answerTopic(cred.user, nonce);
    const std::string stateTopic = MqttLink::stateTopic(id);
    const bool battery = Connector::isBatteryMode(lanSearch);

    Inbox in;
    if (!in.event.valid()) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }

    // ICE gathers while the broker is reached, with the relay when a credential for it is at
    // hand; otherwise it starts once the credential service has answered (or not, in
    // kCredentialWaitMs or a third of the window: then without the relay). Any way out but an ICE
    // answer drops the bridge.
    IceBridge::Config iceConfig;
    // The offering side takes ICE's controlling role, the one that makes the final choice of
    // candidate pair.
    iceConfig.controlling = true;
    iceConfig.localAddresses = TransportConfig::iceAddresses();
    iceConfig.forceRelay = TransportConfig::iceForceRelay();
    // The relay host serves as STUN server too, which needs no credential, so the public address
    // can still be learned when no relay credential is obtained.
    if (!cred.turnHost.empty()) {
        iceConfig.stunServers = {{cred.turnHost, cred.turnPort}};
        iceConfig.stunServers.insert(iceConfig.stunServers.end(), cred.turnAlternates.begin(),
                                     cred.turnAlternates.end());
    }
    // True while the credential is still to be settled. It holds back both the bridge and the
    // offer, and is cleared exactly once, by an answer, a refusal or the time-out.
    bool needGrant = false;
    if (!cred.turnHost.empty()) {
        TurnGrant cached;
        if (cachedGrant(cred, &cached)) {
            useRelay(cred, cached.user, cached.password, &iceConfig);
        } else {
            needGrant = true;
        }
    }
    std::shared_ptr<IceBridge> bridge;
    if (!needGrant) {
        bridge = IceBridge::start(iceConfig);
    }
    const std::string grantTopic = TurnGrant::answerTopic(cred.user, nonce);
    bool grantAsked = false;
    Clock::time_point grantDeadline = deadline;
    // In battery mode neither a missing acknowledgement nor an "offline" state ends the attempt;
    // the device gets the whole window.
    const bool expectAck = !battery && knownToAck(id);
    bool ackNoted = false;
    Clock::time_point ackDeadline = deadline;
    // Holds a reference to the pointer, not a copy, so it also covers a bridge started later in
    // the loop. Moving the bridge to the caller leaves the pointer null, and then nothing is
    // abandoned.
    struct DropBridge {
        std::shared_ptr<IceBridge>& b;
        ~DropBridge() {
            if (b != nullptr) {
                b->abandon();
            }
        }
    } dropBridge{bridge};
    // The handlers capture the inbox, topics and nonce by reference. The link is declared after
    // all of these and is thus destroyed before them; keep that order.
    MqttLink::Handler h;
    h.connected = [&in](int reason) {
        vantor::LockGuard lock(in.mutex);
        // Only the first sign-in result counts; a later one does not overwrite it.
        if (in.connack < 0) {
            in.connack = reason;
        }
        in.poke();
    };
    h.disconnected = [&in](bool lost) {
        vantor::LockGuard lock(in.mutex);
        // Once set, lost stays set, even if an orderly disconnect is reported afterwards.
        in.lost = in.lost || lost;
        in.poke();
    };
    h.published = [&in](int mid, int reason) {
        vantor::LockGuard lock(in.mutex);
        // Message ids tell the two publishes apart. The main loop holds the mutex while it
        // publishes and stores the id, so this handler cannot run in between and miss its own id.
        if (mid == in.offerMid) {
            in.offerReason = reason;
        }
        if (mid == in.grantMid) {
            in.grantReason = reason;
        }
        in.poke();
    };
    h.message = [&in, &answerTopic, &stateTopic, &grantTopic, &nonce,
                 deviceId](const MqttLink::Message& m) {
        vantor::LockGuard lock(in.mutex);
        // The first credential answer that decodes and carries our nonce is kept; others are
        // passed over. One that comes after the time-out is stored but no longer used, as the loop
        // has cleared needGrant.
        if (m.topic == grantTopic && !in.granted) {
            TurnGrant g;
            if (m.correlation == nonce && TurnGrant::decode(m.payload, &g)) {
                in.grant = std::move(g);
                in.granted = true;
            }
        } else if (m.topic == stateTopic) {
            // The latest state message wins, so a device reported offline and then online no
            // longer counts as offline.
            in.offline = m.payload == "offline";
        } else if (m.topic == answerTopic && !in.answered) {
            SignalMessage a;
            // An answer must decode, carry our nonce and name the device we asked for. An answer
            // counts as an acknowledgement as well, so one whose acknowledgement was lost or
            // overtaken still marks the device as acknowledging.
            if (SignalMessage::decode(reinterpret_cast<const uint8_t*>(m.payload.data()),
                                      m.payload.size(), &a) &&
                a.nonce == nonce && sameDeviceId(a.deviceId, deviceId)) {
                if (a.kind == SignalMessage::Kind::kAck) {
                    in.acked = true;
                } else if (a.kind == SignalMessage::Kind::kAnswer) {
                    in.answer = std::move(a);
                    in.answered = true;
                    in.acked = true;
                }
            }
        }
        in.poke();
    };
    MqttLink link(std::move(h));

    MqttLink::Options o;
    // MQTT brokers drop an existing connection when another signs in with the same client id. The
    // nonce keeps parallel attempts of one account from disconnecting each other.
    o.clientId = "cli-" + cred.user + "-" + nonce;
    o.user = cred.user;
    o.password = cred.password;
    o.caFile = cred.caFile;
    o.tls = cred.tls;
    bool started = false;
    // Servers are tried in list order until the link starts. Each gets at most kBrokerConnectMs
    // and no more than the time left; o keeps the host and port of the one in use for the later
    // messages.
    for (const ServerList::Server& s : servers) {
        o.host = s.host;
        o.port = s.port;
        if (link.start(o, std::min(kBrokerConnectMs, msLeft(deadline)), cancelFd)) {
            started = true;
            break;
        }
        // A false start may mean a cancel rather than a bad server. This look without waiting
        // tells them apart, so a cancelled attempt does not go on to the next server.
        struct pollfd p[2] = {{cancelFd, POLLIN, 0}, {breakFd, POLLIN, 0}};
        if (::poll(p, 2, 0) > 0) {
            return kCancelled;
        }
    }
    if (!started) {
        return ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
    }

    bool offered = false;
    // Each pass first decides under the inbox mutex, then acts with it released, and starts over
    // after each action. Only a pass with nothing to do reaches the wait at the bottom.
    while (true) {
        int result = 0;
        bool done = false;
        bool offerNow = false;
        bool askGrant = false;
        bool grantSettled = false;
        TurnGrant grant;
        {
            vantor::LockGuard lock(in.mutex);
            // The wait for a credential ends with an answer, a broker refusal (MQTT 5 failure
            // codes start at 0x80) or the time-out. In the last two cases grant stays without a
            // credential and the fallback below applies.
            if (needGrant && grantAsked &&
                (in.granted || in.grantReason >= 0x80 || Clock::now() >= grantDeadline)) {
                grantSettled = true;
                grant = in.grant;
                if (!in.granted) {
                    Trace("signalling to %s: the relay credential service %s", deviceId,
                          in.grantReason >= 0x80 ? "may not be asked by this account (broker)"
                                                 : "did not answer");
                }
            }
            // The order of these tests matters: a failed sign-in comes first, and an answer in
            // hand comes before a refused offer, a missing acknowledgement or an "offline" state,
            // so none of these can discard it.
            if (in.connack > 0) {
                Trace("signalling to %s: broker %s:%u refused the sign-in of %s (reason 0x%02x)",
                      deviceId, o.host.c_str(), static_cast<unsigned>(o.port), cred.user.c_str(),
                      static_cast<unsigned>(in.connack));
                result = accountRefused(in.connack) ? ERROR_PPPP_SERVER_REFUSED_ACCOUNT
                                                    : ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
                done = true;
            } else if (in.connack < 0 && in.lost) {
                // Reached, but the broker closed the connection before answering the sign-in
                // (an untrusted TLS broker is caught earlier, by MqttLink's probe): waiting out
                // the window would only end in "not online".
                Trace("signalling to %s: broker %s:%u dropped the connection before the sign-in",
                      deviceId, o.host.c_str(), static_cast<unsigned>(o.port));
                result = ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE;
                done = true;
            } else if (in.answered) {
                done = true;
                // The pin is compared only for an accepting answer; busy or refusing answers lead
                // to no connection. Without a stored pin the answer's fingerprint is taken as it
                // comes.
                const std::string pin = DevicePins::lookup(id);
                if (in.answer.status == kHelloAccepted && !pin.empty() &&
                    in.answer.fingerprint != pin) {
                    // Not the device that was added: whoever answered through the broker in
                    // its place (a direct-candidate answer carries no certificate at all).
                    Trace("signalling to %s: answered with certificate %s, not the pinned %s",
                          deviceId,
                          in.answer.fingerprint.empty() ? "(none)" : in.answer.fingerprint.c_str(),
                          pin.c_str());
                    result = ERROR_PPPP_DEVICE_IDENTITY_MISMATCH;
                } else {
                    switch (in.answer.status) {
                        case kHelloAccepted:
                            *candidates = in.answer.candidates;
                            // No direct addresses means failure unless ICE takes over just below,
                            // which sets the result back to 0. If setRemote() fails, the direct
                            // candidates still count and the bridge is dropped on return.
                            result = candidates->empty() ? ERROR_PPPP_DEVICE_NOT_ONLINE : 0;
                            if (bridge != nullptr && in.answer.wantsIce()) {
                                IceBridge::Description remote;
                                remote.ufrag = in.answer.iceUfrag;
                                remote.pwd = in.answer.icePwd;
                                remote.fingerprint = in.answer.fingerprint;
                                remote.candidates = in.answer.iceCandidates;
                                if (bridge->setRemote(remote)) {
                                    *ice = std::move(bridge);  // not dropped: the caller has it
                                    result = 0;
                                }
                            }
                            break;
                        case kHelloBusy:
                            result = ERROR_PPPP_MAX_SESSION;
                            break;
                        default:
                            result = ERROR_PPPP_DEVICE_NOT_ONLINE;
                    }
                }
            } else if (in.offerReason >= 0x80) {
                Trace("signalling to %s: broker refused the offer (reason %d)", deviceId,
                      in.offerReason);
                result = ERROR_PPPP_DEVICE_NOT_ONLINE;
                done = true;
            } else if (expectAck && !in.acked && in.offerReason == 0 &&
                       Clock::now() >= ackDeadline) {
                Trace(
                    "signalling to %s: no acknowledgement from the device in %d ms: gone, "
                    "whatever its presence says",
                    deviceId, kAckWaitMs);
                result = ERROR_PPPP_DEVICE_NOT_ONLINE;
                done = true;
            } else if (in.offline && !battery) {
                result = ERROR_PPPP_DEVICE_NOT_ONLINE;
                done = true;
            }
            // Done once per attempt, and also when this pass ends it, so that the next connect to
            // this device can give up early if no acknowledgement comes.
            if (in.acked && !ackNoted) {
                ackNoted = true;
                rememberAck(id);
            }
            // Both steps wait for a successful sign-in and happen once each. While needGrant is
            // set the second branch cannot be taken, which puts the credential before the offer.
            if (!done && in.connack == 0 && needGrant && !grantAsked) {
                askGrant = true;
            } else if (!done && in.connack == 0 && !offered && !needGrant) {
                offerNow = true;
            }
        }
        if (askGrant) {
            grantAsked = true;
            // A third of the window at most: the offer and the checks need the rest.
            grantDeadline =
                std::min(deadline, Clock::now() + std::chrono::milliseconds(
                                                      std::min(kCredentialWaitMs, window_ms / 3)));
            // Subscribed before the request goes out, so that a quick answer finds the
            // subscription in place. The request's expiry is rounded up to whole seconds: 2500 ms
            // would become 3.
            link.subscribe(grantTopic, 1);
            vantor::LockGuard lock(in.mutex);
            in.grantMid = link.publish(TurnGrant::requestTopic(cred.user), std::string(), 1, false,
                                       grantTopic, nonce,
                                       static_cast<uint32_t>((kCredentialWaitMs + 999) / 1000));
            continue;
        }
        if (grantSettled) {
            needGrant = false;
            if (grant.granted) {
                keepGrant(cred, grant);
                useRelay(cred, grant.user, grant.password, &iceConfig);
                Trace("signalling to %s: relay credential until %lld at %ld ms", deviceId,
                      static_cast<long long>(grant.expires), elapsed());
            } else {
                // Reached on refusal as well as on silence. If the credentials file cannot supply
                // a credential either, the config keeps no relay and the attempt goes on with
                // direct paths.
                std::string user, password;
                if (cred.turnCredential(cred.user, kTurnCredentialLifetime_s, &user, &password)) {
                    // A transition only: the secret belongs on the servers.
                    Trace(
                        "signalling to %s: relay credential made from the turn-secret in the "
                        "credentials file",
                        deviceId);
                    useRelay(cred, user, password, &iceConfig);
                    // Cached like a granted one, so the connects that follow skip the request to
                    // the service for half of this lifetime.
                    TurnGrant made;
                    made.granted = true;
                    made.user = user;
                    made.password = password;
                    made.expires =
                        static_cast<int64_t>(::time(nullptr)) + kTurnCredentialLifetime_s;
                    keepGrant(cred, made);
                } else {
                    Trace("signalling to %s: no relay credential; direct paths only", deviceId);
                }
            }
            // The bridge starts here on every outcome, with the relay or without. The next pass
            // then finds needGrant cleared and sends the offer.
            bridge = IceBridge::start(iceConfig);
            continue;
        }
        if (done) {
            Trace("signalling to %s: result %d at %ld ms", deviceId, result, elapsed());
            // Called with the inbox mutex released, since the link's handlers take that mutex.
            link.stop();
            return result;
        }
        if (offerNow) {
            offered = true;
            // Both subscriptions come before the publish, so that neither a fast answer nor the
            // device's state is missed.
            link.subscribe(answerTopic, 1);
            link.subscribe(stateTopic, 1);
            SignalMessage offer;
            offer.kind = SignalMessage::Kind::kOffer;
            offer.nonce = nonce;
            std::strncpy(offer.deviceId, deviceId, kDeviceIdMaxChars);
            offer.lanSearch = lanSearch;
            IceBridge::Description local;
            // Waits for gathering, which began when the bridge was started, for kGatherMs at most.
            // Messages arriving meanwhile stay in the inbox for the next pass.
            if (bridge != nullptr &&
                bridge->localDescription(std::min(kGatherMs, msLeft(deadline)), cancelFd, &local)) {
                offer.iceUfrag = local.ufrag;
                offer.icePwd = local.pwd;
                offer.iceCandidates = local.candidates;
                offer.fingerprint = local.fingerprint;
                // Tests the config, not the credentials: a known relay without a credential leaves
                // turnHost empty here, and the device then gets only the STUN list. Otherwise it
                // gets the same relay account this side uses.
                if (iceConfig.turnHost.empty()) {
                    offer.stunServers = iceConfig.stunServers;
                } else {
                    offer.turnHost = iceConfig.turnHost;
                    offer.turnPort = iceConfig.turnPort;
                    offer.turnUser = iceConfig.turnUser;
                    offer.turnPassword = iceConfig.turnPassword;
                    offer.turnTcpHost = iceConfig.turnTcpHost;
                    offer.turnTcpPort = iceConfig.turnTcpPort;
                    offer.turnTlsHost = iceConfig.turnTlsHost;
                    offer.turnTlsPort = iceConfig.turnTlsPort;
                    offer.turnAlternates = iceConfig.turnAlternates;
                }
            } else if (bridge != nullptr) {
                Trace("signalling to %s: no ICE candidates; offering direct TCP only", deviceId);
                bridge->abandon();
                // Clearing the pointer keeps DropBridge from abandoning the bridge a second time
                // and makes the answer branch ignore ICE.
                bridge.reset();
            }
            // The offer expires with this attempt, so a device waking later never answers a
            // client that is gone.
            uint32_t expiry_s = static_cast<uint32_t>((msLeft(deadline) + 999) / 1000);
            Trace("signalling to %s: offer sent at %ld ms (%zu ICE candidates)", deviceId,
                  elapsed(), offer.iceCandidates.size());
            // Held across the publish so that the broker's reply is not handled before offerMid is
            // stored.
            vantor::LockGuard lock(in.mutex);
            in.offerMid = link.publish(MqttLink::inTopic(id), offer.encode(), 1, false, answerTopic,
                                       nonce, std::max<uint32_t>(expiry_s, 1));
            // Counted from the publish, so time spent on the broker, the credential or gathering
            // does not shorten the device's time to acknowledge.
            ackDeadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(kAckWaitMs));
            continue;
        }
        // Sleeps until the earliest limit still open; whichever passes is judged at the top of the
        // loop.
        Clock::time_point wake = deadline;
        if (needGrant && grantAsked) {
            wake = std::min(wake, grantDeadline);
        }
        if (expectAck && offered && !ackNoted) {
            wake = std::min(wake, ackDeadline);
        }
        Woken w = waitInbox(in, cancelFd, breakFd, wake);
        // This also covers the acknowledgement wait and the 60-second cap in msLeft(): with 90
        // seconds to go, the first wait ends after 60 and the loop carries on.
        if (w == Woken::kDeadline && Clock::now() < deadline) {
            continue;  // the credential service's time is up, not the offer's
        }
        if (w != Woken::kPoked) {
            link.stop();
            return w == Woken::kCancelled ? kCancelled : ERROR_PPPP_DEVICE_NOT_ONLINE;
        }
    }
}

}  // namespace vantor::pppp
