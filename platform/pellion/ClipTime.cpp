/*
 * Turns typed times into clip points, and a pair of points into offsets in seconds from the
 * recording's start. ParseClipTime reads text from left to right with small helpers that share one
 * position, and yields either an offset or a wall-clock time in the machine's local zone.
 * ResolveClipRange brings both kinds down to offsets and checks their order and bounds.
 * FormatClipOffset turns an offset back into text, for the error messages here and for callers.
 */
#include "ClipTime.h"

#include <cstdio>
#include <ctime>

namespace pellion {

namespace {

constexpr int64_t kMaxOffsetHours = 9999;

// Reads 1..max_digits digits at text[*at]; false when there are none or more.
bool Digits(const std::string& text, size_t* at, size_t min_digits, size_t max_digits,
            int64_t* value) {
    size_t n = 0;
    int64_t v = 0;
    while (*at + n < text.size() && text[*at + n] >= '0' && text[*at + n] <= '9') {
        if (++n > max_digits) {
            return false;
        }
        v = v * 10 + (text[*at + n - 1] - '0');
    }
    if (n < min_digits) {
        return false;
    }
    *at += n;
    *value = v;
    return true;
}

// Moves past the character only when it matches.
bool Sep(const std::string& text, size_t* at, char c) {
    if (*at < text.size() && text[*at] == c) {
        ++*at;
        return true;
    }
    return false;
}

// H:MM:SS from text[*at] to the end.
bool ClockPart(const std::string& text, size_t* at, size_t hour_digits, int64_t* h, int64_t* m,
               int64_t* s) {
    // The order matters: each number is compared only after it has been read. Requiring the end of
    // the text refuses trailing characters. "0:5:07" passes and gives 0, 5 and 7, while "0:60:00"
    // fails.
    return Digits(text, at, 1, hour_digits, h) && Sep(text, at, ':') && Digits(text, at, 1, 2, m) &&
           Sep(text, at, ':') && Digits(text, at, 1, 2, s) && *at == text.size() && *m < 60 &&
           *s < 60;
}

}  // namespace

bool ParseClipTime(const std::string& text, ClipTime* out, std::string* error) {
    // At most 40 characters of the input are quoted, so a long text cannot swamp the message.
    const std::string bad = "\"" + text.substr(0, 40) +
                            "\" is not a time: give HH:MM:SS into the recording or "
                            "YYYY-MM-DDTHH:MM:SS";
    size_t at = 0;
    int64_t h = 0, m = 0, s = 0;
    // A 'T' anywhere selects the date form; without one the text must be an offset. "01:02:03"
    // becomes 3600 + 120 + 3 = 3723 seconds.
    if (text.find('T') == std::string::npos) {
        if (!ClockPart(text, &at, 4, &h, &m, &s) || h > kMaxOffsetHours) {
            *error = bad;
            return false;
        }
        *out = ClipTime{ClipTime::Kind::kOffset, h * 3600 + m * 60 + s};
        return true;
    }
    int64_t year = 0, month = 0, day = 0;
    if (!Digits(text, &at, 4, 4, &year) || !Sep(text, &at, '-') ||
        !Digits(text, &at, 2, 2, &month) || !Sep(text, &at, '-') ||
        !Digits(text, &at, 2, 2, &day) || !Sep(text, &at, 'T') ||
        !ClockPart(text, &at, 2, &h, &m, &s) || h > 23 || year < 1970 || month < 1 || month > 12 ||
        day < 1) {
        *error = bad;
        return false;
    }
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month - 1);
    tm.tm_mday = static_cast<int>(day);
    tm.tm_hour = static_cast<int>(h);
    tm.tm_min = static_cast<int>(m);
    tm.tm_sec = static_cast<int>(s);
    // A negative value asks mktime to work out whether summer time applies on that date; 0 would
    // claim that it does not.
    tm.tm_isdst = -1;
    // mktime rewrites its argument into a normal date, so the fields as typed are kept for the
    // comparison.
    std::tm asked = tm;
    const std::time_t t = std::mktime(&tm);
    // mktime moves a 31st of April to the 1st of May; such a date was not a real one.
    if (t < 0 || tm.tm_mday != asked.tm_mday || tm.tm_mon != asked.tm_mon ||
        tm.tm_year != asked.tm_year) {
        *error = "\"" + text.substr(0, 40) + "\" is not a real date";
        return false;
    }
    *out = ClipTime{ClipTime::Kind::kWallClock, static_cast<int64_t>(t)};
    return true;
}

// A negative length_s means the length is not known yet and skips the end check. The two points
// may differ in kind. *in_s and *out_s are written only on success.
bool ResolveClipRange(const ClipTime& from, const ClipTime& to, int64_t recording_start_s,
                      int64_t length_s, int64_t* in_s, int64_t* out_s, std::string* error) {
    int64_t offsets[2] = {0, 0};
    const ClipTime* points[2] = {&from, &to};
    for (int i = 0; i < 2; ++i) {
        if (points[i]->kind == ClipTime::Kind::kOffset) {
            offsets[i] = points[i]->seconds;
            continue;
        }
        if (recording_start_s <= 0) {
            *error = "a wall-clock time needs the recording's start (--time)";
            return false;
        }
        // With a recording starting at 1000, a wall-clock point of 1010 becomes offset 10, and one
        // of 990 gives -10 and is refused.
        offsets[i] = points[i]->seconds - recording_start_s;
        if (offsets[i] < 0) {
            *error = std::string(i == 0 ? "the in point" : "the out point") +
                     " lies before the recording's start";
            return false;
        }
    }
    // Equal points are refused too, as the clip would be empty.
    if (offsets[1] <= offsets[0]) {
        *error = "the out point (" + FormatClipOffset(offsets[1]) +
                 ") must come after the in point (" + FormatClipOffset(offsets[0]) + ")";
        return false;
    }
    // An out point exactly at the end is allowed.
    if (length_s >= 0 && offsets[1] > length_s) {
        *error = "the out point (" + FormatClipOffset(offsets[1]) +
                 ") lies beyond the end of the recording (" + FormatClipOffset(length_s) + ")";
        return false;
    }
    *in_s = offsets[0];
    *out_s = offsets[1];
    return true;
}

// Negative input prints as zero. Hours are not wrapped into days and may take more than two
// digits: 3661 gives "01:01:01" and 360000 gives "100:00:00".
std::string FormatClipOffset(int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
}

}  // namespace pellion
