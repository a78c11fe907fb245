// Folds a run of identical posted messages from one poster into one. A device that repeats
// itself (a state notice, an alarm's thumbnail message) thousands of times a second would
// otherwise queue thousands of events for the user-interface thread; with this, a message
// equal to the poster's last one (msg, wParam, lParam) that the receiver has not handled yet
// is not queued again. Different messages still go out, in order, so the receiver sees every
// change of state; only repeats of a message still waiting are dropped.
//
// Thread: Post from any thread. Ownership: the poster owns the coalescer; a queued message
// keeps the shared run state alive, so the poster may go away before it is handled.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

namespace vantor::client {

class PostCoalescer {
  public:
    PostCoalescer();
    // true when queued or folded into the waiting one; false without a target.
    bool Post(QObject* target, unsigned msg, uintptr_t wparam, intptr_t lparam,
              const void* source);
    uint64_t folded() const;

  private:
    struct Run;
    std::shared_ptr<Run> run_;
};

}  // namespace vantor::client
