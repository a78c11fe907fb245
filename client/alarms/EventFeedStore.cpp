/*
 * Holds the feed as a deque with the newest entry in front and mirrors each change to a text file.
 * Load rebuilds the deque from the file and drops what was held, so it belongs before the first
 * Add. Add and AttachPhoto change the deque first and then call Persist, which appends the changed
 * entry as one line or, once the file has grown too long, lets Compact write the whole deque
 * instead. FormatLine and ParseLine have to agree on field order, escapes and number limits, or
 * saved entries are lost at the next Load.
 */
#include "EventFeedStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "AlarmKinds.h"
#include "client/core/AtomicFile.h"

namespace vantor::client {

namespace {

constexpr size_t kMaxFileBytes = 16u << 20;
constexpr int kFields = 7;

// Leaves no raw tab or newline inside a field, so ParseLine can split on tabs and Load on newlines
// without knowing about escapes.
void Escape(const std::string& in, std::string* out) {
    for (char c : in) {
        if (c == '\t') {
            *out += "\\t";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\\') {
            *out += "\\\\";
        } else {
            *out += c;
        }
    }
}

std::string Unescape(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size()) {
            const char n = in[++i];
            // The last case covers the escaped backslash and also passes an unknown escaped
            // character through as itself. A lone backslash at the end of the field has no partner
            // and is kept by the branch below.
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += in[i];
        }
    }
    return out;
}

bool ParseInt(const std::string& s, long long lo, long long hi, long long* v) {
    if (s.empty() || s.size() > 19) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno and does not reset it on success, so a value left by
    // an earlier call would reject a good number.
    errno = 0;
    const long long x = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size() || x < lo || x > hi) {
        return false;
    }
    *v = x;
    return true;
}

// Folding and attaching a photo leave these three fields alone, which is how a line written again
// finds its entry on load.
bool SameEntry(const DeviceEvent& a, const DeviceEvent& b) {
    return a.time_ms == b.time_ms && a.kind == b.kind && a.device_id == b.device_id;
}

}  // namespace

// At least one entry is held because Add reads front() after trimming, which needs a deque that is
// not empty.
EventFeedStore::EventFeedStore(std::string path, size_t max_events)
    : path_(std::move(path)), max_(max_events == 0 ? 1 : max_events) {}

std::string EventFeedStore::FormatLine(const DeviceEvent& e) {
    std::string line = std::to_string(e.time_ms);
    line += '\t';
    line += AlarmKinds::Word(e.kind);
    line += '\t' + std::to_string(e.alarm_code) + '\t' + std::to_string(e.count) + '\t';
    Escape(e.device_id, &line);
    line += '\t';
    Escape(e.device_name, &line);
    line += '\t';
    Escape(e.photo_path, &line);
    line += '\n';
    return line;
}

bool EventFeedStore::ParseLine(const std::string& line, DeviceEvent* e) {
    std::string fields[kFields];
    int n = 0;
    size_t start = 0;
    // Goes one step past the end to close the last field, which no tab follows: six tabs give
    // seven fields, and an empty photo path still counts as one.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
            // Checked before storing, since an eighth field would land outside the array.
            if (n == kFields) {
                return false;
            }
            fields[n++] = line.substr(start, i - start);
            start = i + 1;
        }
    }
    if (n != kFields) {
        return false;
    }
    long long time_ms = 0, code = 0, count = 0;
    DeviceEvent out;
    if (!ParseInt(fields[0], 0, 253402300799999LL, &time_ms) ||
        !AlarmKinds::FromWord(fields[1].c_str(), &out.kind) ||
        !ParseInt(fields[2], 0, 65535, &code) || !ParseInt(fields[3], 1, 1000000000, &count) ||
        fields[4].empty()) {
        return false;
    }
    out.time_ms = time_ms;
    out.alarm_code = static_cast<int>(code);
    out.count = static_cast<int>(count);
    out.device_id = Unescape(fields[4]);
    out.device_name = Unescape(fields[5]);
    out.photo_path = Unescape(fields[6]);
    *e = std::move(out);
    return true;
}

