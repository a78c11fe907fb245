// Single-instance guard: an flock on the data folder itself, so two clients can never share
// one data folder (its camera.xml, accounts and recordings), whatever their runtime folder,
// program copy or the path they name the folder by, while clients on other data folders run.
//
// The lock is taken on a descriptor of the folder, not on a file inside it: a read-only data
// folder is still locked, and nothing is created before the lock is held.
//
// Thread: main thread. The lock is held until the object is destroyed or the process ends
// (the kernel drops it with the descriptor, also on a crash or kill -9).
#pragma once

#include <string>

namespace vantor::client {

class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { kAcquired, kHeldByOther, kNoFolder };

    // kAcquired when this process now holds the lock of data_folder (an existing folder);
    // kHeldByOther when another client holds it; kNoFolder when the folder cannot be opened.
    // Callers refuse to run on anything but kAcquired rather than risk two runs.
    Result Acquire(const std::string& data_folder);

  private:
    int fd_ = -1;
};

}  // namespace vantor::client
