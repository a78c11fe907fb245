#include "AlarmPhotoFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <cstdio>

#include "MediaRules.h"
#include "client/core/AtomicFile.h"
#include "client/core/DataPaths.h"

namespace vantor::client {

namespace {
constexpr size_t kNameBytes = 64;
}

std::string AlarmPhotoFiles::DayFolder(std::string_view root, std::string_view device_id,
                                       const std::tm& t) {
    char day[kNameBytes];
    // tm_year counts from 1900 and tm_mon from 0, so year 124, month 0, day 5 gives "20240105".
    std::snprintf(day, sizeof day, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return DataPaths::Join(DataPaths::Join(root, day), MediaRules::SafeFolderName(device_id));
}

std::string AlarmPhotoFiles::PhotoStem(int alarm_code, const std::tm& t, int milliseconds) {
    char name[kNameBytes];
    // Code 33 at 09:03:07 and 7 ms on that day gives "0033_20240105_090307_7".
    std::snprintf(name, sizeof name, "%04d_%04d%02d%02d_%02d%02d%02d_%d", alarm_code,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  milliseconds);
    return name;
}

bool AlarmPhotoFiles::IsWholeJpeg(std::string_view data) {
    size_t end = data.size();
    while (end > 0 && data[end - 1] == '\0') {
        --end;
    }
    // The smallest picture still holds its start mark, one marker and its end mark.
    constexpr size_t kMinBytes = 3 + 2;
    return end >= kMinBytes && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8 &&
           static_cast<unsigned char>(data[2]) == 0xFF &&
           static_cast<unsigned char>(data[end - 2]) == 0xFF &&
           static_cast<unsigned char>(data[end - 1]) == 0xD9;
}

namespace {

bool WriteAllAndSync(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

std::string NameFor(const std::string& folder, const std::string& stem, int n) {
    return DataPaths::Join(folder,
                           n == 0 ? stem + ".jpg" : stem + "_" + std::to_string(n) + ".jpg");
}

// The picture is written into a file without a name, which is then linked under the first
// free name: the link fails on a taken name instead of replacing it, and a kill before it
// leaves nothing behind. -1 when the file system or /proc does not allow it (the caller then
// claims a name first), 0 when the data could not be written, 1 when path holds it.
int WriteUnnamedThenLink(const std::string& folder, const std::string& stem, std::string_view data,
                         std::string* path) {
    const int fd =
        ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, AtomicFile::kPrivateMode);
    if (fd < 0) {
        return errno == ENOSPC || errno == EDQUOT || errno == EROFS || errno == EACCES ? 0 : -1;
    }
    if (!WriteAllAndSync(fd, data)) {
        ::close(fd);
        return 0;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int result = 0;
    for (int n = 0; n <= AlarmPhotoFiles::kMaxSameName; ++n) {
        const std::string name = NameFor(folder, stem, n);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *path = name;
            result = 1;
            break;
        }
        if (errno != EEXIST) {
            result = errno == ENOENT && n == 0 ? -1 : 0;  // no /proc: the other way
            break;
        }
    }
    ::close(fd);
    if (result == 1) {
        SyncFolder(folder);
    }
    return result;
}

}  // namespace

std::string AlarmPhotoFiles::WriteNewPhoto(const std::string& folder, const std::string& stem,
                                           std::string_view data) {
    if (folder.empty() || !DataPaths::MakeFolders(folder)) {
        return {};
    }
    std::string written;
    const int unnamed = WriteUnnamedThenLink(folder, stem, data, &written);
    if (unnamed >= 0) {
        return written;
    }
    for (int n = 0; n <= kMaxSameName; ++n) {
        const std::string path = NameFor(folder, stem, n);
        // Claiming the name first makes two writers of the same millisecond pick different
        // names; the content then replaces the empty claim in one step.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, AtomicFile::kPrivateMode);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        ::close(fd);
        if (!AtomicFile::Write(path, data, AtomicFile::kPrivateMode)) {
            ::unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

}  // namespace vantor::client
