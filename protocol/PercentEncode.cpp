#include "PercentEncode.h"

#include <cstring>

namespace vantor {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::string PercentEncode(std::string_view value) {
    std::string out;
    out.reserve(value.size() * kPercentEncodeGrowth);
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string PercentEncodeField(const char* field, size_t width) {
    if (field == nullptr) {
        return {};
    }
    return PercentEncode(std::string_view(field, strnlen(field, width)));
}

int PercentEncodeInto(std::string_view value, char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) {
        return -1;
    }
    const std::string encoded = PercentEncode(value);
    if (encoded.size() >= outBytes) {
        out[0] = 0;
        return -1;
    }
    std::memcpy(out, encoded.c_str(), encoded.size() + 1);
    return static_cast<int>(encoded.size());
}

}  // namespace vantor
