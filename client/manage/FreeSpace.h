// Free space of the file system that holds a folder.
//
// Thread: any. The folder need not exist yet (recording creates it): the nearest existing
// parent is measured. Counts the whole file system's free blocks, not a per-user quota.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantor::client {

class FreeSpace {
  public:
    // Free MiB (fraction dropped); nullopt when no parent of the path can be measured.
    // A relative path is taken inside base_folder.
    static std::optional<uint64_t> MiB(const std::string& folder, const std::string& base_folder);
    // The folder itself when it exists, else its nearest existing parent ("" when none).
    static std::string NearestExisting(const std::string& absolute_path);
};

}  // namespace vantor::client
