/*
 * Names new recordings, creates their folders, reports free space and deletes the oldest recording
 * when asked. newFilePath only chooses a path below recordRoot and makes the folders through
 * makePrivateFolders; creating the file is a separate step. deleteOldest later depends on the
 * fixed-width date and time at the start of those names. Apart from this, one process-wide set of
 * paths, guarded by one mutex, tells which files are being written: setBeingWritten changes it and
 * isBeingWritten asks it.
 */
#include "RecordFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace tarsil {

namespace {

std::mutex g_writingLock;
// The returned reference outlives this call, so the caller holds g_writingLock for as long as it
// uses the set.
std::set<std::string>& writing() {
    static std::set<std::string> paths;  // guarded by g_writingLock
    return paths;
}

// Gives different spellings of a path one key: a/./b.avi becomes a/b.avi. The file need not exist
// yet; if resolving fails, the text is used unchanged.
std::string canonicalOrSame(const std::string& path) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(path, ec);
    return ec ? path : c.string();
}

}  // namespace

void RecordFolder::setBeingWritten(const std::string& path, bool on) {
    const std::string key = canonicalOrSame(path);
    std::lock_guard<std::mutex> guard(g_writingLock);
    if (on) {
        writing().insert(key);
    } else {
        // The set does not count: one erase ends the mark, however many times the path was
        // inserted.
        writing().erase(key);
    }
}

bool RecordFolder::isBeingWritten(const std::string& path) {
    const std::string key = canonicalOrSame(path);
    std::lock_guard<std::mutex> guard(g_writingLock);
    return writing().count(key) != 0;
}

bool RecordFolder::validDeviceId(const std::string& id) {
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    for (char c : id) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // IDs would be refused as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

std::string RecordFolder::recordRoot(const std::string& folder) {
    return (fs::path(folder) / "RecordFiles").string();
}

bool RecordFolder::makePrivateFolders(const std::string& dir) {
    std::error_code ec;
    fs::path partial;
    for (const fs::path& part : fs::path(dir)) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the last part is checked
    // here. An empty dir skips the loop and fails here too.
    return fs::is_directory(dir, ec);
}

bool RecordFolder::createPrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // A file left by an earlier run keeps its old mode on open; it is ours to tighten.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

std::string RecordFolder::newFilePath(const std::string& folder, const std::string& deviceId,
                                      const std::tm& t) {
    char day[48];
    std::snprintf(day, sizeof day, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    fs::path dir = fs::path(recordRoot(folder)) / day / deviceId;
    std::error_code ec;
    if (!makePrivateFolders(dir.string())) {
        return {};
    }
    char stem[96];
    std::snprintf(stem, sizeof stem, "%s_%02d%02d%02d", day, t.tm_hour, t.tm_min, t.tm_sec);
    // Tries stem.avi, then stem_1.avi up to stem_999.avi; when all are taken the result is empty.
    for (int n = 0; n < kMaxNameSuffix; ++n) {
        std::string name = n == 0 ? std::string(stem) + ".avi"
                                  : std::string(stem) + "_" + std::to_string(n) + ".avi";
        fs::path candidate = dir / name;
        if (!fs::exists(candidate, ec)) {
            return candidate.string();
        }
    }
    return {};
}

int64_t RecordFolder::freeSpaceMb(const std::string& path) {
    struct statvfs s;
    if (statvfs(path.c_str(), &s) != 0) {
        return -1;
    }
    // Widened to 64 bits before multiplying, then rounded down: 262144 blocks of 4096 bytes give
    // 1024.
    return static_cast<int64_t>(s.f_bfree) * static_cast<int64_t>(s.f_frsize) / (1024 * 1024);
}

bool RecordFolder::deleteOldest(const std::string& folder, const std::string& keep) {
    std::error_code ec;
    const fs::path root = recordRoot(folder);
    fs::path oldest;
    std::string oldestKey;
    fs::recursive_directory_iterator it(root, ec), end;
    // increment sets ec afresh, so an error while checking one entry does not end the scan, but a
    // failed step does.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (!it->is_regular_file(ec) || p.extension() != ".avi") {
            continue;
        }
        // Compares the files themselves, not the text of their paths, so another spelling of keep
        // still protects it.
        if (!keep.empty() && fs::equivalent(p, keep, ec)) {
            continue;
        }
        // The file name starts with date and time: it orders recordings across devices.
        std::string key = p.filename().string() + "|" + p.string();
        // Zero-padded times compare correctly as text: 095900 sorts before 100000. The path after
        // the bar settles equal names from two devices.
        if (oldest.empty() || key < oldestKey) {
            oldest = p;
            oldestKey = key;
        }
    }
    if (oldest.empty() || !fs::remove(oldest, ec)) {
        return false;
    }
    // Climbs from the device folder to the day folder and stops at the first one still in use. The
    // root stays, even when empty.
    for (fs::path dir = oldest.parent_path(); dir != root && dir.has_parent_path();
         dir = dir.parent_path()) {
        if (!fs::is_empty(dir, ec) || !fs::remove(dir, ec)) {
            break;
        }
    }
    return true;
}

}  // namespace tarsil
