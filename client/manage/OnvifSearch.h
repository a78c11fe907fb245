// ONVIF discovery for the device management dialog: each search runs WS-Discovery on a thread
// of its own and posts every camera found as a SearchAnswerEvent (kind 6, the address and port
// of its first service address, the name its scopes give), beside the LAN search's answers.
//
// Thread: construct, Search, Detach and destroy on the target's thread; the discovery threads
// never touch widgets and never wait for the user-interface thread. A search under way when
// the dialog goes finishes on its own (within kTimeoutMs) and its answers are dropped; the
// destructor does not wait for it. At most one search runs at a time.
// Ownership: the relay and its threads share a small state object; the last one frees it.
#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "SearchAnswer.h"
#include "onvif/OnvifTypes.h"

namespace vantor::client {

class OnvifSearch {
  public:
    static constexpr int kTimeoutMs = 2000;

    explicit OnvifSearch(QObject* target);
    ~OnvifSearch();
    OnvifSearch(const OnvifSearch&) = delete;
    OnvifSearch& operator=(const OnvifSearch&) = delete;

    // false when a search is still under way (nothing started).
    bool Search();
    // No answer reaches the target after this returns.
    void Detach();

    // The found-list answers for what discovery returned: one per camera with a usable
    // service address (http, an IPv4 or name host that fits the device record), in order.
    static std::vector<SearchAnswer> Answers(const std::vector<onvif::DiscoveredCamera>& found);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vantor::client
