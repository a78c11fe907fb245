/*
 * Decides whether a saved file is usable and, when it is not, moves it aside and tries to put its
 * backup in place. Check reads the file, lets the caller's predicate judge the content, and holds
 * the backup to the same limit and predicate. Describe works on outcomes the caller has collected
 * and touches no file.
 */
#include "FileRecovery.h"

#include <sys/stat.h>
#include <cstdio>

#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileRecovery::State FileRecovery::Check(const std::string& path, size_t max_bytes,
                                        AtomicFile::GoodCheck is_good, mode_t mode) {
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link whose target is gone does not count as a
    // missing file.
    if (::lstat(path.c_str(), &st) != 0) {
        // A removed file is the user's choice (a reset); the backup is not forced back.
        return State::kMissing;
    }
    std::string content;
    if (AtomicFile::Read(path, max_bytes, &content) && is_good(content)) {
        return State::kGood;
    }
    // The damaged file may still hold what the user needs: it is kept, never overwritten.
    if (std::rename(path.c_str(), DamagedPath(path).c_str()) != 0) {
        DebugOut("set aside damaged file failed:%s\n", path.c_str());
        return State::kSetAside;
    }
    std::string backup;
    // The write comes last in the condition, so a backup that is unreadable, too large or rejected
    // by is_good is not put in place.
    if (AtomicFile::Read(AtomicFile::BackupPath(path), max_bytes, &backup) && is_good(backup) &&
        AtomicFile::Write(path, backup, mode)) {
        DebugOut("damaged file restored from its last good copy:%s\n", path.c_str());
        return State::kRestored;
    }
    DebugOut("damaged file set aside without a good copy:%s\n", path.c_str());
    return State::kSetAside;
}

std::string FileRecovery::Describe(const std::vector<Outcome>& outcomes) {
    std::string lines;
    for (const Outcome& o : outcomes) {
        const std::string name = BaseName(o.path);
        if (o.state == State::kRestored) {
            lines += "\n" + name + ".bak -> " + name;
        } else if (o.state == State::kSetAside) {
            lines += "\n" + name + " -> " + name + ".damaged";
        }
    }
    // Each line was added with a newline in front; substr(1) drops the first one. The empty case
    // is split off because substr(1) on an empty string throws.
    return lines.empty() ? lines : lines.substr(1);
}

}  // namespace vantor::client
