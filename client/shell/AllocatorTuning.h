// The C library allocator's set-up for the client process, applied before any thread starts.
//
// The client runs several reader and decoder threads per device. With the allocator's default
// of one arena per thread up to eight per core, blocks freed by one session's threads sit in
// arenas the next session's threads never reuse, and a day of devices dropping and coming
// back grows the resident size well past what the client holds. Two arenas keep the freed
// blocks in reach of every thread; on two cores the extra lock contention did not show.
//
// Thread: call once from main() before other threads exist.
#pragma once

namespace vantor::client {

// Limits the allocator to kArenas arenas unless MALLOC_ARENA_MAX in the environment says
// otherwise (the user's setting wins). Returns the limit in force, 0 when the default stays.
int TuneAllocator();

inline constexpr int kArenas = 2;

}  // namespace vantor::client
