// One session's path across NAT: an ICE agent (libnice, reliable mode: pseudo-TCP over the
// selected UDP pair, through a TURN relay when nothing direct works), TLS 1.3 over it (OpenSSL
// with memory BIOs, each peer's certificate pinned by the fingerprint it sent in signalling),
// and a socketpair whose other end carries the plain stage-1 byte stream. The hello, the
// channels and their credit flow control run over that end unchanged (Session.h), so a relay
// only ever sees ciphertext.
//
// Threads: start() creates a bridge thread that runs the agent's GLib context and pumps bytes
// between the agent, TLS and the socketpair; it keeps the bridge alive until the plain end is
// closed, ICE fails or abandon() is called, then frees everything. The other functions may be
// called from any thread; the waits poll an internal event descriptor and the caller's cancel
// descriptors, so they return at once on a cancel.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantor::pppp {

class IceBridge {
  public:
    static constexpr int kCancelled = 1;
    static constexpr size_t kMaxCandidates = 8;
    // Ciphertext queued for the agent beyond which the plain end is not read for a while.
    static constexpr size_t kMaxCipherBacklogBytes = 1024 * 1024;
    static constexpr int kCloseGraceMs = 500;

    struct Config {
        bool controlling = false;  // the client side controls and speaks TLS first
        std::string turnHost;      // empty: no relay (and no server-reflexive candidates)
        uint16_t turnPort = 0;
        std::string turnUser;
        std::string turnPassword;
        // The same relay over TCP and TLS, gathered beside UDP (empty host: not used).
        std::string turnTcpHost;
        uint16_t turnTcpPort = 0;
        std::string turnTlsHost;
        uint16_t turnTlsPort = 0;
        // More relays over UDP with the same credential, standing in for the first: all are
        // gathered, and the first that answers a STUN binding also gives this host's public
        // address, so one relay that is down stops neither relayed nor direct connects.
        std::vector<std::pair<std::string, uint16_t>> turnAlternates;
        // STUN servers when there is no relay credential (a STUN binding needs none); with a
        // relay, the relays above serve.
        std::vector<std::pair<std::string, uint16_t>> stunServers;
        std::vector<std::string> localAddresses;  // gather only these; empty: every interface
        bool forceRelay = false;                  // relayed candidates only
        std::string peerFingerprint;              // set by setRemote() when not known yet
    };

    struct Description {
        std::string ufrag;
        std::string pwd;
        std::string fingerprint;
        std::vector<std::string> candidates;  // SDP "candidate:..." lines, without "a="
    };

    // How this side reaches its relay, when the path is relayed through a relayed candidate
    // of this side (the session info's byte 83).
    enum class RelayTransport : uint8_t { kNone = 0, kUdp = 1, kTcp = 2, kTls = 3 };

    struct Path {
        // An IPv6 end has sin_family AF_INET6 and its port; its address does not fit here.
        sockaddr_in local{};
        sockaddr_in remote{};
        bool relayed = false;
        RelayTransport relayTransport = RelayTransport::kNone;
    };

    // Null when the agent or TLS cannot be set up. Gathering starts at once.
    static std::shared_ptr<IceBridge> start(const Config& config);
    // Waits until every bridge thread of the process has freed its state (each ends within
    // kCloseGraceMs of its plain end closing, ICE failing or abandon()). False on time-out.
    static bool waitAllEnded(int timeout_ms);
    virtual ~IceBridge() = default;

    // Waits for the local candidates. False on time-out, cancel or failure.
    virtual bool localDescription(int timeout_ms, int cancelFd, Description* out) = 0;
    // The peer's ICE data and certificate fingerprint; checks begin.
    virtual bool setRemote(const Description& remote) = 0;
    // Waits until ICE is connected and the TLS handshake checked the peer's fingerprint.
    // Returns the plain descriptor (the caller owns it) or -1 with *error: ERROR_PPPP_TIME_OUT,
    // ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE (no pair worked, TLS failed or the fingerprint did
    // not match) or kCancelled.
    virtual int waitConnected(int timeout_ms, int cancelFd, int breakFd, Path* path,
                              int* error) = 0;
    // Ends the bridge (before or instead of waitConnected handing out the descriptor).
    virtual void abandon() = 0;
};

}  // namespace vantor::pppp
