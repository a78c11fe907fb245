// Start-up check of the files the user saved: a damaged file is set aside and replaced by its
// last good copy (kept by AtomicFile::WriteKeepingLastGood), so the loaders that follow read
// either a good file or none, and nothing the user saved is overwritten silently.
//
// Thread: user-interface thread, at start-up, before the file is loaded.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"

namespace vantor::client {

class FileRecovery {
  public:
    enum class State {
        kGood,      // the file is usable as it is
        kMissing,   // no file: the loader's own first-run rules apply
        kRestored,  // damaged: kept as DamagedPath, the last good copy put in its place
        kSetAside,  // damaged without a good copy: kept as DamagedPath, the file is now missing
    };

    struct Outcome {
        std::string path;
        State state = State::kGood;
    };

    // Checks path and repairs it on disk as the states above describe. A file larger than
    // max_bytes counts as damaged.
    static State Check(const std::string& path, size_t max_bytes, AtomicFile::GoodCheck is_good,
                       mode_t mode);

    static std::string DamagedPath(const std::string& path) { return path + ".damaged"; }

    // One line per damaged file for the start-up notice ("camera.xml.bak -> camera.xml",
    // "camera.xml -> camera.xml.damaged"); empty when every file was good or missing. File
    // names only: the notice's language text goes before it.
    static std::string Describe(const std::vector<Outcome>& outcomes);
};

}  // namespace vantor::client
