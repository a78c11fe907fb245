// Where a run of the client finds its shipped data, and whether it may keep its data beside the
// executable.
//
// Thread: any (reads the file system only). Two layouts exist: the portable tree of a build
// (programs, libraries and skin/ in one folder) and an installed package (programs in
// PREFIX/bin, shipped data in PREFIX/share/vantor). An installed program folder is never a data
// folder, even for root, who may write to /usr/bin.
#pragma once

#include <string>

namespace vantor::client {

struct InstallLayout {
    static constexpr const char* kSystemShareFolder = "/usr/share/vantor";

    std::string executable_folder;  // folder of the running program
    std::string shipped_folder;     // the folder that holds skin/ (skins and language files)
    bool portable = false;          // shipped data lies beside the executable

    // Looks for skin/ beside the executable, then in ../share/vantor relative to it (an
    // installed tree wherever it was unpacked), then in system_share. When none holds it the
    // executable's folder is kept, so missing skins show up as blank bitmaps rather than an
    // unrelated folder being used.
    static InstallLayout Find(const std::string& executable_folder,
                              const std::string& system_share = kSystemShareFolder);

    // The executable's folder as a data folder candidate: only a portable tree offers it.
    std::string DataFolderCandidate() const { return portable ? executable_folder : std::string(); }
};

}  // namespace vantor::client
