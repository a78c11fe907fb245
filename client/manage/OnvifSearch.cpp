/*
 * Runs camera discovery on a detached thread and posts each usable result to the target as a
 * SearchAnswerEvent. The object and its thread meet only in Shared, whose mutex orders Detach
 * against posting.
 */
#include "OnvifSearch.h"

#include <QCoreApplication>
#include <mutex>
#include <thread>

#include "LanSearchRelay.h"
#include "client/core/DeviceIdentity.h"
#include "onvif/WsDiscovery.h"

namespace vantor::client {

struct OnvifSearch::Shared {
    std::mutex mu;
    QObject* target = nullptr;  // guarded by mu; nullptr once detached
    bool running = false;       // guarded by mu
};

OnvifSearch::OnvifSearch(QObject* target) : shared_(std::make_shared<Shared>()) {
    shared_->target = target;
}

OnvifSearch::~OnvifSearch() {
    Detach();
}

void OnvifSearch::Detach() {
    std::lock_guard lock(shared_->mu);
    shared_->target = nullptr;
}

std::vector<SearchAnswer> OnvifSearch::Answers(const std::vector<onvif::DiscoveredCamera>& found) {
    std::vector<SearchAnswer> out;
    for (const onvif::DiscoveredCamera& c : found) {
        // Skips a camera whose host is empty or too long to store, or whose port is outside
        // 1-65535, before the port is narrowed to 16 bits.
        if (c.host.empty() || c.host.size() > kDeviceHostMaxBytes || c.port <= 0 ||
            c.port > 65535) {
            continue;
        }
        SearchAnswer a;
        a.address = c.host;
        a.port = static_cast<uint16_t>(c.port);
        a.name = !c.name.empty() ? c.name : !c.hardware.empty() ? c.hardware : c.host;
        // The device name field holds 47 bytes; a longer name is cut at a character boundary.
        constexpr size_t kNameMax = kDeviceNameBytes - 1;
        if (a.name.size() > kNameMax) {
            size_t cut = kNameMax;
            // Bytes of the form 10xxxxxx continue a character. If the byte at 47 is one and 46
            // starts the character, the cut moves to 46 and drops it whole.
            while (cut > 0 && (static_cast<unsigned char>(a.name[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            a.name.resize(cut);
        }
        a.kind = kKindOnvif;
        out.push_back(std::move(a));
    }
    return out;
}

bool OnvifSearch::Search() {
    {
        std::lock_guard lock(shared_->mu);
        if (shared_->running) {
            return false;
        }
        shared_->running = true;
    }
    // Captures the shared state and not this, because the object may be destroyed while discovery
    // still runs.
    std::thread([shared = shared_] {
        std::vector<onvif::DiscoveredCamera> found;
        const onvif::OnvifResult r = onvif::Discover(kTimeoutMs, &found);
        const std::vector<SearchAnswer> answers =
            r.ok() ? Answers(found) : std::vector<SearchAnswer>{};
        // Held through the posting loop, so Detach waits until the loop is finished. Discovery
        // itself runs unlocked and never blocks Detach.
        std::lock_guard lock(shared->mu);
        shared->running = false;
        if (shared->target == nullptr) {
            return;
        }
        for (const SearchAnswer& a : answers) {
            QCoreApplication::postEvent(shared->target, new SearchAnswerEvent(a));
        }
    }).detach();
    return true;
}

}  // namespace vantor::client
