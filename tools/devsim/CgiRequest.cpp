#include "CgiRequest.h"

#include <climits>

namespace devsim {

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

long long ParseLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // 922337203685477580, a digit 7 still fits exactly, while a digit 8 saturates to
        // LLONG_MAX.
        if (value > (LLONG_MAX - digit) / 10) {
            value = LLONG_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    // The magnitude never exceeds LLONG_MAX, so the negation cannot overflow; the lowest result is
    // -LLONG_MAX, not LLONG_MIN.
    return negative ? -value : value;
}

CgiRequest CgiRequest::Parse(std::string_view text) {
    CgiRequest r;
    if (text.size() > kMaxRequestBytes) {
        text = text.substr(0, kMaxRequestBytes);
    }
    // Only the request line matters; HTTP header lines follow it.
    size_t eol = text.find_first_of("\r\n");
    if (eol != std::string_view::npos) {
        text = text.substr(0, eol);
    }
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    text = Trim(text);
    if (text.substr(0, 4) == "GET ") {
        text = Trim(text.substr(4));
    }
    // The stream forms run the query straight into "HTTP/1.1" without a blank.
    size_t http = text.find("HTTP/1.");
    if (http != std::string_view::npos) {
        text = Trim(text.substr(0, http));
    }
    while (!text.empty() && text.front() == '/') {
        text.remove_prefix(1);
    }

    size_t q = text.find('?');
    std::string_view name = text.substr(0, q);
    if (name.empty() || name.size() > kMaxNameBytes) {
        return r;
    }
    for (char c : name) {
        if (!IsNameChar(c)) {
            return r;
        }
    }
    if (name.size() < 5 || name.substr(name.size() - 4) != ".cgi") {
        return r;
    }
    r.name_.assign(name);

    std::string_view query = q == std::string_view::npos ? std::string_view{} : text.substr(q + 1);
    while (!query.empty() && r.params_.size() < kMaxParams) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        pair = Trim(pair);
        if (pair.empty()) {
            continue;
        }
        size_t eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        std::string k = PercentDecode(key);
        if (k.empty() || k.size() > kMaxKeyBytes) {
            continue;
        }
        std::string v = PercentDecode(value);
        if (v.size() > kMaxValueBytes) {
            v.resize(kMaxValueBytes);
        }
        r.params_.emplace_back(std::move(k), std::move(v));
    }
    r.ok_ = true;
    return r;
}

bool CgiRequest::has(std::string_view key) const {
    for (const auto& [k, v] : params_) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

std::string CgiRequest::get(std::string_view key, std::string_view fallback) const {
    for (const auto& [k, v] : params_) {
        if (k == key) {
            return v;
        }
    }
    return std::string(fallback);
}

// The fallback covers only an absent key. "size=abc" or "size=" yields 0, even when the fallback
// is -1.
long long CgiRequest::getInt(std::string_view key, long long fallback) const {
    for (const auto& [k, v] : params_) {
        if (k == key) {
            return ParseLeadingInt(v);
        }
    }
    return fallback;
}

// Presence decides, not content: an empty "loginuse=" still hides user. The password makes the
// same choice independently, so the two can come from different pairs.
std::string CgiRequest::loginUser() const {
    return has("loginuse") ? get("loginuse") : get("user");
}

std::string CgiRequest::loginPassword() const {
    return has("loginpas") ? get("loginpas") : get("pwd");
}

}  // namespace devsim
