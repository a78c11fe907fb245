// Percent-encoding of the values that go into a CGI request ("key=value&key=value"): the
// unreserved characters A-Z a-z 0-9 - . _ ~ stay as they are, every other byte becomes %XX
// (upper-case hex), so '&', '=', ';', '%', '+', blanks, quotes, line breaks and UTF-8 bytes
// reach the device as the value and never as request syntax. A space is %20, never '+'.
//
// Thread: any; the functions read only their arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor {

// An encoded value is at most this many times longer than the value.
inline constexpr size_t kPercentEncodeGrowth = 3;

std::string PercentEncode(std::string_view value);

// A text field of a record: the bytes up to its first NUL or its width, whichever is first.
std::string PercentEncodeField(const char* field, size_t width);

// Encodes into out (NUL-terminated). The encoded length, or -1 when out (outBytes with the
// terminator) cannot hold the whole encoding; then out holds an empty text, never a cut one.
int PercentEncodeInto(std::string_view value, char* out, size_t outBytes);

}  // namespace vantor
