// The one lock of our code: a plain (non-recursive) mutex the thread-safety analysis
// knows as a capability, so fields marked GUARDED_BY(lock) are checked by clang. A thread must
// not take a lock it already holds. Held through LockGuard; condition waits use
// std::condition_variable_any on the LockGuard.
// Thread: any. Ownership: the object owning the lock; it must outlive every holder.
#pragma once

#include <mutex>

#include "ThreadAnnotations.h"

namespace vantor {

class CAPABILITY("mutex") CriticalLock {
  public:
    CriticalLock() = default;
    CriticalLock(const CriticalLock&) = delete;
    CriticalLock& operator=(const CriticalLock&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

  private:
    std::mutex mutex_;
};

}  // namespace vantor
