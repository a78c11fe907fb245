#include "AllocatorTuning.h"

#include <malloc.h>

#include <cstdlib>

namespace vantor::client {

int TuneAllocator() {
    if (const char* own = std::getenv("MALLOC_ARENA_MAX"); own != nullptr && *own != '\0') {
        return std::atoi(own);  // the C library has read it already
    }
    return mallopt(M_ARENA_MAX, kArenas) == 1 ? kArenas : 0;
}

}  // namespace vantor::client
