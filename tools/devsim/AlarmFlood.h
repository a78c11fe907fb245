// A bounded flood of alarms from one device: `count` alarms at up to `perSecond`, on a thread
// of its own, through the device's ordinary alarm path.
// Thread: start/stop/sent from any thread; the raise function runs on the flood's thread.
// Ownership: owned by the device; stop() (and the destructor) joins the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>
#include "platform/sync/CriticalLock.h"

namespace devsim {

class AlarmFlood {
  public:
    ~AlarmFlood();
    // Ends a flood still running and starts a new one. raise() returns the sessions reached.
    void start(int count, int perSecond, std::function<int()> raise);
    void stop();
    bool running() const { return running_.load(); }
    uint64_t sent() const { return sent_.load(); }

  private:
    void run(int count, int perSecond);

    std::function<int()> raise_;
    std::thread thread_;
    vantor::CriticalLock mutex_;
    std::condition_variable_any cv_;
    bool stop_ = false;  // guarded by mutex_
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> sent_{0};
};

}  // namespace devsim
