// The hostile forms of an HTTP answer (see HostileMode): a maximal Content-Length with a body
// that goes on until the client hangs up, a chunked body that never ends, and a slow-loris
// header trickle that never finishes.
// Thread: the connection's thread. Every loop ends on `stop`, a failed send (the socket has a
// send time-out) or the HostileBudget.
#pragma once

#include <atomic>
#include <string>

#include "HostileMode.h"

namespace devsim {

// True when the device's mode made this a hostile answer (it has been sent; the connection is
// to end), false when the ordinary answer is to go out.
bool SendHostileHttpAnswer(const HostileMode& hostile, int fd, const std::atomic<bool>& stop,
                           const std::string& body);

}  // namespace devsim
