/*
 * Locates the shipped data by testing candidate folders for a skin subfolder, the first match
 * winning. Each result has a usable shipped_folder string, but portable is set in just one branch,
 * and DataFolderCandidate depends on it.
 */
#include "InstallLayout.h"

#include <sys/stat.h>

#include "DataPaths.h"

namespace vantor::client {

namespace {

bool HasSkin(const std::string& folder) {
    // stat follows links, so skin may be a symbolic link to a folder; a plain file of that name
    // does not count.
    struct stat st {};
    const std::string skin = DataPaths::Join(folder, "skin");
    return !folder.empty() && ::stat(skin.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parent of a normalised folder; "/" for the root and for a single part.
std::string Parent(const std::string& folder) {
    // "/usr/bin" gives "/usr"; "/opt" has its only slash at 0 and gives "/".
    const std::string norm = DataPaths::Normalize(folder);
    const size_t slash = norm.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return norm.substr(0, slash);
}

}  // namespace

InstallLayout InstallLayout::Find(const std::string& executable_folder,
                                  const std::string& system_share) {
    InstallLayout layout;
    layout.executable_folder = DataPaths::Normalize(executable_folder);
    if (HasSkin(layout.executable_folder)) {
        layout.shipped_folder = layout.executable_folder;
        layout.portable = true;
        return layout;
    }
    const std::string relative = DataPaths::Join(Parent(layout.executable_folder), "share/vantor");
    if (HasSkin(relative)) {
        layout.shipped_folder = relative;
    } else if (HasSkin(system_share)) {
        layout.shipped_folder = DataPaths::Normalize(system_share);
    } else {
        // portable stays false here, so a folder without skins is not offered for user data.
        layout.shipped_folder = layout.executable_folder;
    }
    return layout;
}

}  // namespace vantor::client
