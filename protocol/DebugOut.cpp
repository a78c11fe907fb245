#include "DebugOut.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/sync/LockGuard.h"

namespace vantor {
namespace {

CriticalLock g_sinkLock;  // also serialises delivery
DebugSink g_sink GUARDED_BY(g_sinkLock) = nullptr;
void* g_sinkUser GUARDED_BY(g_sinkLock) = nullptr;

bool toStderr() {
    static const bool enabled = [] {
        const char* v = std::getenv("VANTOR_DEBUG");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool NamesSecret(const char* key, size_t len) {
    // pwd, pwd0, ddns_pwd, passwd, password, factory_passwd, doorbell_pwd, loginpas ...
    std::string_view k(key, len);
    auto has = [k](std::string_view word) {
        for (size_t i = 0; i + word.size() <= k.size(); ++i) {
            bool same = true;
            for (size_t j = 0; j < word.size() && same; ++j) {
                same = (k[i + j] | 0x20) == word[j];
            }
            if (same) {
                return true;
            }
        }
        return false;
    };
    return has("pwd") || has("pass") || has("loginpas");
}

}  // namespace

void MaskSecrets(char* line) {
    const size_t len = std::strlen(line);
    std::string out;
    out.reserve(len);
    size_t key_start = 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = line[i];
        out += c;
        if (IsKeyChar(c)) {
            continue;
        }
        if (c == '=' && i > key_start && NamesSecret(line + key_start, i - key_start)) {
            size_t end = i + 1;
            // Only '&' and the line's end close it: a password may hold spaces, quotes, ';' (a
            // request not yet escaped); masking more than the value is the safe side.
            while (end < len && line[end] != '&' && line[end] != '\r' && line[end] != '\n') {
                ++end;
            }
            out += "***";
            i = end - 1;
        }
        key_start = i + 1;
    }
    // "***" may be longer than a short value: the line keeps its bound.
    const size_t n = std::min(out.size(), kDebugLineMax);
    std::memcpy(line, out.data(), n);
    line[n] = '\0';
}

void DebugOut(const char* fmt, ...) {
    char line[kDebugLineMax + 1];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    // Requests are traced whole; the passwords in them never reach a log or a capture.
    MaskSecrets(line);
    {
        LockGuard lock(g_sinkLock);
        if (g_sink != nullptr) {
            g_sink(line, g_sinkUser);
        }
    }
    if (toStderr()) {
        size_t len = std::strlen(line);
        // Trace texts often carry their own line feed; never print an empty extra line.
        std::fprintf(stderr, "%s%s", line, (len > 0 && line[len - 1] == '\n') ? "" : "\n");
    }
}

void SetDebugSink(DebugSink sink, void* user) {
    LockGuard lock(g_sinkLock);
    g_sink = sink;
    g_sinkUser = user;
}

}  // namespace vantor
