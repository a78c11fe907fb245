// Where a downloaded recording goes: <record folder>/YYYYMMDD/<device>/<name>.avi, the day
// being the recording's own (local time), else today's.
//
// <device> is the device ID, or "host_port" for a device reached directly. <name> is the
// device's file name without its folders and extension, with anything but letters, digits,
// '-', '_' and '.' replaced by '_'. A name that is taken (a complete earlier download, or a
// download of the same recording still running) gets "_1", "_2", ... so nothing the user
// already has is overwritten.
//
// Thread: plain functions; FreePath touches the file system.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace pellion {

class DownloadTarget {
  public:
    static constexpr int kMaxNameSuffix = 1000;

    static std::string DeviceFolderName(const std::string& device_id, const std::string& host,
                                        int port);
    static std::string FileStem(const std::string& device_file_name);
    static std::string DayFolder(uint32_t time_s, std::time_t now);
    // The folder (not created) for the recording.
    static std::string Folder(const std::string& record_folder, const std::string& device,
                              uint32_t time_s, std::time_t now);
    // A path in folder (which must exist) for the stem whose final name is free; its partial
    // name ("<path>.part") is created empty (mode 0600) to hold the name. Empty when none of
    // kMaxNameSuffix names is free.
    // extension: with its dot (".avi" for recordings, ".mp4" for clips).
    static std::string ReservePath(const std::string& folder, const std::string& stem,
                                   const std::string& extension = ".avi");
};

}  // namespace pellion
