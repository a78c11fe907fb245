// Where local recordings go and how space is made for them:
// root/RecordFiles/YYYYMMDD/DEVICEID/YYYYMMDD_hhmmss[_n].avi.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tarsil {

class RecordFolder {
  public:
    static constexpr int kMaxNameSuffix = 1000;  // "_n" tries for a taken file name

    // True when the device ID can name one folder (no separators, not "." or "..").
    static bool validDeviceId(const std::string& id);
    static std::string recordRoot(const std::string& folder);  // folder/RecordFiles
    // Creates dir and its missing parents with mode 0700: recordings and pictures of someone's
    // home are for the user who made them. Existing folders keep their mode. True when dir is
    // a folder afterwards.
    static bool makePrivateFolders(const std::string& dir);
    // Creates (or truncates) path as an empty file of mode 0600 for a writer that opens it
    // by name afterwards. False when it cannot be created.
    static bool createPrivateFile(const std::string& path);
    // Makes the day/device folder and returns a free file name in it; empty on failure.
    static std::string newFilePath(const std::string& folder, const std::string& deviceId,
                                   const std::tm& local);
    // Free megabytes of the file system holding path (free blocks of the whole file system);
    // -1 when it cannot be asked.
    static int64_t freeSpaceMb(const std::string& path);
    // Deletes the oldest .avi under folder/RecordFiles (by its date/time name), never keep.
    // Removes the folders it empties. False when there was nothing to delete.
    static bool deleteOldest(const std::string& folder, const std::string& keep);

    // Process-wide list of the files a writer of this process has open, so that the repair of
    // unfinished recordings never touches one that is still being written. Any thread.
    static void setBeingWritten(const std::string& path, bool writing);
    static bool isBeingWritten(const std::string& path);
};

}  // namespace tarsil
