// One download program per user session: an flock lock file ("_Pellion____") in the runtime
// folder the client and the program share (WindowEndpoint::RuntimeDir). The client tests the
// same lock to learn whether the program runs.
//
// Thread: owner thread. The lock lasts as long as the object (and goes with the process).
#pragma once

#include <string>

namespace pellion {

class InstanceLock {
  public:
    static constexpr const char* kName = "_Pellion____";

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // false when another process holds it (or the file cannot be made, mode 0600).
    bool Acquire(const std::string& path);
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace pellion
