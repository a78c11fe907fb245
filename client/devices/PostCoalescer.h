// Bounds a run of identical posted messages from one poster. A device that repeats itself (a
// state notice, an alarm's thumbnail message, the same answer over and over) thousands of
// times a second would otherwise queue thousands of events for the user-interface thread;
// with this, at most kRepeatsQueued copies of a message equal to the poster's last one (msg,
// wParam, lParam) wait at a time, and further repeats are folded into them. Different
// messages always go out, in order, so the receiver sees every change; only repeats beyond
// the bound, of a message still waiting, are dropped.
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
    static constexpr int kRepeatsQueued = 4;

    PostCoalescer();
    // true when queued or folded into the waiting one; false without a target.
    bool Post(QObject* target, unsigned msg, uintptr_t wparam, intptr_t lparam, const void* source);
    uint64_t folded() const;

  private:
    struct Run;
    std::shared_ptr<Run> run_;
};

}  // namespace vantor::client
