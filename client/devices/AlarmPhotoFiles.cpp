/*
 * Builds the day folder and file name from a broken-down time, then stores a picture under the
 * first name nobody has taken. The name functions touch no disk; only WriteNewPhoto() creates
 * folders and files, and it reports failure as an empty path.
 */
#include "AlarmPhotoFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <cstdio>

#include "AtomicFile.h"
#include "DataPaths.h"
#include "MediaRules.h"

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

std::string AlarmPhotoFiles::WriteNewPhoto(const std::string& folder, const std::string& stem,
                                           std::string_view data) {
    if (folder.empty() || !DataPaths::MakeFolders(folder)) {
        return {};
    }
    // Tries the plain name, then "_1" up to "_100", so 101 names in all.
    for (int n = 0; n <= kMaxSameName; ++n) {
        const std::string name = n == 0 ? stem + ".jpg" : stem + "_" + std::to_string(n) + ".jpg";
        const std::string path = DataPaths::Join(folder, name);
        // Claiming the name first makes two writers of the same millisecond pick different
        // names; the content then replaces the empty claim in one step.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, AtomicFile::kPrivateMode);
        if (fd < 0) {
            // Only a taken name is worth another try; other errors end the search at once.
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        ::close(fd);
        // A failed write removes the claim, or an empty file would stay behind and block the name.
        if (!AtomicFile::Write(path, data, AtomicFile::kPrivateMode)) {
            ::unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

}  // namespace vantor::client
