#include "ClipTempFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace pellion {

namespace fs = std::filesystem;

ClipTempFolder::~ClipTempFolder() {
    Remove();
}

void ClipTempFolder::Remove() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove_all(path_, ec);
        path_.clear();
    }
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
}

bool ClipTempFolder::Create(const std::string& out_dir) {
    Remove();
    std::string pattern = out_dir + "/" + kPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    path_ = pattern;
    const std::string owner = path_ + "/" + kOwnerFile;
    lock_fd_ = ::open(owner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) {
        Remove();
        return false;
    }
    // Blocking: a sweep of another export may hold it for a moment while it looks. A folder
    // whose file system has no locks still serves; sweeps there cannot take the lock either,
    // so they leave it to the export's own clean-up.
    while (::flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Written only once the lock is held: an owner file with content and a free lock is
    // certainly a dead export's, an empty one may be a starting export's.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::write(lock_fd_, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        Remove();
        return false;
    }
    return true;
}

int ClipTempFolder::RemoveStale(const std::string& out_dir, std::chrono::seconds orphan_age) {
    std::error_code ec;
    fs::directory_iterator it(out_dir, ec);
    if (ec) {
        return 0;
    }
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Only real folders of our own naming; a link is not followed out of out_dir.
        if (name.rfind(kPrefix, 0) != 0 || !entry.is_directory(ec) || entry.is_symlink(ec)) {
            continue;
        }
        const std::string owner = entry.path().string() + "/" + kOwnerFile;
        enum class Owner { kNone, kRunning, kGone, kUnwritten } state = Owner::kNone;
        const int fd = ::open(owner.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat st {};
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                state = Owner::kRunning;
            } else {
                state = ::fstat(fd, &st) == 0 && st.st_size > 0 ? Owner::kGone : Owner::kUnwritten;
            }
            ::close(fd);
        }
        bool stale = state == Owner::kGone;
        if (state == Owner::kNone || state == Owner::kUnwritten) {
            // Made before its lock was taken, or by an older program: only age tells.
            const auto when = fs::last_write_time(entry.path(), ec);
            stale = !ec && now - when > orphan_age;
        }
        if (stale && fs::remove_all(entry.path(), ec) > 0 && !ec) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace pellion
