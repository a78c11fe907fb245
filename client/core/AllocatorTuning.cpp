/*
 * Applies the block threshold and the arena limit through mallopt, each after a look at the
 * environment.
 */
#include "AllocatorTuning.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace vantor::client {

namespace {

// An empty variable counts as not set.
bool UserSet(const char* variable, const char* tunable) {
    const char* own = std::getenv(variable);
    if (own != nullptr && *own != '\0') {
        return true;
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, tunable) != nullptr;
}

}  // namespace

int TuneAllocator() {
    if (!UserSet("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold")) {
        // Setting a value also switches off glibc's own adjustment of the threshold.
        mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    }
    if (const char* own = std::getenv("MALLOC_ARENA_MAX"); own != nullptr && *own != '\0') {
        return std::atoi(own);  // the C library has read it already
    }
    // mallopt returns 1 on success.
    return mallopt(M_ARENA_MAX, kArenas) == 1 ? kArenas : 0;
}

}  // namespace vantor::client