bool EventFeedStore::Load() {
    events_.clear();
    lines_in_file_ = 0;
    ++revision_;
    if (path_.empty()) {
        return true;
    }
    std::string content;
    if (!AtomicFile::Read(path_, kMaxFileBytes, &content)) {
        // The operands run left to right, so errno here is the one access just set and not one
        // left by Read.
        return access(path_.c_str(), F_OK) != 0 && errno == ENOENT;
    }
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();  // a last line cut short by a kill is tried as it stands
        }
        DeviceEvent e;
        // Lines that fail to parse count too, because this number tracks the length of the file
        // and not the entries held.
        ++lines_in_file_;
        if (ParseLine(content.substr(start, end - start), &e)) {
            // The file is oldest first; a line repeating a held entry updates it.
            bool replaced = false;
            // Looking only at the 64 newest entries keeps the load of a long file from comparing
            // every line with every entry.
            for (size_t k = 0; k < events_.size() && k < 64; ++k) {
                if (SameEntry(events_[k], e)) {
                    events_[k] = e;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                events_.push_front(std::move(e));
                if (events_.size() > max_) {
                    events_.pop_back();
                }
            }
        }
        start = end + 1;
    }
    return true;
}

size_t EventFeedStore::Add(const DeviceEvent& event) {
    ++revision_;
    // Fold into the newest entry of the same run (not necessarily the feed's newest: two
    // devices flooding at once still fold each).
    if (AlarmKinds::IsAlarm(event.kind)) {
        for (size_t k = 0; k < events_.size() && k < 16; ++k) {
            DeviceEvent& held = events_[k];
            if (held.device_id != event.device_id) {
                continue;
            }
            // The held time stays that of the run's first alarm, so the window does not slide:
            // with alarms at 0, 600 and 1100 ms, the second folds into the first and the third
            // opens a new entry.
            if (held.kind == event.kind && held.alarm_code == event.alarm_code &&
                event.time_ms >= held.time_ms && event.time_ms - held.time_ms < kFoldMs) {
                // The ceiling equals the largest count ParseLine accepts, so a folded line can
                // still be read back. Two counts at the ceiling add up to 2000000000, which fits a
                // 32-bit int.
                held.count =
                    held.count + event.count > 1000000000 ? 1000000000 : held.count + event.count;
                if (held.photo_path.empty()) {
                    held.photo_path = event.photo_path;
                }
                Persist(held);
                return k;
            }
            break;  // only the device's newest entry can take it
        }
    }
    events_.push_front(event);
    if (events_.size() > max_) {
        events_.pop_back();
    }
    Persist(events_.front());
    return 0;
}

bool EventFeedStore::AttachPhoto(const std::string& device_id, int alarm_code,
                                 const std::string& path, int64_t now_ms, int64_t max_age_ms) {
    for (auto& e : events_) {
        // Entries run from new to old, so the first one past the age limit ends the search.
        if (now_ms - e.time_ms > max_age_ms) {
            return false;
        }
        // The alarm check matters because a started recording keeps its file name in photo_path.
        if (e.device_id == device_id && AlarmKinds::IsAlarm(e.kind) && e.alarm_code == alarm_code) {
            if (!e.photo_path.empty()) {
                return false;
            }
            e.photo_path = path;
            ++revision_;
            Persist(e);
            return true;
        }
    }
    return false;
}

std::vector<DeviceEvent> EventFeedStore::Matching(const std::string& device_id,
                                                  std::optional<EventKind> kind) const {
    std::vector<DeviceEvent> out;
    for (const auto& e : events_) {
        if ((device_id.empty() || e.device_id == device_id) && (!kind || e.kind == *kind)) {
            out.push_back(e);
        }
    }
    return out;
}

void EventFeedStore::Persist(const DeviceEvent& e) {
    if (path_.empty()) {
        return;
    }
    // With the default limit of 2000, the change that finds 4000 lines in the file rewrites it.
    // The changed entry is already in the deque, so Compact saves it as well.
    if (lines_in_file_ >= 2 * max_) {
        Compact();
        return;
    }
    const std::string line = FormatLine(e);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // One write of one line: O_APPEND keeps it whole, and a kill mid-line leaves a line that
    // the next load skips.
    const ssize_t n = write(fd, line.data(), line.size());
    close(fd);
    if (n == static_cast<ssize_t>(line.size())) {
        ++lines_in_file_;
        ++lines_written_;
    }
}

void EventFeedStore::Compact() {
    std::string content;
    // Walks backwards because the file is oldest first and Load pushes each line to the front.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        content += FormatLine(*it);
    }
    // If the write fails, the line count stays high and the next Persist tries to compact again.
    if (AtomicFile::Write(path_, content, AtomicFile::kPrivateMode)) {
        lines_in_file_ = events_.size();
        ++lines_written_;
    }
}

}  // namespace vantor::client
