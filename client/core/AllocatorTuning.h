// The C library allocator's set-up for the client process, applied before any thread starts.
//
// The client runs several reader and decoder threads per device. With the allocator's default
// of one arena per thread up to eight per core, blocks freed by one session's threads sit in
// arenas the next session's threads never reuse, and a day of devices dropping and coming
// back grows the resident size well past what the client holds. Two arenas keep the freed
// blocks in reach of every thread; on two cores the extra lock contention did not show.
//
// Blocks from kMmapThresholdBytes up (frame and packet buffers) get pages of their own, given
// back when freed. The allocator's default moves that threshold up to the size of every large
// block freed, after which frame buffers were carved out of the arenas between long-lived
// small blocks: in the fleet soak the arenas then held 20 MB more than was in use after six
// minutes and the resident size grew about 5 MB a minute while the heap in use stayed flat;
// with the fixed threshold the arenas held 3 MB beyond what was in use, and the growth stopped.
//
// Thread: call once from main() before other threads exist.
#pragma once

namespace vantor::client {

// Limits the allocator to kArenas arenas unless MALLOC_ARENA_MAX in the environment says
// otherwise, and fixes the threshold for blocks of their own at kMmapThresholdBytes unless
// MALLOC_MMAP_THRESHOLD_ or GLIBC_TUNABLES set one (the user's setting wins). Returns the
// arena limit in force, 0 when the default stays.
int TuneAllocator();

inline constexpr int kArenas = 2;
inline constexpr int kMmapThresholdBytes = 64 * 1024;

}  // namespace vantor::client
