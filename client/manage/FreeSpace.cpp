/*
 * Measures free space for a folder that may not exist yet. MiB turns the folder into a full path,
 * with a relative one placed under the base, and NearestExisting then walks up to a directory that
 * statvfs can be asked about.
 */
#include "FreeSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "client/core/DataPaths.h"

namespace vantor::client {

std::string FreeSpace::NearestExisting(const std::string& absolute_path) {
    std::string path = DataPaths::Normalize(absolute_path);
    while (!path.empty()) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return path;
        }
        if (path == "/") {
            break;
        }
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) {
            break;
        }
        // "/a/b" becomes "/a", whose slash is at 0 and gives "/". An empty string there would end
        // the loop before the root was tried.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return {};
}

std::optional<uint64_t> FreeSpace::MiB(const std::string& folder, const std::string& base) {
    const std::string absolute =
        DataPaths::MapDriveDefault(folder.empty() ? std::string(".") : folder, base);
    const std::string full =
        (!absolute.empty() && absolute[0] == '/') ? absolute : DataPaths::Join(base, absolute);
    const std::string existing = NearestExisting(full);
    if (existing.empty()) {
        return std::nullopt;
    }
    struct statvfs vfs {};
    if (::statvfs(existing.c_str(), &vfs) != 0) {
        return std::nullopt;
    }
    // Widened before multiplying, so large disks cannot overflow a narrower type.
    const unsigned long long free_bytes = static_cast<unsigned long long>(vfs.f_bfree) *
                                          static_cast<unsigned long long>(vfs.f_frsize);
    return free_bytes / (1024ull * 1024ull);
}

}  // namespace vantor::client
