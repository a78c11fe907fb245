// Whole-file replacement that never leaves a half-written file behind.
//
// Thread: any; two writers of the same path race only on which complete file wins.
// The content goes to a temporary file in the same folder, is flushed, and is renamed over the
// target, so a failed save (full disk, missing folder, read-only folder) leaves the previous
// file untouched. Every file of the data folder is created with mode 0600: settings, logs and
// pictures of someone's home are as private as the passwords.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace vantor::client {

class AtomicFile {
  public:
    static constexpr mode_t kPrivateMode = 0600;
    static constexpr mode_t kSecretMode = 0600;

    // Tells whether a file's text is complete and usable (a document that parses).
    using GoodCheck = bool (*)(std::string_view content);

    // true when the whole content is on disk under path, the folder's entry included.
    static bool Write(const std::string& path, std::string_view content, mode_t mode);

    // Like Write, but first keeps the file being replaced as BackupPath(path) when it passes
    // is_good, so a later damage of path (a truncated copy from elsewhere, an editor, a failing
    // disk) still leaves the last good version beside it. A damaged file never overwrites the
    // backup. false when the new content is not on disk (the backup may have been refreshed).
    static bool WriteKeepingLastGood(const std::string& path, std::string_view content, mode_t mode,
                                     size_t max_bytes, GoodCheck is_good);
    static std::string BackupPath(const std::string& path) { return path + ".bak"; }

    // Removes the temporary files Write(path) leaves behind when the process is killed during a
    // save (path + ".tmpXXXXXX", and those of its backup: plain files of this user only). Each
    // holds a whole or partial copy of the file, passwords included. Call at start-up, while no
    // save of path can run. Returns how many were removed.
    static int RemoveStrays(const std::string& path);

    // Reads a whole file of at most max_bytes bytes. false when it cannot be opened, read or is
    // larger than the bound.
    static bool Read(const std::string& path, size_t max_bytes, std::string* content);
};

}  // namespace vantor::client
