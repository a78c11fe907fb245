// The arrow the user holds down on the control panel, and the stop it owes the camera.
//
// A press sends the arrow's start command to the device; the release sends its stop. Whatever
// else ends the hold (the panel hides or loses the keyboard, another device takes the panel, a
// second arrow is pressed) sends the stop of the held arrow to the device that was moving, so
// a camera is never left turning. The stop is skipped only for a device that is gone
// (Alive answers false), which can no longer be reached anyway.
//
// Thread: user-interface thread. Holds a device address between press and release; Alive
// decides whether it may still be used.
#pragma once

#include <functional>

#include "PanelRoute.h"

namespace vantor::client {

class CCDevInfo;

class PanHold {
  public:
    using Alive = std::function<bool(const CCDevInfo*)>;
    using Send = std::function<int(CCDevInfo&, int command)>;

    // send defaults to PanelRoute::SendDirection; alive to "always".
    explicit PanHold(Alive alive = {}, Send send = {});

    // Start of a hold: the stop of a different held arrow first, then this arrow's start.
    // A repeated press of the arrow already held sends nothing (no repeats while held).
    void Press(CCDevInfo* device, PanArrow arrow);
    // End of the hold of this arrow: its stop. A release of an arrow not held does nothing.
    void Release(PanArrow arrow);
    // The hold ends for another reason: the stop, if an arrow is held.
    void Abandon();

    bool holding() const { return device_ != nullptr; }
    PanArrow arrow() const { return arrow_; }
    const CCDevInfo* device() const { return device_; }

  private:
    Alive alive_;
    Send send_;
    CCDevInfo* device_ = nullptr;
    PanArrow arrow_ = PanArrow::Up;
};

}  // namespace vantor::client
