#include "MessageFolderWalk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "MessageDateCells.h"
#include "client/devices/MediaRules.h"

namespace vantor::client {

namespace fs = std::filesystem;

namespace {

constexpr size_t kDateDigits = 8;
constexpr size_t kTimeDigits = 6;
constexpr size_t kCodeDigits = 4;
// Three digits at most, so both the milliseconds and the counter lie between 0 and 999.
constexpr size_t kMaxMsDigits = 3;
constexpr size_t kMaxSuffixDigits = 3;

// An empty text counts as not numeric, which is how ParseStamp refuses an underscore with nothing
// after it.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, and few enough to fit an int; the callers here pass at most four. Leading
// zeros vanish: "0033" gives 33.
int Number(std::string_view digits) {
    int v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
    }
    return v;
}

bool ValidTime(std::string_view hhmmss) {
    // The length is tested before the substr calls, which would throw if they started past the
    // end. "235959" passes; "240000" and "120060" do not.
    return AllDigits(hhmmss) && hhmmss.size() == kTimeDigits && Number(hhmmss.substr(0, 2)) < 24 &&
           Number(hhmmss.substr(2, 2)) < 60 && Number(hhmmss.substr(4, 2)) < 60;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        // Folds ASCII letters only. Other bytes, such as those of accented letters in UTF-8, have
        // to match exactly.
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[k]) != lower(b[k])) {
            return false;
        }
    }
    return true;
}

// "YYYYMMDD_hhmmss_<ms>[_<n>]<ext>" or, without milliseconds, "YYYYMMDD_hhmmss[_<n>]<ext>"
// (local recordings).
bool ParseStamp(std::string_view s, std::string_view ext, bool with_ms, LocalResult* out) {
    // At least one character has to stand before the extension, and the extension's case counts:
    // ".JPG" does not match ".jpg".
    if (s.size() <= ext.size() || s.substr(s.size() - ext.size()) != ext) {
        return false;
    }
    s.remove_suffix(ext.size());
    // The length check also covers the index of the underscore and both substr calls below.
    if (s.size() < kDateDigits + 1 + kTimeDigits || s[kDateDigits] != '_') {
        return false;
    }
    const std::string_view date = s.substr(0, kDateDigits);
    const std::string_view time = s.substr(kDateDigits + 1, kTimeDigits);
    if (!MessageFolderWalk::ParseDateFolder(date) || !ValidTime(time)) {
        return false;
    }
    std::string_view rest = s.substr(kDateDigits + 1 + kTimeDigits);
    // Up to two more "_<digits>" parts: the milliseconds, then the same-name counter.
    const int max_parts = with_ms ? 2 : 1;
    int parts = 0;
    // Each pass takes one underscore and the digits after it. With milliseconds, "_45_2" sets
    // milliseconds to 45 and then copy to 2; without them, "_2" sets copy and a second part is
    // refused.
    while (!rest.empty()) {
        if (rest[0] != '_' || parts == max_parts) {
            return false;
        }
        rest.remove_prefix(1);
        // find returns npos for the last part; min turns that into the length of what remains, so
        // remove_prefix below stays within the text.
        const size_t end = std::min(rest.find('_'), rest.size());
        const std::string_view digits = rest.substr(0, end);
        const size_t limit = (with_ms && parts == 0) ? kMaxMsDigits : kMaxSuffixDigits;
        if (!AllDigits(digits) || digits.size() > limit) {
            return false;
        }
        if (with_ms && parts == 0) {
            out->milliseconds = Number(digits);
        } else {
            out->copy = Number(digits);
        }
        rest.remove_prefix(end);
        ++parts;
    }
    // Kinds with milliseconds need that part, so "20240315_101530.jpg" is refused.
    if (with_ms && parts == 0) {
        return false;
    }
    // Date and time are written only on success, but milliseconds and copy may already be set when
    // a later part fails, so the caller has to drop the result on false.
    out->date = std::string(date);
    out->time = std::string(time);
    return true;
}

}  // namespace

bool MessageFolderWalk::IsStoredAlarmCode(int code) {
    // 34 and 35 fall in the gap, so photos carrying those codes are not listed.
    return code == 32 || code == 33 || (code >= 36 && code <= 40);
}

std::optional<CalendarDate> MessageFolderWalk::ParseDateFolder(std::string_view name) {
    if (name.size() != kDateDigits || !AllDigits(name)) {
        return std::nullopt;
    }
    const CalendarDate d{Number(name.substr(0, 4)), Number(name.substr(4, 2)),
                         Number(name.substr(6, 2))};
    // Eight digits are not enough: "20240229" passes, "20230229" does not.
    if (!MessageDateCells::IsValidDate(d.year, d.month, d.day)) {
        return std::nullopt;
    }
    return d;
}

