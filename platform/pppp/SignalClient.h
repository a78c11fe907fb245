// The client face on the signalling broker: one offer to a device ID and the wait for its
// answer (SignalMessage.h, topics in MqttLink.h). Runs beside LAN discovery; whichever finds
// the device first wins and the other is cancelled.
//
// Thread: any; each call uses its own broker connection (signed in with the credentials file's
// user, answers on p2p/v1/cli/USER/NONCE). Blocking: up to window_ms, or until cancelFd or
// breakFd (eventfds or pipes, never read here; -1 for none) becomes readable.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "IceBridge.h"

#include "ServerList.h"

namespace vantor::pppp {

class SignalClient {
  public:
    static constexpr int kCancelled = 1;
    static constexpr int kBrokerConnectMs = 2000;
    static constexpr int kGatherMs = 3000;
    static constexpr long kTurnCredentialLifetime_s = 600;  // made from a legacy turn-secret
    static constexpr int kCredentialWaitMs = 1500;          // for the credential service
    // A device that acknowledged offers before and does not acknowledge this one in this long
    // (outside battery modes) is gone, even while its presence still reads "online".
    static constexpr int kAckWaitMs = 1200;

    // True when a usable credentials file is configured: without one the broker is never
    // contacted (and no server name is ever looked up).
    static bool wanted();
    // The offer carries this side's ICE data and TLS fingerprint (and a TURN credential when
    // the credentials file names a relay: asked from the credential service over the broker,
    // TurnGrant.h, and kept for the connects that follow); a device that answers with its own ICE
    // data gets an ICE session: *ice is then the bridge, checks under way, and candidates may be
    // empty. Otherwise the device's direct TCP candidates come back. Returns 0 with the device's
    // session candidates; kCancelled; or an API error: ERROR_PPPP_DEVICE_NOT_ONLINE (presence
    // offline outside battery modes, the offer refused by the broker or the device, or no answer in
    // the window), ERROR_PPPP_SERVER_REFUSED_ACCOUNT (the broker refused this account's sign-in),
    // ERROR_PPPP_MAX_SESSION (the device is busy), ERROR_PPPP_NO_RELAY_SERVER_AVAILABLE (no broker
    // reachable or willing, one that dropped the connection before signing in, as a TLS broker
    // with an untrusted certificate does, or no usable credentials file),
    // ERROR_PPPP_DEVICE_IDENTITY_MISMATCH (the answer names another certificate than the one
    // pinned for the device, DevicePins.h).
    static int offer(const std::vector<ServerList::Server>& servers, const char* deviceId,
                     uint8_t lanSearch, int window_ms, int cancelFd, int breakFd,
                     std::vector<sockaddr_in>* candidates, std::shared_ptr<IceBridge>* ice);
};

}  // namespace vantor::pppp
