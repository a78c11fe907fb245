#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vantor::client {

InstanceLock::Result InstanceLock::Acquire(const std::string& folder) {
    if (fd_ >= 0) {
        return Result::kAcquired;
    }
    // O_RDONLY suffices for flock and works on a read-only folder; the lock belongs to the
    // folder's inode, so a symbolic link or another spelling of the path meets the same lock.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Result::kNoFolder;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return Result::kHeldByOther;
    }
    fd_ = fd;
    return Result::kAcquired;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace vantor::client