bool MessageFolderWalk::IsDeviceFolder(std::string_view name, std::string_view device_id) {
    if (device_id.empty()) {
        return false;
    }
    if (EqualNoCase(name, MediaRules::SafeFolderName(device_id))) {
        return true;
    }
    // The recorder of local files keeps a plain ID when it is one path part already.
    const bool plain = device_id != "." && device_id != ".." &&
                       std::none_of(device_id.begin(), device_id.end(), [](char c) {
                           return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
                       });
    // An ID that is "." or ".." or holds a separator or control character cannot be a single
    // folder name, so for it only the comparison with the safe name above counts.
    return plain && EqualNoCase(name, device_id);
}

std::optional<LocalResult> MessageFolderWalk::ParseFileName(std::string_view name,
                                                            ResultKind kind) {
    if (name.empty() || name.size() > LocalResult::kFileNameMaxBytes) {
        return std::nullopt;
    }
    LocalResult r;
    r.kind = kind;
    r.file_name = std::string(name);
    switch (kind) {
        case ResultKind::kAlarmPhoto: {
            // The length test guards the index that follows. In "0033_20240315_101530_045.jpg" the
            // code is 33 and the stamp starts at index 5.
            if (name.size() < kCodeDigits + 1 || name[kCodeDigits] != '_' ||
                !AllDigits(name.substr(0, kCodeDigits))) {
                return std::nullopt;
            }
            r.alarm_code = Number(name.substr(0, kCodeDigits));
            if (!IsStoredAlarmCode(r.alarm_code) ||
                !ParseStamp(name.substr(kCodeDigits + 1), ".jpg", true, &r)) {
                return std::nullopt;
            }
            return r;
        }
        case ResultKind::kSnapshot:
            if (!ParseStamp(name, ".bmp", true, &r)) {
                return std::nullopt;
            }
            return r;
        case ResultKind::kLocalRecording:
            if (!ParseStamp(name, ".avi", false, &r)) {
                return std::nullopt;
            }
            return r;
        // Recordings on the device have no file name pattern here, so this kind gives no result
        // and Walk returns an empty list for it.
        case ResultKind::kDeviceRecording:
            break;
    }
    return std::nullopt;
}

std::vector<LocalResult> MessageFolderWalk::Walk(const std::string& root, const DateRange& range,
                                                 std::string_view device_id, ResultKind kind) {
    std::vector<LocalResult> out;
    std::error_code ec;
    // Links are never followed: a link named like a date or a device may point anywhere.
    const auto is_real_dir = [](const fs::directory_entry& e) {
        std::error_code e2;
        // symlink_status describes the entry itself, not its target. If the query fails the type
        // is not directory, so the entry is skipped.
        return e.symlink_status(e2).type() == fs::file_type::directory;
    };
    // With an error_code the iterator reports a missing or unreadable folder through ec instead of
    // throwing, and the loop ends.
    for (fs::directory_iterator days(root, ec), end; !ec && days != end; days.increment(ec)) {
        const std::string day_name = days->path().filename().string();
        const auto date = ParseDateFolder(day_name);
        if (!date || !range.Contains(date->Key()) || !is_real_dir(*days)) {
            continue;
        }
        // Each level has its own error code, so a device or date folder that fails to open does
        // not end the loops around it.
        std::error_code ec2;
        for (fs::directory_iterator devs(days->path(), ec2), end2; !ec2 && devs != end2;
             devs.increment(ec2)) {
            // The loop goes on after a match, because the safe-name folder and the plain-ID folder
            // may both exist under one date; their files are merged.
            if (!IsDeviceFolder(devs->path().filename().string(), device_id) ||
                !is_real_dir(*devs)) {
                continue;
            }
            std::error_code ec3;
            // out is shared by the whole walk, so the cap applies to all folders together, not to
            // each one.
            for (fs::directory_iterator files(devs->path(), ec3), end3;
                 !ec3 && files != end3 && out.size() < kMaxResults; files.increment(ec3)) {
                std::error_code e4;
                if (files->symlink_status(e4).type() != fs::file_type::regular) {
                    continue;
                }
                auto r = ParseFileName(files->path().filename().string(), kind);
                if (!r) {
                    continue;
                }
                r->path = files->path().string();
                out.push_back(std::move(*r));
            }
        }
    }
    // Directory order is unspecified, hence the sort. Date and time have fixed widths, so
    // comparing them as text is chronological. The file name settles ties such as "_45" and
    // "_045", which both read as 45.
    std::sort(out.begin(), out.end(), [](const LocalResult& a, const LocalResult& b) {
        // Milliseconds are not padded in the names: compare their numbers.
        return std::tie(a.date, a.time, a.milliseconds, a.copy, a.file_name) <
               std::tie(b.date, b.time, b.milliseconds, b.copy, b.file_name);
    });
    return out;
}

}  // namespace vantor::client
