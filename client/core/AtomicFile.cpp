/*
 * Saves a file by filling a temporary one beside it and renaming that over the target, and reads
 * whole files up to a size bound. WriteKeepingLastGood builds on both: it reads the old file,
 * checks it, writes it as the backup and then writes the new content. RemoveStrays finds what an
 * interrupted Write left purely by name, so its pattern must stay in step with the template in
 * Write.
 */
#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace vantor::client {

namespace {

// write() may take only part of the data, so the loop goes on from the bytes done; a call
// interrupted by a signal is repeated.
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

// "a.xml" gives ".", "/a.xml" gives "/" and "/d/a.xml" gives "/d".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the folder's entry is: without this a crash shortly after a
// save can bring back the previous file (or none, for a new one).
void SyncFolder(const std::string& path) {
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

// Must match the ".tmpXXXXXX" that Write appends.
constexpr std::string_view kTempInfix = ".tmp";
constexpr size_t kTempRandomChars = 6;  // mkstemp's XXXXXX

bool IsTempOf(std::string_view entry, std::string_view base) {
    // For "user.xml" an entry must have 8 + 4 + 6 = 18 characters, as in "user.xml.tmpaB3x9Z".
    if (entry.size() != base.size() + kTempInfix.size() + kTempRandomChars ||
        entry.substr(0, base.size()) != base ||
        entry.substr(base.size(), kTempInfix.size()) != kTempInfix) {
        return false;
    }
    for (char c : entry.substr(base.size() + kTempInfix.size())) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int AtomicFile::RemoveStrays(const std::string& path) {
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        // The second test covers the backup, which is saved through Write too.
        if (!IsTempOf(e->d_name, base) && !IsTempOf(e->d_name, BackupPath(base))) {
            continue;
        }
        const std::string stray = folder + "/" + e->d_name;
        struct stat st {};
        // Only a plain file of this user: never follow a link planted under the name.
        if (::lstat(stray.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(stray.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

bool AtomicFile::Write(const std::string& path, std::string_view content, mode_t mode) {
    // The same folder means the same file system, which rename() needs to replace the target in
    // one step.
    std::string tmp = path + ".tmpXXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return false;
    }
    // The content is flushed before the rename; otherwise a crash could leave the final name on
    // incomplete data.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    // close() comes first in the expression so that the descriptor is released even after a
    // failure; its own error also fails the save.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
        SyncFolder(path);
        return true;
    }
    ::unlink(tmp.c_str());
    return false;
}

bool AtomicFile::WriteKeepingLastGood(const std::string& path, std::string_view content,
                                      mode_t mode, size_t max_bytes, GoodCheck is_good) {
    std::string previous;
    // A missing, oversized or damaged old file is not copied, so an earlier backup stays as it is.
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
    // Checked on the open descriptor, so the test and the reads concern the same file.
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
        // Tested before appending, so content never outgrows the bound: with 10000, a read of 8192
        // and then 1808 bytes passes, and one byte more fails.
        if (content->size() + static_cast<size_t>(n) > max_bytes) {
            ok = false;
            break;
        }
        content->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // A failed read hands back an empty string, not the part read so far.
    if (!ok) {
        content->clear();
    }
    return ok;
}

}  // namespace vantor::client
