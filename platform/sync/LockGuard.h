// Scoped holder of a CriticalLock: takes it on construction, releases it on destruction.
// unlock()/lock() let a holder step out for a while (and let std::condition_variable_any wait
// on it); the destructor releases only what is held.
#pragma once

#include "CriticalLock.h"
#include "ThreadAnnotations.h"

namespace vantor {

class SCOPED_CAPABILITY LockGuard {
  public:
    explicit LockGuard(CriticalLock& lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~LockGuard() RELEASE() {
        if (held_) {
            lock_.unlock();
        }
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

    void unlock() RELEASE() {
        held_ = false;
        lock_.unlock();
    }
    void lock() ACQUIRE() {
        lock_.lock();
        held_ = true;
    }

  private:
    CriticalLock& lock_;
    bool held_ = true;
};

}  // namespace vantor
