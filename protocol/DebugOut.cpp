/*
 * Formats a trace line on the caller's stack, then offers it to the installed sink and, if
 * enabled, to stderr. The sink and its user pointer change together under one lock.
 */
#include "DebugOut.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

void DebugOut(const char* fmt, ...) {
    char line[kDebugLineMax + 1];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    {
        // The lock is held during the call, which lets SetDebugSink wait for a running delivery. A
        // sink that called DebugOut would block on this non-recursive lock.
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
