// The in and out points of a clip as the user writes them, to the second.
//
//   HH:MM:SS              an offset into the recording (MM and SS below 60, HH up to 9999;
//                         one or two digits per field)
//   YYYY-MM-DDTHH:MM:SS   a wall-clock time, local time of this machine
//
// A wall-clock time needs the recording's start to become an offset; both points are checked
// against each other and the recording's length here, so every caller reports the same errors.
//
// Thread: plain functions on values (local-time conversion reads the process's time zone).
#pragma once

#include <cstdint>
#include <string>

namespace pellion {

struct ClipTime {
    enum class Kind { kOffset, kWallClock };
    Kind kind = Kind::kOffset;
    int64_t seconds = 0;  // offset in seconds, or seconds since 1970

    bool operator==(const ClipTime&) const = default;
};

// false with *error (a line for the user) when text is neither form or names no real time.
bool ParseClipTime(const std::string& text, ClipTime* out, std::string* error);

// The range [*in_s, *out_s) as offsets into the recording. recording_start_s is 0 when unknown
// (then wall-clock points cannot be used); length_s is the recording's length, negative when
// not known yet (the end is then checked once the recording is here). false with *error when
// out is not after in, a point lies before the recording or beyond its end.
bool ResolveClipRange(const ClipTime& from, const ClipTime& to, int64_t recording_start_s,
                      int64_t length_s, int64_t* in_s, int64_t* out_s, std::string* error);

// "HH:MM:SS" of an offset, for names and messages.
std::string FormatClipOffset(int64_t seconds);

}  // namespace pellion
