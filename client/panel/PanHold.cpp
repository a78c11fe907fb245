/*
 * Tracks one held arrow and pairs its start command with a stop; Press and Release both end a hold
 * through Abandon.
 */
#include "PanHold.h"

#include <utility>

namespace vantor::client {

PanHold::PanHold(Alive alive, Send send) : alive_(std::move(alive)), send_(std::move(send)) {
    if (!send_) {
        send_ = &PanelRoute::SendDirection;
    }
}

void PanHold::Press(CCDevInfo* device, PanArrow arrow) {
    if (device == nullptr) {
        return;
    }
    if (device_ == device && arrow_ == arrow) {
        return;
    }
    // Must precede the assignments: Abandon builds the stop from the old device_ and arrow_.
    Abandon();
    device_ = device;
    arrow_ = arrow;
    send_(*device, PanelRoute::StartCommand(arrow));
}

void PanHold::Release(PanArrow arrow) {
    if (device_ != nullptr && arrow_ == arrow) {
        Abandon();
    }
}

void PanHold::Abandon() {
    // Cleared before sending, so a nested call finds no hold and sends no second stop.
    CCDevInfo* device = std::exchange(device_, nullptr);
    if (device != nullptr && (!alive_ || alive_(device))) {
        send_(*device, PanelRoute::StopCommand(arrow_));
    }
}

}  // namespace vantor::client
