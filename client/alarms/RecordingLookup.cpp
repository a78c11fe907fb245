#include "RecordingLookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace vantor::client {

namespace {

constexpr size_t kStemBytes = 15;  // YYYYMMDD_hhmmss
constexpr int kSlackS = 2;

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Stem(const std::tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

bool Digits(const std::string& s, size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

// A recording's file name: the stem, then ".avi" or "_n.avi".
bool RecordingName(const std::string& name) {
    if (name.size() < kStemBytes + 4 || !Digits(name, 0, 8) || name[8] != '_' ||
        !Digits(name, 9, 6) || name.compare(name.size() - 4, 4, ".avi") != 0) {
        return false;
    }
    const size_t rest = name.size() - 4 - kStemBytes;
    return rest == 0 ||
           (name[kStemBytes] == '_' && rest > 1 && Digits(name, kStemBytes + 1, rest - 1));
}

bool ParseStem(const std::string& stem, std::tm* t) {
    if (stem.size() < kStemBytes || !Digits(stem, 0, 8) || stem[8] != '_' || !Digits(stem, 9, 6)) {
        return false;
    }
    auto num = [&stem](size_t at, size_t n) { return std::stoi(stem.substr(at, n)); };
    *t = std::tm{};
    t->tm_year = num(0, 4) - 1900;
    t->tm_mon = num(4, 2) - 1;
    t->tm_mday = num(6, 2);
    t->tm_hour = num(9, 2);
    t->tm_min = num(11, 2);
    t->tm_sec = num(13, 2);
    t->tm_isdst = -1;
    return true;
}

std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Base(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The earliest recording in folder with a stem in [from, to]; "" when none.
std::string Earliest(const std::string& folder, const std::string& from, const std::string& to) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return {};
    }
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!RecordingName(name)) {
            continue;
        }
        const std::string stem = name.substr(0, kStemBytes);
        // Names of one second sort by their suffix: "x.avi" < "x_1.avi" as '.' < '_'.
        if (stem >= from && stem <= to && (best.empty() || name < best) &&
            IsFile(folder + "/" + name)) {
            best = name;
        }
    }
    closedir(dir);
    return best.empty() ? best : folder + "/" + best;
}

}  // namespace

std::string RecordingLookup::Expected(const std::string& root, const std::string& device_id,
                                      int64_t time_ms) {
    if (root.empty() || device_id.empty() || time_ms < 0) {
        return {};
    }
    const std::time_t t = static_cast<std::time_t>(time_ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    const std::string stem = Stem(local);
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/RecordFiles/" + stem.substr(0, 8) + "/" + device_id + "/" + stem + ".avi";
}

std::string RecordingLookup::Find(const std::string& expected, int window_s) {
    if (expected.empty()) {
        return {};
    }
    if (IsFile(expected)) {
        return expected;
    }
    const std::string name = Base(expected);
    std::tm start{};
    if (!ParseStem(name, &start)) {
        return {};
    }
    // The entry is made when the start message is handled, a moment after the player was
    // asked: a file named a little before still belongs to it.
    const std::time_t start_t = std::mktime(&start);
    const std::time_t from_t = start_t - kSlackS;
    const std::time_t end_t = start_t + window_s;
    std::tm from_tm{}, end{};
    localtime_r(&from_t, &from_tm);
    localtime_r(&end_t, &end);
    const std::string from = Stem(from_tm);
    const std::string to = Stem(end);
    const std::string folder = Parent(expected);  // .../YYYYMMDD/DEVICEID
    std::string found = Earliest(folder, from, to);
    if (found.empty() && to.compare(0, 8, name, 0, 8) != 0) {
        // Across midnight: the next day's folder of the same device.
        const std::string day_folder = Parent(folder);
        const std::string root = Parent(day_folder);
        found = Earliest(root + "/" + to.substr(0, 8) + "/" + Base(folder), from, to);
    }
    return found;
}

}  // namespace vantor::client
