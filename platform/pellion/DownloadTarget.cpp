#include "DownloadTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace pellion {

namespace {

// lstat does not follow links, so a link whose target is gone still counts as taken.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Works byte by byte, so a letter of two UTF-8 bytes becomes two '_'.
std::string Clean(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        out += plain ? static_cast<char>(c) : '_';
    }
    // Never a hidden file or a name of dots only.
    while (!out.empty() && out.front() == '.') {
        out.front() = '_';
    }
    return out;
}

}  // namespace

std::string DownloadTarget::DeviceFolderName(const std::string& device_id, const std::string& host,
                                             int port) {
    std::string name = device_id.empty() ? host + "_" + std::to_string(port) : device_id;
    name = Clean(name);
    return name.empty() ? std::string("device") : name;
}

std::string DownloadTarget::FileStem(const std::string& device_file_name) {
    std::string base = device_file_name;
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) {
        base = base.substr(slash + 1);
    }
    // "a.b.h264" gives "a.b". With dot > 0 a name such as ".avi" is not cut down to nothing; Clean
    // then makes it "_avi".
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        base = base.substr(0, dot);
    }
    base = Clean(base);
    return base.empty() ? std::string("recording") : base;
}

std::string DownloadTarget::DayFolder(uint32_t time_s, std::time_t now) {
    // 0 stands for an unknown recording time and selects today.
    const std::time_t t = time_s != 0 ? static_cast<std::time_t>(time_s) : now;
    std::tm local{};
    localtime_r(&t, &local);
    char day[40];
    std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return day;
}

std::string DownloadTarget::Folder(const std::string& record_folder, const std::string& device,
                                   uint32_t time_s, std::time_t now) {
    std::string root = record_folder;
    // "/rec//" and "/rec" lead to the same folder; a lone "/" is kept.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root + "/" + DayFolder(time_s, now) + "/" + device;
}

std::string DownloadTarget::ReservePath(const std::string& folder, const std::string& stem,
                                        const std::string& extension) {
    for (int n = 0; n < kMaxNameSuffix; ++n) {
        std::string path = folder + "/" + stem;
        if (n > 0) {
            path += '_';
            path += std::to_string(n);
        }
        path += extension;
        if (Exists(path)) {
            continue;
        }
        // The partial file is made at once, exclusively: a second download of the same
        // recording cannot pick the same name.
        const int fd =
            ::open((path + ".part").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
    }
    return {};
}

}  // namespace pellion
