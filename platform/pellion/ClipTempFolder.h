// The private folder a clip export downloads its recording into: <out>/.clip-XXXXXX, with a
// file "owner" inside that the export holds an flock on for as long as it runs (and that says
// its process id, for a person looking). An export killed before it could clean up leaves the
// folder behind; RemoveStale, run before an export makes its own, takes away the folders whose
// owner lock is free again (the kernel drops it with the process), and those without an owner
// file (made before the lock was taken, or by an older program) once they are older than a
// bound. A running export's folder is never removed: its lock is held, by this process or
// another.
//
// Thread: owner thread; RemoveStale may run on any thread. Ownership: the object owns the
// folder and removes it with everything in it when destroyed.
#pragma once

#include <chrono>
#include <string>

namespace pellion {

class ClipTempFolder {
  public:
    static constexpr const char* kPrefix = ".clip-";
    static constexpr const char* kOwnerFile = "owner";
    // Long enough that a folder another program is still filling is left alone.
    static constexpr std::chrono::hours kOrphanAge{24};

    ClipTempFolder() = default;
    ~ClipTempFolder();
    ClipTempFolder(const ClipTempFolder&) = delete;
    ClipTempFolder& operator=(const ClipTempFolder&) = delete;

    // Makes a new folder in out_dir and takes its owner lock (where the file system has
    // locks); false (and no folder) when the folder or its owner file cannot be made.
    bool Create(const std::string& out_dir);
    const std::string& path() const { return path_; }

    // Removes the stray export folders in out_dir as above; how many it removed.
    static int RemoveStale(const std::string& out_dir,
                           std::chrono::seconds orphan_age = kOrphanAge);

  private:
    void Remove();

    std::string path_;
    int lock_fd_ = -1;
};

}  // namespace pellion
