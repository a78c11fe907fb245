/*
 * Turns typed text into checked values and answers with an empty optional or false as the refusal.
 * The port check builds on the integer check and narrows its range; the address check reads its
 * parts digit by digit and rebuilds the text. No state is kept, so the checks can run in any
 * order.
 */
#include "FieldRules.h"

#include <charconv>

namespace vantor::client {

std::optional<std::string> FieldRules::ParseAddress(std::string_view text) {
    std::string out;
    int parts = 0;
    size_t pos = 0;
    while (true) {
        size_t end = text.find('.', pos);
        const std::string_view part =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Three digits at most keep the value at 999 or below, so it cannot overflow. A trailing
        // dot, as in "1.2.3.", leaves an empty last part and is refused here.
        if (part.empty() || part.size() > 3) {
            return std::nullopt;
        }
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 255) {
            return std::nullopt;
        }
        if (parts > 0) {
            out.push_back('.');
        }
        out += std::to_string(value);
        ++parts;
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    if (parts != 4) {
        return std::nullopt;
    }
    return out;
}

std::optional<int32_t> FieldRules::ParseInt(std::string_view text) {
    if (text.empty() || text.size() > 11) {
        return std::nullopt;
    }
    int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars stops at the first character it cannot use, so "80x" reads as 80 and only the end
    // check refuses it.
    if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> FieldRules::ParsePort(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    const auto v = ParseInt(text);
    if (!v || *v < 1 || *v > 65535) {
        return std::nullopt;
    }
    return *v;
}

bool FieldRules::AliasAllowed(std::string_view text) {
    return text.find_first_of("/\\:*\"<>|?") == std::string_view::npos;
}

bool FieldRules::AccountTextAllowed(std::string_view text) {
    if (text.size() > 16) {
        return false;
    }
    for (char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace vantor::client
