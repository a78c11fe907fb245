/*
 * Replaces and reads whole files through POSIX calls. Write fills a temporary file and renames it
 * over the target; WriteKeepingLastGood first uses Read and Write to refresh the backup.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace vantor::client {

namespace {

// write() may take only part of the content, so the loop goes on from done until nothing is left.
// An interrupted call is repeated.
bool WriteAll(int fd, std::string_view content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool AtomicFile::Write(const std::string& path, std::string_view content, mode_t mode) {
    // The name starts with the full target path, so both files share a folder and rename() need
    // not cross file systems.
    std::string tmp = path + ".tmpXXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return false;
    }
    // The data is flushed before the rename, so the target's name does not pass to content still
    // waiting to be written.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    // close() comes first in the expression so that it runs even after a failure.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(tmp.c_str());
    return false;
}

bool AtomicFile::WriteKeepingLastGood(const std::string& path, std::string_view content,
                                      mode_t mode, size_t max_bytes, GoodCheck is_good) {
    std::string previous;
    // When the old file is missing, too large or damaged, the existing backup stays as it is.
    if (Read(path, max_bytes, &previous) && is_good(previous)) {
        // A failed backup does not stop the save: the main file is the one that matters.
        (void)Write(BackupPath(path), previous, mode);
    }
    return Write(path, content, mode);
}

bool AtomicFile::Read(const std::string& path, size_t max_bytes, std::string* content) {
    content->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        // Tested before appending and on the bytes really read, so a file growing meanwhile stays
        // bounded too. Exactly max_bytes is accepted.
        if (content->size() + static_cast<size_t>(n) > max_bytes) {
            ok = false;
            break;
        }
        content->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // A failed read hands back no partial text.
    if (!ok) {
        content->clear();
    }
    return ok;
}

}  // namespace vantor::client
